/*
 * Builds and runs the borderless, fixed-size main window TForm1. The constructor lays out the
 * title strip, the menu bar, five view panels and three drop-down menus at fixed coordinates, then
 * adds the timers and the Ctrl+B shortcut and loads the server setting. CreateSecondaryWindows
 * must be called separately to create the login, proxy and Butler windows. The first showEvent
 * runs FirstShowSteps, which opens the tables, loads the first client and URL, centres the window
 * and shows the welcome view. Navigation runs through ShowView, ShowMenu and SetView, which keep
 * at most one panel visible and hold back the four work views until NeedsLogin is cleared.
 */
#include "gui/shell/Main.h"

#include "core/service/Reply.h"
#include "core/shell/ButlerHints.h"
#include "core/util/AppError.h"
#include "gui/service/Login.h"
#include "gui/service/Network.h"
#include "gui/service/Settings.h"
#include "gui/shell/Artwork.h"
#include "gui/shell/Browser.h"
#include "gui/shell/Butler.h"
#include "gui/shell/ButlerTest.h"
#include "gui/shell/ErrorBox.h"
#include "gui/shell/ProgramFolder.h"
#include "gui/shell/ReplyListModel.h"
#include "net/HttpClient.h"
#include "net/NetSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace kestrix::gui {

namespace {

// Set by each new TForm1, unlike Butler's first-wins pointer, and cleared only by the destructor
// of that same window.
TForm1* g_main = nullptr;

constexpr int kClientWidth = 694;
constexpr int kClientHeight = 475;
constexpr int kTitleHeight = 28;
constexpr int kMenuBarHeight = 28;
// The view area starts below the title and the menu bar, at 28 + 28 = 56, and is 475 - 56 = 419
// pixels high.
constexpr int kViewTop = kTitleHeight + kMenuBarHeight;
constexpr int kViewHeight = kClientHeight - kViewTop;
// A menu with n entries is 2 + n * 26 pixels high, with one pixel of border above and below.
constexpr int kMenuEntryHeight = 26;

// The rules select widgets by object name, so renaming a widget's objectName drops its styling.
const char* const kStyle = R"(
#Form1 { background: #c0c0c0; }
#AdvPanel5 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d6bb0, stop:1 #12306a); }
#AdvPanel5 QPushButton { color: white; background: transparent; border: none; font-weight: bold;
    padding: 0 6px; text-align: center; }
#AdvPanel5 QPushButton:hover { background: rgba(255, 255, 255, 40); }
#AdvPanel5 QPushButton:pressed { background: rgba(0, 0, 0, 50); }
#AdvPanel1, #AdvPanel2, #AdvPanel3, #AdvPanel4, #AdvPanel7 {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6fa, stop:1 #cfd8e8);
    border-top: 1px solid #8593ad; }
#MenuProject, #MenuSubmit, #MenuTools { background: #f7f8fb; border: 1px solid #40557c; }
#MenuProject QPushButton, #MenuSubmit QPushButton, #MenuTools QPushButton {
    background: transparent; border: none; text-align: left; padding-left: 12px; color: #12306a; }
#MenuProject QPushButton:hover, #MenuSubmit QPushButton:hover, #MenuTools QPushButton:hover {
    background: #dce5f5; }
#ImageButton1, #ImageButton2 { background: transparent; border: none; }
#ImageButton1:hover { background: #c42b1c; }
#ImageButton2:hover { background: rgba(255, 255, 255, 50); }
#Label1, #Label2, #Label3, #Label5, #Label16 { color: #12306a; font-size: 18px; font-weight: bold; }
#Pleaselogin { color: #b01c2e; font-weight: bold; }
#Label10 { color: #40557c; }
#Label9 { color: #1f4f99; text-decoration: underline; }
#Newsbar { color: #40557c; font-weight: bold; }
#WebImage1 { background: #12306a; color: #f2b134; border: 1px solid #40557c; font-size: 20px;
    font-weight: bold; }
#Butlertext, #Butlerlinkstext { background: white; border: 1px solid #40557c; border-radius: 8px;
    padding: 4px; color: #12306a; }
#LoginBox { background: rgba(255, 255, 255, 150); border: 1px solid #8593ad; border-radius: 6px; }
#WelcomeText { color: #1b243a; }
#ViewPlaceholder { color: #6b778c; }
)";

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Every press is accepted so that it does not reach the main window's mousePressEvent, which would
// start a window drag.
void ClickPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
    event->accept();
}

ClickImage::ClickImage(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

// Accepted for the same reason as in ClickPanel: a click on the image must not start dragging the
// window.
void ClickImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
    event->accept();
}

TForm1* MainForm() {
    return g_main;
}

// ---------------------------------------------------------------------------
// Creating the main window

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), Store(ProgramFolder().toStdString()) {
    // Registered first so that MainForm() already returns this window while it is still being
    // built.
    g_main = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zorvane Kestrix - Vanta edition"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);
    // A plain QWidget paints its style-sheet background, the #Form1 rule, only with this attribute
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromLatin1(kStyle));

    BuildTitle();
    BuildMenuBar();
    BuildViews();
    // BuildMenus places each menu under a menu bar button, so it has to run after BuildMenuBar.
    BuildMenus();

    replyModel_ = new ReplyListModel(this);
    // The list is never shown; it only displays the reply model, which ReplyValue reads.
    TMPListBox = new QListView(this);
    TMPListBox->setObjectName(QStringLiteral("TMPListBox"));
    TMPListBox->setModel(replyModel_);
    TMPListBox->setUniformItemSizes(true);
    TMPListBox->hide();

    // Timer1, every 100 ms, advances the login gauge; Timer2 (8 s) and Timer3 (20 s) time the
    // Butler figures on the manual and link views.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(8000);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(20000);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);

    Action1 = new QAction(QStringLiteral("Butler editor"), this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The shortcut fires only while this window is the active one.
    Action1->setShortcutContext(Qt::WindowShortcut);
    connect(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
    addAction(Action1);

    // 1. The version; 2. the flags (member defaults); 3. the empty records.
    Label10->setText(QStringLiteral("Version ") + ProgramVersion);
    // 4. The service host.
    Store.LoadServerSetting();
    // Loading the server setting can record a failed save, which is reported here straight away.
    ReportSaveFailure();

    for (ClickPanel* view : {AdvPanel1, AdvPanel2, AdvPanel3, AdvPanel4, AdvPanel7}) {
        // A click on the empty area of any view closes the open menu and every registered tool
        // window.
        connect(view, &ClickPanel::clicked, this, &TForm1::Hidemenus);
    }
    SetView(AdvPanel7);
}

TForm1::~TForm1() {
    // Removes the proxy provider installed by CreateSecondaryWindows.
    net::SetProxyProvider({});
    if (g_main == this) {
        g_main = nullptr;
    }
    // Windows without a parent are ours to release.
    delete FormButler;
    delete ButlerTest;
}

void TForm1::CreateSecondaryWindows() {
    // Runs only once: a non-null FormLogin means the windows already exist.
    if (FormLogin != nullptr) {
        return;
    }
    // In the documented order; the windows of other parts of the program join
    // here as they are built (TFormEnterURL, TSubmitForm, TFormMetaTags,
    // TBatchForm, TAddLinksForm, TReportForm, TFormRanking).
    FormLogin = new TFormLogin(this);
    FormNetwork = new TFormNetwork(this);
    // Only the proxy window is registered, so it alone blocks dragging and is closed by
    // CloseAllForms.
    RegisterToolWindow(FormNetwork);
    FormButler = new TFormButler(this);
    ButlerTest = new TButlerTest(nullptr);

    // A Butler notice closes whenever any of these four windows becomes active.
    FormButler->CloseOnActivationOf(this);
    FormButler->CloseOnActivationOf(FormLogin);
    FormButler->CloseOnActivationOf(FormNetwork);
    FormButler->CloseOnActivationOf(ButlerTest);
    connect(FormButler, &TFormButler::ForgotRequested, this, &TForm1::ForgotPasswordFromButler);

    // Every request takes the proxy from the proxy window's fields as they
    // stand when it starts.
    QPointer<TFormNetwork> network = FormNetwork;
    // The QPointer makes the provider return default ProxySettings once the proxy window has been
    // deleted.
    net::SetProxyProvider(
        [network]() { return network ? network->CurrentProxy() : net::ProxySettings{}; });
}

QString TForm1::ServiceAddress(const QString& path) const {
    return QStringLiteral("http://") + ServiceHost() + path;
}

// ---------------------------------------------------------------------------
// Building the window

void TForm1::BuildTitle() {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 632, kTitleHeight);
    Image1->setPixmap(TitlePixmap(632, kTitleHeight, windowTitle()));
    // Presses, moves and releases on the title image are handled in eventFilter, where they drag
    // the window or close the tool windows.
    Image1->installEventFilter(this);

    // The strip right of the title image belongs to the window's surface.
    auto* strip = new QLabel(this);
    strip->setGeometry(632, 0, kClientWidth - 632, kTitleHeight);
    strip->setStyleSheet(QStringLiteral("background: #9fb8dc;"));
    // Lowered so that the minimize and exit buttons placed over the strip stay on top of it.
    strip->lower();

    ImageButton2 = new QPushButton(this);
    ImageButton2->setObjectName(QStringLiteral("ImageButton2"));
    ImageButton2->setGeometry(638, 3, 24, 22);
    ImageButton2->setIcon(TitleButtonPixmap(20, false));
    ImageButton2->setToolTip(QStringLiteral("Minimize"));
    ImageButton2->setFocusPolicy(Qt::NoFocus);
    connect(ImageButton2, &QPushButton::clicked, this, &TForm1::minimize);

    ImageButton1 = new QPushButton(this);
    ImageButton1->setObjectName(QStringLiteral("ImageButton1"));
    ImageButton1->setGeometry(665, 3, 24, 22);
    ImageButton1->setIcon(TitleButtonPixmap(20, true));
    ImageButton1->setToolTip(QStringLiteral("Exit"));
    ImageButton1->setFocusPolicy(Qt::NoFocus);
    // The title bar's exit button uses the same handler as the Exit entry of the project menu.
    connect(ImageButton1, &QPushButton::clicked, this, &TForm1::EncartaButton10Click);
}

QPushButton* TForm1::MenuBarButton(const QString& caption, int x, int width) {
    // Parented to AdvPanel5, so AdvPanel5 must exist before the first call.
    auto* button = new QPushButton(caption, AdvPanel5);
    button->setGeometry(x, 0, width, kMenuBarHeight);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void TForm1::BuildMenuBar() {
    AdvPanel5 = new ClickPanel(this);
    AdvPanel5->setObjectName(QStringLiteral("AdvPanel5"));
    AdvPanel5->setGeometry(0, kTitleHeight, kClientWidth, kMenuBarHeight);

    // Seven 96-pixel buttons with 2-pixel gaps start at x = 8, 106, 204 and so on; the last starts
    // at 596 and ends at 692, inside the 694-pixel window.
    const int w = 96;
    int x = 8;
    // The lambda shares x by reference and moves it on after each button, so the buttons appear in
    // call order.
    auto next = [&](const QString& caption, const char* name) {
        QPushButton* b = MenuBarButton(caption, x, w);
        b->setObjectName(QString::fromLatin1(name));
        x += w + 2;
        return b;
    };
    ProjectsButton = next(QStringLiteral("Projects"), "ProjectsButton");
    SubmitButton = next(QStringLiteral("Submit      "), "SubmitButton");
    ReportsButton = next(QStringLiteral("Reports    "), "ReportsButton");
    ToolsButton = next(QStringLiteral("Tools     "), "ToolsButton");
    SupportButton = next(QStringLiteral("Support  "), "SupportButton");
    // Its object name, HelpfilesButton, differs from the member name; style rules and lookups by
    // name must use HelpfilesButton.
    HelpButton = next(QStringLiteral("Help         "), "HelpfilesButton");
    AboutButton = next(QStringLiteral("About    "), "AboutButton");
    connect(ProjectsButton, &QPushButton::clicked, this, &TForm1::ViewProject);
    connect(SubmitButton, &QPushButton::clicked, this, &TForm1::ViewSubmit);
    connect(ReportsButton, &QPushButton::clicked, this, &TForm1::ReportsClick);
    connect(ToolsButton, &QPushButton::clicked, this, &TForm1::ViewTools);
    connect(SupportButton, &QPushButton::clicked, this, &TForm1::SupportClick);
    connect(HelpButton, &QPushButton::clicked, this, &TForm1::HelpfilesClick);
    connect(AboutButton, &QPushButton::clicked, this, &TForm1::ViewAbout);
}

QPushButton* TForm1::MenuEntry(ClickPanel* menu, const QString& name, const QString& caption,
                               const QString& hint) {
    // The position comes from the number of buttons already in the menu, so entries stack in call
    // order. Example: the third entry gets index 2, y = 53, and the menu grows to 80 pixels.
    const int index = static_cast<int>(menu->findChildren<QPushButton*>().size());
    auto* button = new QPushButton(caption, menu);
    button->setObjectName(name);
    button->setGeometry(1, 1 + index * kMenuEntryHeight, menu->width() - 2, kMenuEntryHeight);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (!hint.isEmpty()) {
        button->setToolTip(hint);
    }
    // The menu is resized after every entry, so its final height fits however many entries were
    // added.
    menu->resize(menu->width(), 2 + (index + 1) * kMenuEntryHeight);
    return button;
}

void TForm1::BuildMenus() {
    auto makeMenu = [this](const char* name, QPushButton* under) {
        auto* menu = new ClickPanel(this);
        menu->setObjectName(QString::fromLatin1(name));
        // Each menu opens under its menu bar button at the top of the view area, 160 wide; it
        // starts 2 pixels high and grows as entries are added.
        menu->setGeometry(under->x(), kViewTop, 160, 2);
        menu->hide();
        return menu;
    };
    MenuProject = makeMenu("MenuProject", ProjectsButton);
    MenuSubmit = makeMenu("MenuSubmit", SubmitButton);
    MenuTools = makeMenu("MenuTools", ToolsButton);

    // An empty hint leaves the entry without a tooltip.
    const QString noHint;
    connect(MenuEntry(MenuProject, QStringLiteral("BrowseButton"), QStringLiteral("Browse"),
                      QStringLiteral("Browse through projects")),
            &QPushButton::clicked, this, &TForm1::MviewProject);
    connect(MenuEntry(MenuProject, QStringLiteral("EditButton"), QStringLiteral("Edit"),
                      QStringLiteral("Edit current project")),
            &QPushButton::clicked, this, &TForm1::EditClient);
    connect(MenuEntry(MenuProject, QStringLiteral("RenameButton"), QStringLiteral("Rename"),
                      QStringLiteral("Edit current project")),
            &QPushButton::clicked, this, &TForm1::RenameProject);
    connect(
        MenuEntry(MenuProject, QStringLiteral("AddNewButton"), QStringLiteral("Add new"), noHint),
        &QPushButton::clicked, this, &TForm1::CreateClient);
    connect(
        MenuEntry(MenuProject, QStringLiteral("DeleteButton"), QStringLiteral("Delete"), noHint),
        &QPushButton::clicked, this, &TForm1::DeleteProject);
    connect(
        MenuEntry(MenuProject, QStringLiteral("EncartaButton10"), QStringLiteral("Exit"), noHint),
        &QPushButton::clicked, this, &TForm1::EncartaButton10Click);

    connect(
        MenuEntry(MenuSubmit, QStringLiteral("EncartaButton45"), QStringLiteral("Auto"), noHint),
        &QPushButton::clicked, this, &TForm1::EncartaButton45Click);
    connect(MenuEntry(MenuSubmit, QStringLiteral("EncartaButton4"), QStringLiteral("Semi Auto"),
                      noHint),
            &QPushButton::clicked, this, &TForm1::EncartaButton4Click);
    connect(
        MenuEntry(MenuSubmit, QStringLiteral("EncartaButton5"), QStringLiteral("Manual"), noHint),
        &QPushButton::clicked, this, &TForm1::EncartaButton5Click);

    connect(
        MenuEntry(MenuTools, QStringLiteral("MetatagsButton"), QStringLiteral("Metatags"), noHint),
        &QPushButton::clicked, this, &TForm1::MetatagsClick);
    connect(
        MenuEntry(MenuTools, QStringLiteral("RankingButton"), QStringLiteral("Ranking"), noHint),
        &QPushButton::clicked, this, &TForm1::RankingClick);
    connect(MenuEntry(MenuTools, QStringLiteral("GetDatabaseButton"),
                      QStringLiteral("Get database"), noHint),
            &QPushButton::clicked, this, &TForm1::GetUpdate);
    connect(MenuEntry(MenuTools, QStringLiteral("EncartaButton29"), QStringLiteral("New version"),
                      noHint),
            &QPushButton::clicked, this, &TForm1::EncartaButton29Click);
    connect(MenuEntry(MenuTools, QStringLiteral("ProxySettingsButton"),
                      QStringLiteral("Proxy settings"), noHint),
            &QPushButton::clicked, this, &TForm1::ProxyToolClick);
    connect(
        MenuEntry(MenuTools, QStringLiteral("CleanUpButton"), QStringLiteral("Clean up"), noHint),
        &QPushButton::clicked, this, &TForm1::CleanUp);
}

void TForm1::BuildViews() {
    auto makeView = [this](const char* name) {
        auto* view = new ClickPanel(this);
        view->setObjectName(QString::fromLatin1(name));
        // Every view covers the whole area below the menu bar; all start hidden, and SetView shows
        // one of them.
        view->setGeometry(0, kViewTop, 693, kViewHeight);
        view->hide();
        return view;
    };
    auto makeHost = [](ClickPanel* view, const char* name, const QString& placeholder) {
        auto* host = new QWidget(view);
        host->setObjectName(QString::fromLatin1(name));
        // The host sits below the view's 26-pixel title label and fills the rest of the view. A
        // placeholder label is added only when its text is not empty, so ProjectDataHost starts
        // empty.
        host->setGeometry(8, 40, 677, kViewHeight - 48);
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!placeholder.isEmpty()) {
            auto* label = MakeLabel(host, QStringLiteral("ViewPlaceholder"), placeholder);
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
        }
        return host;
    };

    AdvPanel1 = makeView("AdvPanel1");
    Label1 = MakeLabel(AdvPanel1, QStringLiteral("Label1"), QString());
    Label1->setGeometry(12, 8, 660, 26);
    ProjectDataHost = makeHost(AdvPanel1, "ProjectDataHost", QString());
    // makeHost always installs a QVBoxLayout, so this cast does not come back null.
    ProjectDataLayout = qobject_cast<QVBoxLayout*>(ProjectDataHost->layout());
    BuildProjectDataView();

    AdvPanel2 = makeView("AdvPanel2");
    Label5 = MakeLabel(AdvPanel2, QStringLiteral("Label5"), QString());
    Label5->setGeometry(12, 8, 560, 26);
    AutoHost = makeHost(AdvPanel2, "AutoHost", QStringLiteral("The list of engines."));
    CounterPanel = new QFrame(AdvPanel2);
    CounterPanel->setObjectName(QStringLiteral("CounterPanel"));
    CounterPanel->setGeometry(580, 6, 105, 28);
    // Also hidden again by every ShowView call.
    CounterPanel->hide();

    AdvPanel3 = makeView("AdvPanel3");
    Label2 = MakeLabel(AdvPanel3, QStringLiteral("Label2"), QString());
    Label2->setGeometry(12, 8, 660, 26);
    ManualHost = makeHost(AdvPanel3, "ManualHost", QStringLiteral("The submission page."));

    AdvPanel4 = makeView("AdvPanel4");
    Label3 = MakeLabel(AdvPanel4, QStringLiteral("Label3"), QString());
    Label3->setGeometry(12, 8, 660, 26);
    LinksHost = makeHost(AdvPanel4, "LinksHost", QStringLiteral("The link pages."));

    AdvPanel7 = makeView("AdvPanel7");
    BuildWelcomeView();
    // Run last, because the figures are placed on AdvPanel3 and AdvPanel4, which must exist by
    // then.
    BuildButlerFigures();
}

void TForm1::BuildWelcomeView() {
    Label16 = MakeLabel(AdvPanel7, QStringLiteral("Label16"),
                        QStringLiteral("Welcome to the Vanta Edition of Kestrix"));
    Label16->setGeometry(20, 12, 650, 30);

    auto* box = new QFrame(AdvPanel7);
    box->setObjectName(QStringLiteral("LoginBox"));
    box->setGeometry(20, 56, 170, 236);

    LoginLabel = MakeLabel(box, QStringLiteral("LoginLabel"), QStringLiteral("Login "));
    LoginLabel->setGeometry(12, 10, 146, 20);
    LoginLabel->setToolTip(QStringLiteral("Click to open login window"));
    LoginLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #12306a;"));

    LoginButton = new QPushButton(QStringLiteral("  Login          "), box);
    LoginButton->setObjectName(QStringLiteral("LoginButton"));
    LoginButton->setGeometry(12, 36, 146, 30);
    connect(LoginButton, &QPushButton::clicked, this, &TForm1::ClickLogin);

    LoginHelp = new QPushButton(QStringLiteral("   Help            "), box);
    LoginHelp->setObjectName(QStringLiteral("LoginHelp"));
    LoginHelp->setGeometry(12, 72, 146, 30);
    connect(LoginHelp, &QPushButton::clicked, this, &TForm1::LoginHelpClick);

    CGauge2 = new QProgressBar(box);
    CGauge2->setObjectName(QStringLiteral("CGauge2"));
    CGauge2->setGeometry(12, 116, 146, 16);
    CGauge2->setTextVisible(false);
    // The gauge starts at 0 to 20; Timer1Timer widens the range as the value rises.
    CGauge2->setRange(0, 20);
    CGauge2->setValue(0);
    CGauge2->hide();

    Label4 = MakeLabel(box, QStringLiteral("Label4"), QString());
    Label4->setGeometry(12, 136, 146, 18);
    Label4->hide();

    Pleaselogin =
        MakeLabel(box, QStringLiteral("Pleaselogin"), QStringLiteral("Please login first!"));
    Pleaselogin->setGeometry(12, 166, 146, 20);
    // Shown by ShowView and ViewAbout when a view is asked for before login.
    Pleaselogin->hide();

    Label10 = MakeLabel(box, QStringLiteral("Label10"), QString());
    // Holds the version text set in the constructor.
    Label10->setGeometry(12, 206, 146, 18);

    Newsbar = MakeLabel(AdvPanel7, QStringLiteral("Newsbar"), QStringLiteral("Newsbar"));
    Newsbar->setGeometry(206, 56, 468, 18);

    // Shows the text placeholder until LoadBanner puts the downloaded banner image in its place.
    WebImage1 = new ClickImage(AdvPanel7);
    WebImage1->setObjectName(QStringLiteral("WebImage1"));
    WebImage1->setGeometry(206, 76, 468, 60);
    WebImage1->setAlignment(Qt::AlignCenter);
    WebImage1->setText(QStringLiteral("Zorvane"));
    connect(WebImage1, &ClickImage::clicked, this, &TForm1::WebImage2Click);

    auto* welcome = MakeLabel(
        AdvPanel7, QStringLiteral("WelcomeText"),
        QStringLiteral("<p><b>Kestrix keeps your clients' web sites and submits them for "
                       "you.</b></p>"
                       "<p>Keep one project per client with the site data of each URL, submit "
                       "the URLs to search engines, directories and link pages automatically, "
                       "semi-automatically or by hand, and turn the submission log into "
                       "reports for your clients.</p>"
                       "<p>Log in with your Zorvane account to start. Butler, the robot at "
                       "Zorvane, will help you along the way.</p>"));
    welcome->setGeometry(206, 150, 468, 150);
    welcome->setWordWrap(true);
    welcome->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    Label9 = new ClickImage(AdvPanel7);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setText(QStringLiteral("Useragreements"));
    Label9->setGeometry(206, 388, 200, 18);
    connect(static_cast<ClickImage*>(Label9), &ClickImage::clicked, this, &TForm1::Label9Click);
}

void TForm1::BuildButlerFigures() {
    // One pixmap is shared by both figures.
    const QPixmap butler = ButlerPixmap(70, 96);

    Image2 = new ClickImage(AdvPanel3);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(butler);
    // Bottom right of the view: y = 419 - 104 = 315.
    Image2->setGeometry(612, kViewHeight - 104, 70, 96);
    Image2->hide();
    connect(Image2, &ClickImage::clicked, this, &TForm1::Butlerimage);
    Butlertext = MakeLabel(AdvPanel3, QStringLiteral("Butlertext"),
                           QStringLiteral("-- Please wait\nPreparing files."));
    // The speech text sits left of and above the figure, at y = 419 - 190 = 229.
    Butlertext->setGeometry(480, kViewHeight - 190, 140, 86);
    Butlertext->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Butlertext->hide();
    // This label and Butlertext4 are never shown here; they only hold texts that are copied into
    // Butlertext.
    Butlertext2 = MakeLabel(AdvPanel3, QStringLiteral("Butlertext2"),
                            QStringLiteral("-- I like this\ncozy corner, I'll\nhang around \nfor a "
                                           "while if you\ndon't mind.."));
    Butlertext2->hide();
    Butlertext4 = MakeLabel(AdvPanel3, QStringLiteral("Butlertext4"),
                            QStringLiteral("-- Ok, I guess\nyou're right. I'll\nmove on. CU.."));
    Butlertext4->hide();
    AskButlerManual = new QPushButton(QStringLiteral("Ask Butler"), AdvPanel3);
    AskButlerManual->setObjectName(QStringLiteral("AskButlerManual"));
    AskButlerManual->setGeometry(585, 8, 100, 26);
    // Asking Butler removes the figure and its speech, then shows hint 19 as a notice.
    connect(AskButlerManual, &QPushButton::clicked, this, [this] {
        Image2->hide();
        Butlertext->hide();
        ShowButlerHint(19, 0);
    });

    Image3 = new ClickImage(AdvPanel4);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setPixmap(butler);
    Image3->setGeometry(612, kViewHeight - 104, 70, 96);
    Image3->setCursor(Qt::ArrowCursor);
    Image3->hide();
    Butlerlinkstext =
        MakeLabel(AdvPanel4, QStringLiteral("Butlerlinkstext"),
                  QStringLiteral("-- It's a pleasure\nto see you do\nsome work for \na "
                                 "change :-)"));
    Butlerlinkstext->setGeometry(480, kViewHeight - 190, 140, 86);
    Butlerlinkstext->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Butlerlinkstext->hide();
    // Holds the goodbye text that Timer3Timer copies into Butlerlinkstext.
    Butlerlinkstext1 = MakeLabel(AdvPanel4, QStringLiteral("Butlerlinkstext1"),
                                 QStringLiteral("-- Have to\nrush. Bye!"));
    Butlerlinkstext1->hide();
    AskButlerLinks = new QPushButton(QStringLiteral("Ask Butler"), AdvPanel4);
    AskButlerLinks->setObjectName(QStringLiteral("AskButlerLinks"));
    AskButlerLinks->setGeometry(585, 8, 100, 26);
    // Asking on the link view removes that figure and its speech, then shows hint 18 as a notice.
    connect(AskButlerLinks, &QPushButton::clicked, this, [this] {
        Image3->hide();
        Butlerlinkstext->hide();
        ShowButlerHint(18, 0);
    });
}

// ---------------------------------------------------------------------------
// First show

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, for example after restoring from minimized, skip the start-up steps.
    if (!FirstShow) {
        return;
    }
    // Stays false when the steps throw, so StartupFinished reports the failure.
    bool ok = false;
    try {
        ok = FirstShowSteps();
    } catch (const kestrix::AppError& error) {
        // The data folder cannot be made: no table can be opened, so the
        // start-up ends here after the error box.
        FirstShow = false;
        StartupFailed = true;
        ShowErrorBox(QString::fromStdString(error.what()));
        // Queued so that the window closes after showEvent has returned, not in the middle of it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    emit StartupFinished(ok);
}

bool TForm1::FirstShowSteps() {
    Store.OpenClientList();
    ReportSaveFailure();
    // Row 1 is the first client, copied into the form before its project files are opened.
    Store.ClientTable.GoToRow(1);
    ClientRowToForm();
    LoadCurrentClient();
    // Uses the client that LoadCurrentClient has just loaded, so the order of these steps matters.
    Store.OpenProjectFiles(Client.Client);
    ReportSaveFailure();
    Store.UrlTable.GoToRow(1);
    RowToForm();
    LoadCurrentUrl();
    Label1->setText(QStringLiteral("Project Data"));
    // Example: a 1920x1080 screen and the 694x475 window give x = 960 - 347 = 613 and y = 540 -
    // 237 = 303.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        move(area.x() + area.width() / 2 - width() / 2,
             area.y() + area.height() / 2 - height() / 2);
    }
    // From here until login the four work views are refused; only the welcome view opens.
    NeedsLogin = true;
    UrlListFirstFill = true;
    // Showing the welcome view also starts the banner download.
    ShowView(QStringLiteral("first"));
    LoadSettings();
    FirstShow = false;
    RefreshUrlList();
    return true;
}

void TForm1::ReportSaveFailure() {
    // Does nothing when no save has failed since the last report.
    if (!Store.LastSaveFailed()) {
        return;
    }
    const QString why = QString::fromStdString(Store.LastSaveError());
    // Cleared before the box is shown, so one failure is reported only once.
    Store.ClearSaveError();
    ShowErrorBox(QStringLiteral("A table could not be saved: ") + why +
                 QStringLiteral("\nThe change is kept in memory only until the program ends."));
}

bool TForm1::SaveTable(kestrix::TMlb2& table, const std::string& path) {
    const bool saved = Store.SaveTable(table, path);
    ReportSaveFailure();
    return saved;
}

// ---------------------------------------------------------------------------
// Settings

void TForm1::LoadSettings() {
    // A settings file that cannot be written gives a notice, and start-up carries on.
    if (!Settings::EnsureDefaults()) {
        ShowButler(
            ButlerFrame(QStringLiteral("Butler has a message!"),
                        QStringLiteral("I cannot write your settings to ") + Settings::FileName() +
                            QStringLiteral(". Changes to them will not be kept.")),
            0);
    }
    // The login fields and proxy settings are filled only when CreateSecondaryWindows has already
    // run.
    if (FormLogin != nullptr) {
        FormLogin->Edit1->setText(Settings::Read(QStringLiteral("email")));
        FormLogin->Edit2->setText(Settings::ReadPassword());
    }
    if (FormNetwork != nullptr) {
        FormNetwork->LoadFromSettings();
    }
    // Read, changed and written back, so only the body cap changes and the other limits stay as
    // they were.
    net::NetLimits limits = net::CurrentNetLimits();
    limits.BodyCap = Settings::BodyCap();
    net::SetNetLimits(limits);
}

// ---------------------------------------------------------------------------
// Views and menus

void TForm1::SetView(ClickPanel* view) {
    for (ClickPanel* v : {AdvPanel1, AdvPanel2, AdvPanel3, AdvPanel4, AdvPanel7}) {
        // The given panel becomes visible and every other one is hidden; a pointer to none of the
        // five hides them all.
        v->setVisible(v == view);
    }
}

QString TForm1::CurrentView() const {
    // isHidden is checked rather than isVisible, so the answer is right even while the main window
    // itself is hidden or not yet shown. With no work view open the answer is "first".
    if (!AdvPanel1->isHidden())
        return QStringLiteral("data");
    if (!AdvPanel2->isHidden())
        return QStringLiteral("auto");
    if (!AdvPanel3->isHidden())
        return QStringLiteral("manual");
    if (!AdvPanel4->isHidden())
        return QStringLiteral("links");
    return QStringLiteral("first");
}

void TForm1::ShowView(const QString& key) {
    // Closing the menus also hides the project details and the report window before any view
    // changes.
    ShowMenu(QStringLiteral("Hide"));
    LoadCurrentUrl();
    CounterPanel->hide();
    const QString shortUrl = QString::fromStdString(kestrix::ShortenUrl(User.URL));
    const bool needsView = key == QLatin1String("data") || key == QLatin1String("auto") ||
                           key == QLatin1String("manual") || key == QLatin1String("links");
    // Before login only the notice appears, and the current view stays.
    if (needsView && NeedsLogin) {
        Pleaselogin->show();
        return;
    }
    if (key == QLatin1String("data")) {
        SetView(AdvPanel1);
    } else if (key == QLatin1String("first")) {
        SetView(AdvPanel7);
        // Downloads the banner only while none is shown; LoadBanner also ignores calls while a
        // download is running.
        if (WebImage1->pixmap().isNull()) {
            LoadBanner();
        }
    } else if (key == QLatin1String("auto")) {
        RefreshEngineGrid();
        Label5->setText(QStringLiteral("Automatic submission - ") + shortUrl);
        SetView(AdvPanel2);
    } else if (key == QLatin1String("manual")) {
        Label2->setText(QStringLiteral("Semi Auto Submission   -   ") + shortUrl);
        SetView(AdvPanel3);
        // The first opening starts the launcher; every later one shows the manual page.
        if (SemiAutoFirstOpening) {
            SemiAutoFirstOpening = false;
            StartManualLauncher();
        } else {
            ShowManualPage();
        }
    } else if (key == QLatin1String("links")) {
        Label3->setText(QStringLiteral("Submit to Link Pages   -   ") + shortUrl);
        SetView(AdvPanel4);
    }
}

void TForm1::ShowMenu(const QString& key) {
    HideProjectDetails();
    CloseReportWindow();
    MenuProject->hide();
    MenuSubmit->hide();
    MenuTools->hide();
    // Any other key, such as "Hide", leaves all three menus closed.
    ClickPanel* menu = nullptr;
    if (key == QLatin1String("Project")) {
        menu = MenuProject;
    } else if (key == QLatin1String("Submit")) {
        menu = MenuSubmit;
    } else if (key == QLatin1String("Tools")) {
        menu = MenuTools;
    }
    if (menu != nullptr) {
        menu->show();
        // Raised so that the menu lies above the view panels.
        menu->raise();
    }
}

void TForm1::RegisterToolWindow(QWidget* window) {
    if (window != nullptr) {
        toolWindows_.emplace_back(window);
    }
}

bool TForm1::ToolWindowVisible() const {
    // Used by BeginDrag: the window cannot be dragged while a tool window is open.
    for (const auto& w : toolWindows_) {
        if (w && w->isVisible()) {
            return true;
        }
    }
    return false;
}

void TForm1::CloseAllForms() {
    for (const auto& w : toolWindows_) {
        if (w) {
            w->close();
        }
    }
}

void TForm1::Hidemenus() {
    ShowMenu(QStringLiteral("Hide"));
    CloseAllForms();
}

void TForm1::LoadBanner() {
    // While a request is held in bannerRequest_, further calls start no second one.
    if (bannerRequest_) {
        return;
    }
    auto* request = new net::HttpRequest(this);
    bannerRequest_ = request;
    request->URL = ServiceAddress(QStringLiteral("/zovbanner5.gif")).toStdString();
    request->TimeoutMs = Settings::FetchTimeoutMs();
    connect(request, &net::HttpRequest::RequestDone, this,
            [this, request](int, int status, QString, QByteArray body, bool ok) {
                QPixmap banner;
                // The banner is used only when the request succeeded, the status is between 1 and
                // 399 and the data decodes as an image; otherwise the text placeholder stays and
                // nothing is reported.
                if (ok && status > 0 && status < 400 && banner.loadFromData(body)) {
                    WebImage1->setText(QString());
                    // Scaled to the label's size, keeping the aspect ratio.
                    WebImage1->setPixmap(banner.scaled(WebImage1->size(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
                }
                // The request is deleted in every outcome, success or not.
                request->deleteLater();
            });
    request->GetASync();
}

// ---------------------------------------------------------------------------
// Reply list

const std::vector<std::string>& TForm1::ReplyLines() const {
    return replyModel_->Lines();
}

void TForm1::SetReplyLines(std::vector<std::string> lines) {
    replyModel_->SetLines(std::move(lines));
}

void TForm1::ClearReplyLines() {
    replyModel_->SetLines({});
}

// Looks the name up in the lines currently held by the reply model.
std::string TForm1::ReplyValue(std::string_view name) const {
    return kestrix::ReplyValue(replyModel_->Lines(), name);
}

// ---------------------------------------------------------------------------
// Messages

int TForm1::ShowButler(const QString& html, int mode) {
    // Goes to this window's own FormButler, not the registered one; without it the answer is 2.
    return FormButler != nullptr ? FormButler->ShowButler(html, mode) : 2;
}

int TForm1::ShowButlerHint(int index, int mode) {
    return ShowButler(QString::fromStdString(kestrix::ButlerHintAt(ButlerHints, index)), mode);
}

bool TForm1::FillButlerHints(const std::function<std::string(const std::string&)>& lookup) {
    std::string error;
    if (kestrix::FillButlerHints(lookup, ButlerHints, error)) {
        return true;
    }
    // A failed fill is shown in the error box and gives false.
    ShowErrorBox(QString::fromStdString(error));
    return false;
}

// ---------------------------------------------------------------------------
// Menu bar and menu entries

void TForm1::ViewProject() {
    // Opening the project menu clears any add, edit or rename in progress.
    AddingProject = false;
    EditingProject = false;
    RenamingProject = false;
    ShowMenu(QStringLiteral("Project"));
}

void TForm1::ViewSubmit() {
    ShowMenu(QStringLiteral("Submit"));
}

void TForm1::ViewTools() {
    ShowMenu(QStringLiteral("Tools"));
}

void TForm1::SupportClick() {
    ShowMenu(QStringLiteral("Hide"));
    OpenInBrowser(ServiceAddress(QStringLiteral("/support.html")));
}

QString TForm1::HelpFileName() {
    // The program folder is tried first; otherwise the executable's folder is used, whether or not
    // the file exists there.
    const QString name = QStringLiteral("Kestrix.html");
    const QString inProgramFolder = QDir(ProgramFolder()).filePath(name);
    if (QFileInfo::exists(inProgramFolder)) {
        return inProgramFolder;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void TForm1::HelpfilesClick() {
    ShowMenu(QStringLiteral("Hide"));
    // As with a missing banner, a help page that cannot be opened is not
    // reported.
    OpenQuietly(HelpFileName());
}

void TForm1::ViewAbout() {
    // About is also held back until login.
    if (NeedsLogin) {
        Pleaselogin->show();
        return;
    }
    ShowButlerHint(23, 0);
}

void TForm1::EncartaButton45Click() {
    ShowView(QStringLiteral("auto"));
}

void TForm1::EncartaButton4Click() {
    ShowView(QStringLiteral("manual"));
}

void TForm1::EncartaButton5Click() {
    ShowView(QStringLiteral("links"));
    // The figure reacts only where it can be seen: before a login the view
    // does not open, and its welcome would be spent unseen.
    if (AdvPanel4->isHidden()) {
        return;
    }
    // The figure greets only until it has said goodbye. On the first opening the welcome shows and
    // Timer3 starts at 20 s; its first tick swaps in the goodbye text, which contains "Have", and
    // the next tick hides the figure. Every later opening finds "Have" and keeps the figure
    // hidden.
    if (Butlerlinkstext->text().contains(QLatin1String("Have"))) {
        Image3->hide();
        Butlerlinkstext->hide();
        Timer3->stop();
    } else {
        Image3->show();
        Butlerlinkstext->show();
        Timer3->start();
    }
}

void TForm1::RankingClick() {
    ShowMenu(QStringLiteral("Hide"));
    ShowRankingWindow();
}

void TForm1::ProxyToolClick() {
    ShowMenu(QStringLiteral("Hide"));
    if (FormNetwork != nullptr) {
        FormNetwork->ShowBeside(this);
    }
}

void TForm1::EncartaButton10Click() {
    // Before login there is no session, so the window simply closes.
    if (NeedsLogin) {
        close();
        return;
    }
    // Stops any running submission and drops the session data before closing.
    CancelRun();
    Engines.clear();
    ButlerHints.clear();
    User = kestrix::User{};
    Client = kestrix::Client{};
    close();
}

void TForm1::minimize() {
    showMinimized();
}

void TForm1::LoginHelpClick() {
    // Shown as a notice, so the login screen stays usable.
    ShowButler(QStringLiteral(
                   "<p align=\"center\"><font face=\"Arial\" size=\"10\" color=\"#000080\"><b>How "
                   "do I login?</b><br><p align=\"left\">Click the Login-button. A new window will "
                   "open. Enter the email and password you used when you created your user.<br>If "
                   "you have forgotten your password, please enter the email-address you used and "
                   "click on '? Password' to let me send your password by email.<br>If you did "
                   "enter correct user and password, but the login failed, there might be a "
                   "server problem or a problem with your Internet connection. Please exit and "
                   "try again later."),
               0);
}

void TForm1::WebImage2Click() {
    OpenInBrowser(ServiceAddress(QStringLiteral("/zovlink5.html")));
}

void TForm1::Label9Click() {
    OpenInBrowser(ServiceAddress(QStringLiteral("/useragr.html")));
}

void TForm1::Action1Execute() {
    if (ButlerTest != nullptr) {
        ButlerTest->ShowCentred();
    }
}

void TForm1::AdvPanel1AnchorClick(const QString& anchor) {
    // The anchor text is the view key itself; any other key only closes the menus.
    ShowView(anchor);
}

// ---------------------------------------------------------------------------
// Butler figures

void TForm1::ButlerSemiAutoStarted() {
    Image2->show();
    Butlertext->show();
}

void TForm1::ButlerSemiAutoEnded() {
    // After a semi-automatic run the speech changes to Butlertext2's text, and Timer2 hides it 8 s
    // later.
    Butlertext->setText(Butlertext2->text());
    Timer2->start();
}

void TForm1::Butlerimage() {
    // A click on the figure shows the goodbye text, which contains "Ok", so the next Timer2 tick
    // also hides the figure.
    Timer2->start();
    Butlertext->show();
    Butlertext->setText(Butlertext4->text());
}

void TForm1::Timer2Timer() {
    // "Ok" appears only in the goodbye text copied from Butlertext4; other texts hide the speech
    // but keep the figure.
    if (Butlertext->text().contains(QLatin1String("Ok"))) {
        Image2->hide();
    }
    Butlertext->hide();
    // Stopping the timer makes each start a single 8-second delay.
    Timer2->stop();
}

void TForm1::Timer3Timer() {
    if (Butlerlinkstext->text().contains(QLatin1String("Have"))) {
        Image3->hide();
        Butlerlinkstext->hide();
        Timer3->stop();
        return;
    }
    Butlerlinkstext->setText(Butlerlinkstext1->text());
    // The goodbye stays for 7 s; the next tick finds "Have" and hides the figure.
    Timer3->setInterval(7000);
}

void TForm1::Timer1Timer() {
    // The gauge rises by one every 100 ms. At 10 the maximum grows to 40 and at 20 to 300, and the
    // label changes at 1, 10 and 20. Once the value reaches the maximum it stays there.
    const int p = CGauge2->value();
    if (p == 10) {
        CGauge2->setMaximum(40);
    } else if (p == 20) {
        CGauge2->setMaximum(300);
    }
    if (p == 1) {
        Label4->setText(QStringLiteral("Connecting"));
    } else if (p == 10) {
        Label4->setText(QStringLiteral("Verifying"));
    } else if (p == 20) {
        Label4->setText(QStringLiteral("Downloading"));
    }
    CGauge2->setValue(std::min(p + 1, CGauge2->maximum()));
}

// ---------------------------------------------------------------------------
// Moving and closing the borderless window

bool TForm1::BeginDrag(QMouseEvent* event) {
    // Returning false lets the title image close the tool windows instead of moving the window.
    if (event->button() != Qt::LeftButton || ToolWindowVisible()) {
        return false;
    }
    // The window system moves the window when it can; otherwise the manual drag below is used.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return true;
    }
    // The window system cannot move it for us (offscreen, some X servers):
    // follow the pointer ourselves.
    dragging_ = true;
    // Example: pointer at (500, 300) and window at (400, 280) give the offset (100, 20); the
    // pointer at (600, 350) then moves the window to (500, 330).
    dragOffset_ = event->globalPosition().toPoint() - pos();
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1) {
        // The cast is used only in the mouse cases below.
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() == Qt::LeftButton && !BeginDrag(mouse)) {
                    // With a tool window on show the title image is a button.
                    CloseAllForms();
                }
                // Every press on the title image is consumed, even with other buttons.
                return true;
            case QEvent::MouseMove:
                // Forwarded to this window's own handlers, so the manual drag also works from the
                // title image.
                mouseMoveEvent(mouse);
                return true;
            case QEvent::MouseButtonRelease:
                mouseReleaseEvent(mouse);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::mousePressEvent(QMouseEvent* event) {
    // Presses that reach the window's background start a drag; ClickPanel and ClickImage accept
    // theirs before it.
    BeginDrag(event);
    event->accept();
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    // Moves only during a manual drag and while the left button is held.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    dragging_ = false;
}

void TForm1::closeEvent(QCloseEvent* event) {
    closing_ = true;
    // The timers are stopped so that no figure or gauge update runs during shutdown.
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    if (bannerRequest_) {
        bannerRequest_->deleteLater();
    }
    // Any of these can still be null if CreateSecondaryWindows never ran.
    for (QWidget* w : std::initializer_list<QWidget*>{FormButler, ButlerTest, FormLogin}) {
        if (w != nullptr) {
            w->close();
        }
    }
    CloseAllForms();
    event->accept();
}

// ---------------------------------------------------------------------------
// Hooks of the windows still to come. The project data view's routines live
// in gui/store/ProjectData.cpp, the login's in gui/service/Login.cpp.

void TForm1::RefreshEngineGrid() {}

void TForm1::RebuildEngineGrid() {}

void TForm1::CloseReportWindow() {}

void TForm1::CancelRun() {}

void TForm1::StartManualLauncher() {}

void TForm1::ShowManualPage() {}

// Reports, Metatags, Get database, New version and Clean up close the open menu and do nothing
// else.
void TForm1::ReportsClick() {
    ShowMenu(QStringLiteral("Hide"));
}

void TForm1::MetatagsClick() {
    ShowMenu(QStringLiteral("Hide"));
}

void TForm1::ShowRankingWindow() {}

void TForm1::GetUpdate() {
    ShowMenu(QStringLiteral("Hide"));
}

void TForm1::EncartaButton29Click() {
    ShowMenu(QStringLiteral("Hide"));
}

void TForm1::CleanUp() {
    ShowMenu(QStringLiteral("Hide"));
}

}  // namespace kestrix::gui
