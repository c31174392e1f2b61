#include "GuiTestSupport.h"
class FetchTest : public QObject { Q_OBJECT };
KESTRIX_GUI_TEST_MAIN(FetchTest)
#include "FetchTest.moc"
