// Settings: the protected password, LoadSettings, the proxy window, and the
// proxy settings at work through a real proxy.

#include "GuiTestSupport.h"

#include "gui/service/Login.h"
#include "gui/service/Network.h"
#include "gui/service/PasswordStore.h"
#include "gui/service/Settings.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <sys/stat.h>

using namespace kestrix;
using namespace kestrix::test;
using gui::Settings;

namespace {

// Returns permission bits only, e.g. 0600. If stat fails, the zero-initialised struct gives 0,
// which matches no expected mode.
mode_t FileMode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Raw bytes on disk, so checks see what is stored rather than what Settings decodes. Empty when
// the file cannot be opened.
QByteArray SettingsFileBytes() {
    QFile file(Settings::FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Every test starts from an empty settings file and no key file, so a key made by one test never
// opens another test's password.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and before every data row.
    void init() {
        QSettings(Settings::FileName(), QSettings::IniFormat).clear();
        QFile::remove(gui::PasswordKeyFile());
    }
    void passwordIsStoredProtected();
    void storedPasswordForms_data();
    void storedPasswordForms();
    void keyFileStaysPrivate();
    void lostKeyGivesEmptyPassword();
    void loadSettingsFillsTheWindows();
    void proxySwitch_data();
    void proxySwitch();
    void proxyWindowSetAndExit();
    void proxyRoundTripThroughTinyproxy();
};

void SettingsTest::passwordIsStoredProtected() {
    const QString password = "s3cret & more";
    // The settings file and the key file sit side by side in the environment's settings folder.
    const QString folder = EnvironmentRoot() + "/settings/Zorvane/";
    QCOMPARE(Settings::FileName(), folder + "Kestrix.conf");
    QCOMPARE(gui::PasswordKeyFile(), folder + "Kestrix.key");
    QVERIFY(Settings::WritePassword(password));
    const QString stored = Settings::Read("pass");
    // The stored value must have the enc1: form, and the plaintext must appear neither in that
    // value nor anywhere in the file.
    QVERIFY2(stored.startsWith("enc1:"), qPrintable(stored));
    QVERIFY(!stored.contains("s3cret"));
    QVERIFY(!SettingsFileBytes().contains("s3cret"));
    QCOMPARE(Settings::ReadPassword(), password);
    // The key file is created readable and writable by its owner only.
    QCOMPARE(FileMode(gui::PasswordKeyFile()), mode_t(0600));
    // A fresh nonce each time.
    QVERIFY(Settings::WritePassword(password));
    QVERIFY(Settings::Read("pass") != stored);
    QCOMPARE(Settings::ReadPassword(), password);
}

// Each row writes a raw "pass" value, bypassing WritePassword. Sealed text that cannot be opened
// and the keychain: form with no store both read back as empty rather than failing.
void SettingsTest::storedPasswordForms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::newRow("not protected: taken as it stands") << "plain words"
                                                       << "plain words";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("damaged sealed text") << "enc1:@@not base64@@"
                                         << "";
    // Well-formed base64 that is still too short to be a sealed value.
    QTest::newRow("sealed text too short") << "enc1:AAAA"
                                           << "";
    QTest::newRow("in a secret store that is not there") << "keychain:pass"
                                                         << "";
}

void SettingsTest::storedPasswordForms() {
    QFETCH(QString, stored);
    QFETCH(QString, password);
    // Write stores the text as it stands, so ReadPassword sees exactly the row's form.
    QVERIFY(Settings::Write("pass", stored));
    QCOMPARE(Settings::ReadPassword(), password);
}

void SettingsTest::keyFileStaysPrivate() {
    QVERIFY(Settings::WritePassword("pw"));
    const QString key = gui::PasswordKeyFile();
    // Widens the key file to 0644 (owner rw, group r, others r). A read still works and narrows
    // the mode back to 0600.
    QVERIFY(QFile::setPermissions(
        key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(Settings::ReadPassword(), QString("pw"));
    QCOMPARE(FileMode(key), mode_t(0600));
}

void SettingsTest::lostKeyGivesEmptyPassword() {
    QVERIFY(Settings::WritePassword("pw"));
    QVERIFY(QFile::remove(gui::PasswordKeyFile()));
    // Without its key the sealed value cannot be opened, so the result is an empty string, not an
    // error.
    QCOMPARE(Settings::ReadPassword(), QString());
    // The next write makes a new key.
    QVERIFY(Settings::WritePassword("pw2"));
    QCOMPARE(Settings::ReadPassword(), QString("pw2"));
}

// Values written before start-up must show up in the login and network windows and in the live
// proxy.
void SettingsTest::loadSettingsFillsTheWindows() {
    QVERIFY(Settings::Write("email", "me@example.org"));
    QVERIFY(Settings::WritePassword("pa ss"));
    QVERIFY(Settings::Write("proxyhost", "proxy.example"));
    // Not a number: it must come back unchanged in the window and in CurrentProxy, not parsed or
    // rejected.
    QVERIFY(Settings::Write("proxyport", "31x"));
    QVERIFY(Settings::Write("used", "y"));
    ProgramHome home;
    auto form = StartMainWindow();
    QCOMPARE(form->FormLogin->Edit1->text(), QString("me@example.org"));
    QCOMPARE(form->FormLogin->Edit2->text(), QString("pa ss"));
    QCOMPARE(form->FormNetwork->Edit1->text(), QString("proxy.example"));
    QCOMPARE(form->FormNetwork->Edit2->text(), QString("31x"));
    QVERIFY(form->FormNetwork->CheckBox1->isChecked());
    // With the proxy switched on, both host and port fields are editable.
    QVERIFY(form->FormNetwork->Edit1->isEnabled() && form->FormNetwork->Edit2->isEnabled());
    // Our own connection values appear with their defaults.
    QCOMPARE(Settings::Read("fetchtimeout"), QString("60000"));
    QCOMPARE(Settings::Read("ftpport"), QString("21"));
    QCOMPARE(Settings::FtpPort(), QString("21"));
    QCOMPARE(QString::fromStdString(Settings::Cipher().CipherKey),
             QString::fromStdString(CipherSettings::Defaults().CipherKey));
    // The port goes to the requests as typed.
    const net::ProxySettings proxy = net::CurrentProxy();
    QVERIFY(proxy.Enabled);
    QCOMPARE(proxy.Host, std::string("proxy.example"));
    QCOMPARE(proxy.Port, std::string("31x"));
}

// Only the exact lower-case "y" switches the proxy on; "Y", "yes" and a missing key all leave it
// off.
void SettingsTest::proxySwitch_data() {
    QTest::addColumn<QString>("used");
    QTest::addColumn<bool>("on");
    QTest::newRow("y") << "y" << true;
    QTest::newRow("Y") << "Y" << false;
    QTest::newRow("yes") << "yes" << false;
    // A null QString marks the row where "used" is never written.
    QTest::newRow("missing") << QString() << false;
}

void SettingsTest::proxySwitch() {
    QFETCH(QString, used);
    QFETCH(bool, on);
    if (!used.isNull())
        QVERIFY(Settings::Write("used", used));
    QVERIFY(Settings::Write("proxyhost", "h"));
    // A network window without a parent, filled straight from settings.
    gui::TFormNetwork network(nullptr);
    network.LoadFromSettings();
    QCOMPARE(network.CheckBox1->isChecked(), on);
    QCOMPARE(network.Edit1->isEnabled(), on);
    QCOMPARE(network.CurrentProxy().Enabled, on);
    // With the switch off, CurrentProxy has an empty host even though proxyhost is stored.
    QCOMPARE(network.CurrentProxy().Host, on ? std::string("h") : std::string());
}

// Exit throws away edits and restores the stored values; Set saves the edits. Both hide the
// window.
void SettingsTest::proxyWindowSetAndExit() {
    QVERIFY(Settings::Write("proxyhost", "stored.example"));
    QVERIFY(Settings::Write("used", "n"));
    ProgramHome home;
    auto form = StartMainWindow();
    gui::TFormNetwork* network = form->FormNetwork;
    form->ProxyToolClick();
    // Turns the stored "n" on, which enables the host field.
    QTest::mouseClick(network->CheckBox1, Qt::LeftButton);
    QVERIFY(network->Edit1->isEnabled());
    network->Edit1->setText("typed.example");
    network->Edit2->setText("3128");
    // Unsaved edits are live.
    QCOMPARE(net::CurrentProxy().Host, std::string("typed.example"));
    network->ExitButton->click();
    QVERIFY(!network->isVisible());
    // Exit reloaded the stored host and switch, and the live proxy follows them back to off.
    QCOMPARE(network->Edit1->text(), QString("stored.example"));
    QVERIFY(!network->CheckBox1->isChecked());
    QVERIFY(!network->Edit1->isEnabled());
    QVERIFY(!net::CurrentProxy().Enabled);

    form->ProxyToolClick();
    network->CheckBox1->click();
    network->Edit1->setText("set.example");
    network->Edit2->setText("8080");
    // Set writes host, port and "y", and also stores a timeout of 10 that was never edited here.
    network->SetButton->click();
    QVERIFY(!network->isVisible());
    QCOMPARE(Settings::Read("proxyhost"), QString("set.example"));
    QCOMPARE(Settings::Read("proxyport"), QString("8080"));
    QCOMPARE(Settings::Read("used"), QString("y"));
    // timeout is distinct from the fetchtimeout default of 60000 seen in
    // loadSettingsFillsTheWindows.
    QCOMPARE(Settings::Read("timeout"), QString("10"));
}

// Needs a tinyproxy binary and is skipped without one. The scripted server answers every request
// with result=OK.
void SettingsTest::proxyRoundTripThroughTinyproxy() {
    TinyProxy proxy;
    if (!proxy.Running()) {
        QSKIP("tinyproxy is not available");
    }
    ScriptedServer server([](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer;
        answer.body = "result=OK";
        return answer;
    });
    const QString url = "http://" + server.HostAndPort() + "/admin/readdata.php3";
    ProgramHome home;
    {
        auto form = StartMainWindow();
        form->ProxyToolClick();
        form->FormNetwork->CheckBox1->click();
        form->FormNetwork->Edit1->setText("127.0.0.1");
        form->FormNetwork->Edit2->setText(QString::number(proxy.Port()));
        form->FormNetwork->SetButton->click();
    }
    // The next run takes the stored proxy.
    auto form = StartMainWindow();
    QVERIFY(form->FormNetwork->CheckBox1->isChecked());
    // Exactly one request has reached the server at this point, and it came through the proxy.
    QVERIFY(form->FormLogin->FetchServiceReply(url, "failed", "Importing your data"));
    QCOMPARE(server.Requests().size(), 1);
    // tinyproxy adds a Via header naming itself; on failure the request head is printed.
    QVERIFY2(server.Requests().last().Header("Via").contains("tinyproxy"),
             server.Requests().last().head.constData());

    // Switched off (not saved): straight to the service.
    form->FormNetwork->CheckBox1->click();
    QVERIFY(form->FormLogin->FetchServiceReply(url, "failed", "Importing your data"));
    QCOMPARE(server.Requests().size(), 2);
    // No Via header: the unsaved switch-off takes effect at once, without Set.
    QVERIFY(server.Requests().last().Header("Via").isEmpty());
}

KESTRIX_GUI_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
