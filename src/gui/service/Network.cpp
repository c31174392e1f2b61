/*
 * Builds the frameless proxy window and moves its values between the three widgets and the
 * settings store. LoadFromSettings fills the fields from stored values and SetClick writes them
 * back, while CurrentProxy reads the fields as they stand, so a checked box with edited fields
 * takes effect before anything is stored. ExitClick throws edits away by reloading the stored
 * values. CheckBox1Click must run after any programmatic change of the box, because it alone keeps
 * the two edits enabled only while the box is checked.
 */
#include "gui/service/Network.h"

#include "gui/service/Settings.h"
#include "gui/shell/Butler.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrix::gui {

TFormNetwork::TFormNetwork(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormNetwork"));
    setWindowTitle(QStringLiteral("Network"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedSize(520, 350);
    setStyleSheet(QStringLiteral(
        "#FormNetwork { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6fa, "
        "stop:1 #cfd8e8); border: 1px solid #40557c; }"
        "#Heading { color: #12306a; font-size: 18px; font-weight: bold; }"));

    auto* heading = new QLabel(QStringLiteral("Network information"), this);
    heading->setObjectName(QStringLiteral("Heading"));
    heading->setGeometry(20, 16, 480, 28);
    auto* line1 = new QLabel(
        QStringLiteral("This utility lets you set your proxy values. If you're not sure"), this);
    line1->setGeometry(20, 56, 480, 18);
    auto* line2 = new QLabel(
        QStringLiteral("that you are connected through a proxy, leave them blank!"), this);
    line2->setGeometry(20, 74, 480, 18);

    auto* useLabel = new QLabel(QStringLiteral("Use Proxy:"), this);
    useLabel->setGeometry(40, 120, 110, 22);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(160, 120, 24, 22);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFormNetwork::CheckBox1Click);

    auto* serverLabel = new QLabel(QStringLiteral("Proxy server:"), this);
    serverLabel->setGeometry(40, 156, 110, 22);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(160, 156, 300, 24);

    auto* portLabel = new QLabel(QStringLiteral("Proxy port:"), this);
    portLabel->setGeometry(40, 192, 110, 22);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(160, 192, 100, 24);

    AskButlerButton = new QPushButton(QStringLiteral("Ask Butler"), this);
    AskButlerButton->setObjectName(QStringLiteral("AskButlerButton"));
    AskButlerButton->setGeometry(40, 290, 120, 30);
    SetButton = new QPushButton(QStringLiteral("Set"), this);
    SetButton->setObjectName(QStringLiteral("SetButton"));
    SetButton->setGeometry(250, 290, 100, 30);
    ExitButton = new QPushButton(QStringLiteral("Exit"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setGeometry(370, 290, 100, 30);
    connect(AskButlerButton, &QPushButton::clicked, this, &TFormNetwork::AskButlerClick);
    connect(SetButton, &QPushButton::clicked, this, &TFormNetwork::SetClick);
    connect(ExitButton, &QPushButton::clicked, this, &TFormNetwork::ExitClick);

    // The box starts unchecked, so this leaves both edits disabled until LoadFromSettings or a
    // click checks it.
    CheckBox1Click();
}

void TFormNetwork::LoadFromSettings() {
    Edit1->setText(Settings::Read(QStringLiteral("proxyhost")));
    Edit2->setText(Settings::Read(QStringLiteral("proxyport")));
    // Only the exact text "y" checks the box; a missing, empty or any other stored value leaves it
    // unchecked.
    CheckBox1->setChecked(Settings::Read(QStringLiteral("used")) == QLatin1String("y"));
    // setChecked does not emit clicked, so the edits' enabled state has to be brought in line by
    // hand here.
    CheckBox1Click();
}

net::ProxySettings TFormNetwork::CurrentProxy() const {
    net::ProxySettings proxy;
    // Host and port are copied only while the box is checked; an unchecked box leaves them as the
    // default-constructed ProxySettings has them, whatever the edits hold.
    proxy.Enabled = CheckBox1->isChecked();
    if (proxy.Enabled) {
        proxy.Host = Edit1->text().toStdString();
        proxy.Port = Edit2->text().toStdString();
    }
    return proxy;
}

void TFormNetwork::ShowBeside(QWidget* mainWindow) {
    if (mainWindow != nullptr) {
        // Offset from the main window's position, so with the main window at (100, 50) this window
        // lands at (265, 165).
        move(mainWindow->pos() + QPoint(165, 115));
    }
    show();
    raise();
    activateWindow();
}

void TFormNetwork::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    Edit1->setEnabled(on);
    Edit2->setEnabled(on);
}

void TFormNetwork::SetClick() {
    // Each Write sits before the && so it is still called after an earlier write failed; written
    // ends true only when all four succeed.
    bool written = Settings::Write(QStringLiteral("proxyhost"), Edit1->text());
    written = Settings::Write(QStringLiteral("proxyport"), Edit2->text()) && written;
    written = Settings::Write(QStringLiteral("used"),
                              CheckBox1->isChecked() ? QStringLiteral("y") : QStringLiteral("n")) &&
              written;
    // "timeout" is always stored as "10"; no widget in this window edits it.
    written = Settings::Write(QStringLiteral("timeout"), QStringLiteral("10")) && written;
    // The window closes whether or not the writes worked; a failure is reported afterwards in a
    // Butler notice naming the settings file.
    close();
    if (!written) {
        ShowButler(ButlerFrame(QStringLiteral("Butler has a message!"),
                               QStringLiteral("I could not store your proxy values in ") +
                                   Settings::FileName() +
                                   QStringLiteral(". They stay in use until you exit.")),
                   0);
    }
}

void TFormNetwork::ExitClick() {
    // Reloading from the store throws away unsaved edits, so the fields, and with them
    // CurrentProxy, fall back to the stored values.
    LoadFromSettings();
    close();
}

void TFormNetwork::AskButlerClick() {
    ShowButler(QStringLiteral(
                   "<p align=\"center\"><font face=\"Arial\" size=\"10\" "
                   "color=\"#000080\"><b><br><br>Proxy server values.</b></p><p>A proxy is a "
                   "special server that typically runs in conjunction with firewall software and "
                   "allows access to the Internet from within a firewall. Butler lets you set the "
                   "name and port number of your proxy server. If you don't know if you are "
                   "connected through a proxy server, leave the fields blank!"),
               0);
}

}  // namespace kestrix::gui
