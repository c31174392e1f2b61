#pragma once
// The main window: menu bar, five views taking turns in one area, three
// drop-down menus, and the program's state for the whole run.

#include "core/engines/EngineDatabase.h"
#include "core/store/ProjectStore.h"
#include "core/store/Records.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace kestrix::net {
class HttpRequest;
}

namespace kestrix::gui {

class ReplyListModel;
class TButlerTest;
class TCSpinButton;
class TFormButler;
class TFormLogin;
class TFormNetwork;

// A panel whose background reports clicks (the views and the menus).
class ClickPanel : public QFrame {
    Q_OBJECT
public:
    explicit ClickPanel(QWidget* parent = nullptr) : QFrame(parent) {}
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A picture that reports clicks (the banner, the Butler figures).
class ClickImage : public QLabel {
    Q_OBJECT
public:
    explicit ClickImage(QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Creating the main window: version, flags, records, the server setting.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The secondary windows, made once in their documented order.
    void CreateSecondaryWindows();

    // ---- state owned for the whole run ----
    kestrix::ProjectStore Store;
    kestrix::User User;
    kestrix::Client Client;
    std::vector<kestrix::Engine> Engines;
    std::vector<std::string> ButlerHints;
    bool NeedsLogin = false;
    std::string DownloadUser;
    std::string DownloadPassword;
    std::string TemplateVersion;  // "versionmanual" of the last login
    const QString ProgramVersion = QStringLiteral("4.03");
    bool FirstShow = true;
    bool UrlListFirstFill = false;
    bool SemiAutoFirstOpening = true;
    // The three project edit modes.
    bool AddingProject = false;
    bool EditingProject = false;
    bool RenamingProject = false;
    // Set when start-up ended with an error (the data folder cannot be made).
    bool StartupFailed = false;

    bool FirstRun() const { return Store.FirstRun; }
    QString ServiceHost() const { return QString::fromStdString(Store.ServiceHost); }
    // "http://" + ServiceHost + path.
    QString ServiceAddress(const QString& path) const;

    // ---- secondary windows ----
    TFormLogin* FormLogin = nullptr;
    TFormNetwork* FormNetwork = nullptr;
    TFormButler* FormButler = nullptr;
    TButlerTest* ButlerTest = nullptr;
    // The tool windows still to come register here (batch, meta tags,
    // ranking, report): CloseAllForms closes them, and the window cannot be
    // dragged while one is visible. The proxy window is registered already.
    void RegisterToolWindow(QWidget* window);
    bool ToolWindowVisible() const;

    // ---- the reply list of the last service fetch ----
    const std::vector<std::string>& ReplyLines() const;
    void SetReplyLines(std::vector<std::string> lines);
    void ClearReplyLines();
    std::string ReplyValue(std::string_view name) const;

    // ---- navigation ----
    void ShowView(const QString& key);
    void ShowMenu(const QString& key);
    void CloseAllForms();
    void Hidemenus();
    // The key of the view on show ("first" until another is shown).
    QString CurrentView() const;

    // ---- messages ----
    int ShowButler(const QString& html, int mode);
    int ShowButlerHint(int index, int mode);
    // Rebuilds ButlerHints from a lookup of the login reply's values; a bad
    // count or index is shown in the error box (the hints placed before it
    // stay usable).
    bool FillButlerHints(const std::function<std::string(const std::string&)>& lookup);

    // Saves a table through the store; a failure is shown in the error box
    // so that the user knows the change lives in memory only.
    bool SaveTable(kestrix::TMlb2& table, const std::string& path);

    // ---- settings ----
    void LoadSettings();

    // ---- the project data view (gui/store/ProjectData.cpp) ----
    // URL record transfers between the current URL table row, the User record
    // and the URL controls; the country control shows names, rows hold codes.
    void FormToRow();
    void RowToUser();
    void UserToRow();
    void UserToForm();
    void FormToUser();
    // A new last URL table row holding `record`, made current and shown; the
    // caller saves the file.
    void AppendUser(const kestrix::User& record);
    // The URL controls into the current row, then the URL file is written.
    void SaveCurrentUrl();
    void ClientFormToRecord();
    // The project controls into the current project list row, then
    // "client.csv" is written; the current row stays current.
    void ClientFormToRow();
    // Grid rows count from 0 here; URL table rows from 1.
    void UrlGridSelectCell(int row, int column);
    // The project spinner: up goes to the previous project, down to the next.
    void CSpinButton1UpClick();
    void CSpinButton1DownClick();
    // Project operations.
    void EncartaButton20Click();  // details "Save" / "Rename"
    void SaveProjectEdits();
    void RenameProjectDo();
    void DeleteEncartaButtonClick();  // "Delete URL"
    void SaveUrlClick();
    virtual void NewEncartaButtonClick();  // "New URL": the wizard's place
    void ClientView();                     // "View details"
    void EncartaButton18Click();           // "Hide details"
    void EncartaButton17Click();           // "Check data"
    // OpenProjectFiles for the current Client record; a data folder that
    // cannot be made is shown in the error box and answers false.
    bool OpenCurrentProjectFiles();

    // ---- hooks for the project data view and the windows still to come ----
    // They run at the documented moments.
    virtual void RowToForm();
    virtual void LoadCurrentUrl();
    virtual void RefreshUrlList();
    virtual void ClientRowToForm();
    virtual void LoadCurrentClient();
    virtual void FillCountryList();
    virtual void RefreshEngineGrid();
    virtual void RebuildEngineGrid();
    virtual void HideProjectDetails();   // ShowMenu step 1: AdvPanel9 away, UrlGrid shown
    virtual void CloseReportWindow();    // ShowMenu step 2
    virtual void CancelRun();            // Exit after a login
    virtual void StartManualLauncher();  // the Semi Auto view's first opening
    virtual void ShowManualPage();       // the Semi Auto view afterwards
    // Menu commands served by other parts of the program.
    virtual void ClickLogin();
    virtual void ForgotPasswordFromButler();
    virtual void MviewProject();
    virtual void EditClient();
    virtual void RenameProject();
    virtual void CreateClient();
    virtual void DeleteProject();
    virtual void ReportsClick();
    virtual void MetatagsClick();
    virtual void ShowRankingWindow();
    virtual void GetUpdate();
    virtual void EncartaButton29Click();  // "New version"
    virtual void CleanUp();

    // ---- handlers of this window ----
    void ViewProject();
    void ViewSubmit();
    void ViewTools();
    void SupportClick();
    void HelpfilesClick();
    void ViewAbout();
    void EncartaButton45Click();  // "Auto"
    void EncartaButton4Click();   // "Semi Auto"
    void EncartaButton5Click();   // "Manual"
    void RankingClick();
    void ProxyToolClick();
    void EncartaButton10Click();  // "Exit" and the close button
    void minimize();
    void LoginHelpClick();
    void WebImage2Click();
    void Label9Click();
    void Action1Execute();
    void AdvPanel1AnchorClick(const QString& anchor);
    // Butler figures of the Semi Auto and Manual views.
    void ButlerSemiAutoStarted();
    void ButlerSemiAutoEnded();
    void Butlerimage();
    void Timer2Timer();
    void Timer3Timer();
    void Timer1Timer();

    // The help page beside the program.
    static QString HelpFileName();

    // ---- controls ----
    QLabel* Image1 = nullptr;
    QPushButton* ImageButton1 = nullptr;  // close
    QPushButton* ImageButton2 = nullptr;  // minimise
    ClickPanel* AdvPanel5 = nullptr;      // menu bar
    ClickPanel* AdvPanel1 = nullptr;      // "data"
    ClickPanel* AdvPanel2 = nullptr;      // "auto"
    ClickPanel* AdvPanel3 = nullptr;      // "manual"
    ClickPanel* AdvPanel4 = nullptr;      // "links"
    ClickPanel* AdvPanel7 = nullptr;      // "first"
    ClickPanel* MenuProject = nullptr;
    ClickPanel* MenuSubmit = nullptr;
    ClickPanel* MenuTools = nullptr;
    QWidget* ProjectDataHost = nullptr;  // the project data view's contents go here
    QVBoxLayout* ProjectDataLayout = nullptr;
    QWidget* AutoHost = nullptr;    // the engine grid's place
    QWidget* ManualHost = nullptr;  // the Semi Auto browser's place
    QWidget* LinksHost = nullptr;   // the Manual browser's place
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Pleaselogin = nullptr;
    QLabel* LoginLabel = nullptr;
    QPushButton* LoginButton = nullptr;
    QPushButton* LoginHelp = nullptr;
    QLabel* Newsbar = nullptr;
    ClickImage* WebImage1 = nullptr;
    QLabel* Label9 = nullptr;  // "Useragreements"
    QProgressBar* CGauge2 = nullptr;
    QWidget* CounterPanel = nullptr;
    QListView* TMPListBox = nullptr;
    ClickImage* Image2 = nullptr;
    QLabel* Butlertext = nullptr;
    QLabel* Butlertext2 = nullptr;
    QLabel* Butlertext4 = nullptr;
    QPushButton* AskButlerManual = nullptr;  // on the Semi Auto view
    ClickImage* Image3 = nullptr;
    QLabel* Butlerlinkstext = nullptr;
    QLabel* Butlerlinkstext1 = nullptr;
    QPushButton* AskButlerLinks = nullptr;  // on the Manual view
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QAction* Action1 = nullptr;
    // Menu bar buttons and menu entries, by caption.
    QPushButton* ProjectsButton = nullptr;
    QPushButton* SubmitButton = nullptr;
    QPushButton* ReportsButton = nullptr;
    QPushButton* ToolsButton = nullptr;
    QPushButton* SupportButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* AboutButton = nullptr;

    // The project data view.
    QLineEdit* ProjectCSVEdit = nullptr;  // hidden
    QLineEdit* URLCSVEdit = nullptr;
    QLineEdit* EmailCSVEdit = nullptr;
    QLineEdit* JunkCSVEdit = nullptr;  // "FFA Email:"
    QComboBox* TypeCSVComboBox = nullptr;
    QLineEdit* FnameCSVEdit = nullptr;
    QLineEdit* LnameCSVEdit = nullptr;
    QLineEdit* DescriptionCSVEdit = nullptr;
    QLineEdit* KeywordsCSVEdit = nullptr;
    QLineEdit* TitleCSVEdit = nullptr;
    QLineEdit* CompanyCSVEdit = nullptr;
    QLineEdit* PhoneCSVEdit = nullptr;
    QLineEdit* AddressCSVEdit = nullptr;
    QLineEdit* CityCSVEdit = nullptr;
    QLineEdit* StateCSVEdit = nullptr;
    QLineEdit* ZipCSVEdit = nullptr;
    QComboBox* CountryCSVComboBox = nullptr;
    QComboBox* CategoryCSVComboBox = nullptr;
    QComboBox* LanguageCSVComboBox = nullptr;
    QLineEdit* ClientCSVEdit = nullptr;
    TCSpinButton* CSpinButton1 = nullptr;
    QFrame* AdvPanel9 = nullptr;  // project details
    QLineEdit* CAddressCSVEdit = nullptr;
    QLineEdit* CCityCSVEdit = nullptr;
    QLineEdit* CCountryCSVEdit = nullptr;
    QLineEdit* CZipCSVEdit = nullptr;
    QLineEdit* CFnameCSVEdit = nullptr;
    QLineEdit* CLnameCSVEdit = nullptr;
    QLineEdit* CPhoneCSVEdit = nullptr;
    QLineEdit* CEmailCSVEdit = nullptr;
    QPushButton* EncartaButton20 = nullptr;  // details "Save" / "Rename"
    QPushButton* EncartaButton18 = nullptr;  // "Hide details"
    QPushButton* ViewDetailsButton = nullptr;
    QTableWidget* UrlGrid = nullptr;
    QPushButton* SaveUrl = nullptr;
    QPushButton* EncartaButton19 = nullptr;  // "Check data"
    QPushButton* DeleteEncartaButton = nullptr;
    QPushButton* NewEncartaButton = nullptr;
    QPushButton* AskButlerData = nullptr;

signals:
    // The first show finished its steps (also when start-up failed).
    void StartupFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTitle();
    void BuildMenuBar();
    void BuildMenus();
    void BuildViews();
    void BuildWelcomeView();
    void BuildButlerFigures();
    void BuildProjectDataView();
    // The details panel in the URL list's place, or the list back.
    void ShowDetailsPanel(bool show);
    void ProjectSpin(bool up);
    bool FirstShowSteps();
    void LoadBanner();
    void ReportSaveFailure();
    bool BeginDrag(QMouseEvent* event);
    QPushButton* MenuBarButton(const QString& caption, int x, int width);
    QPushButton* MenuEntry(ClickPanel* menu, const QString& name, const QString& caption,
                           const QString& hint);
    void SetView(ClickPanel* view);

    ReplyListModel* replyModel_ = nullptr;
    std::vector<QPointer<QWidget>> toolWindows_;
    QPointer<net::HttpRequest> bannerRequest_;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool closing_ = false;
};

// The main window of this run, or nullptr.
TForm1* MainForm();

}  // namespace kestrix::gui
