#include "GuiTestSupport.h"
class ButlerTest : public QObject { Q_OBJECT };
KESTRIX_GUI_TEST_MAIN(ButlerTest)
#include "ButlerTest.moc"
