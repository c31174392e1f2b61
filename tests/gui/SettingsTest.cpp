#include "GuiTestSupport.h"
class SettingsTest : public QObject { Q_OBJECT };
KESTRIX_GUI_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
