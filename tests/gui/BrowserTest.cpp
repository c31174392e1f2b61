#include "GuiTestSupport.h"
class BrowserTest : public QObject { Q_OBJECT };
KESTRIX_GUI_TEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
