// The "Project Data" view: the URL controls, the URL list, the project name
// with its spinner and the project details panel, the transfers between
// them, the tables and the records, and the project and URL operations.

#include "core/store/ProjectStore.h"
#include "core/store/Records.h"
#include "core/store/SiteChecks.h"
#include "core/util/AppError.h"
#include "gui/shell/Butler.h"
#include "gui/shell/ErrorBox.h"
#include "gui/shell/Main.h"
#include "gui/store/SpinButton.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

namespace kestrix::gui {

namespace {

// The details button's two captions, trailing spaces included.
const QString kSaveCaption = QStringLiteral("Save             ");
const QString kRenameCaption = QStringLiteral("Rename          ");

// QString::fromStdString reads the bytes as UTF-8; the two S overloads below convert back with
// toStdString, also UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Long values show their beginning.
void SetEditText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

// The name control's look follows its read-only state.
void SetReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    // Qt does not re-run style sheet selectors when a property changes, so the style is dropped
    // and reapplied to make the #ClientCSVEdit[readOnly="true"] rule in kViewStyle follow the new
    // state.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

std::string S(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::string S(const QComboBox* box) {
    return box->currentText().toStdString();
}

// A Butler notice in the style of the project messages: bold title, line
// break, body.
QString ProjectMessage(const QString& title, const QString& body) {
    // Title and body go in as given, without HTML escaping, so callers pass markup-safe text;
    // FilesInTheWayMessage escapes its file names itself.
    return QString::fromLatin1(kButlerFrameOpen) + title + QStringLiteral("</b><br>") + body;
}

QString DuplicateNameMessage() {
    return ProjectMessage(QStringLiteral("Oops, duplicate names!"),
                          QStringLiteral("That project name already exists."));
}

QString MissingNameMessage() {
    return ProjectMessage(QStringLiteral("Oops, project name missing!"),
                          QStringLiteral("You must enter a project name."));
}

// The project name becomes part of two file names in the data folder.
QString UnusableNameMessage() {
    return ProjectMessage(QStringLiteral("Oops, unusable project name!"),
                          QStringLiteral("A project name cannot hold \"/\", \"\\\" or control "
                                         "characters, since it is part of the project's file "
                                         "names."));
}

QString FilesInTheWayMessage(const QStringList& files) {
    return ProjectMessage(
        QStringLiteral("Oops, that name is still in use!"),
        QStringLiteral("The data folder still holds files of a project of that name (") +
            files.join(QStringLiteral(", ")).toHtmlEscaped() +
            QStringLiteral("). Choose another name, or move those files away first."));
}

// Compares the "Client" column of rows 1 to RowCount exactly, case included, and stops at the
// first match. SavePosition and RestorePosition keep the current row, which callers use as the
// current project. Example: rows A, B, C and name "B" visit rows 1 and 2, return true and leave
// the current row where it was. The current project's own row is included, so its present name
// counts as a duplicate.
bool NameInProjectList(kestrix::TMlb2& clients, const std::string& name) {
    clients.SavePosition();
    bool found = false;
    for (long i = 1; i <= clients.RowCount() && !found; ++i) {
        clients.GoToRow(i);
        found = clients.Value("Client") == name;
    }
    clients.RestorePosition();
    return found;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const std::vector<std::string>& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The box is editable so a stored value missing from the list can still be shown and saved;
    // NoInsert keeps typed text out of the item list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : items) {
        box->addItem(Q(item));
    }
    // Shows the first item; with an empty list the box stays blank.
    box->setCurrentIndex(0);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* FieldLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // The object name is what the QLabel#FieldLabel rule in kViewStyle selects on.
    label->setObjectName(QStringLiteral("FieldLabel"));
    return label;
}

// Every selector is scoped by an object name set in this file, so the sheet only styles this
// view's widgets.
const char* const kViewStyle = R"(
#ProjectDataPanel QLineEdit, #ProjectDataPanel QComboBox { min-height: 20px; }
#ProjectDataPanel QLabel#FieldLabel { color: #12306a; }
#AdvPanel9 { background: #f7f8fb; border: 1px solid #8593ad; border-radius: 4px; }
#UrlGrid { background: white; gridline-color: #d5dbe6; }
#ClientCSVEdit[readOnly="true"] { background: #eef1f6; font-weight: bold; color: #12306a; }
)";

}  // namespace

// ---------------------------------------------------------------------------
// Building the view

void TForm1::BuildProjectDataView() {
    // Builds the two columns of the view inside ProjectDataHost and assigns all the widget members
    // the other routines in this file use, so it has to run before any of them.
    auto* panel = new QWidget(ProjectDataHost);
    panel->setObjectName(QStringLiteral("ProjectDataPanel"));
    panel->setStyleSheet(QString::fromLatin1(kViewStyle));
    ProjectDataLayout->addWidget(panel);
    auto* columns = new QHBoxLayout(panel);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);

    // Left: the URL controls and their buttons.
    auto* left = new QWidget(panel);
    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // Only the field columns 1 and 3 stretch; the label columns 0 and 2 keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    ProjectCSVEdit = MakeEdit(left, "ProjectCSVEdit");
    // Hidden, yet UserToForm and FormToUser still pass User.Project through it, so the field
    // survives a form round trip.
    ProjectCSVEdit->hide();
    URLCSVEdit = MakeEdit(left, "URLCSVEdit");
    EmailCSVEdit = MakeEdit(left, "EmailCSVEdit");
    JunkCSVEdit = MakeEdit(left, "JunkCSVEdit");
    TitleCSVEdit = MakeEdit(left, "TitleCSVEdit");
    DescriptionCSVEdit = MakeEdit(left, "DescriptionCSVEdit");
    KeywordsCSVEdit = MakeEdit(left, "KeywordsCSVEdit");
    CategoryCSVComboBox = MakeCombo(left, "CategoryCSVComboBox", kestrix::CategoryList());
    LanguageCSVComboBox = MakeCombo(left, "LanguageCSVComboBox", kestrix::LanguageList());
    TypeCSVComboBox = MakeCombo(left, "TypeCSVComboBox", kestrix::TypeList());
    // The country names come with the login (FillCountryList).
    CountryCSVComboBox = MakeCombo(left, "CountryCSVComboBox", {"United States"});
    FnameCSVEdit = MakeEdit(left, "FnameCSVEdit");
    LnameCSVEdit = MakeEdit(left, "LnameCSVEdit");
    CompanyCSVEdit = MakeEdit(left, "CompanyCSVEdit");
    PhoneCSVEdit = MakeEdit(left, "PhoneCSVEdit");
    AddressCSVEdit = MakeEdit(left, "AddressCSVEdit");
    CityCSVEdit = MakeEdit(left, "CityCSVEdit");
    StateCSVEdit = MakeEdit(left, "StateCSVEdit");
    ZipCSVEdit = MakeEdit(left, "ZipCSVEdit");
    URLCSVEdit->setPlaceholderText(QStringLiteral("www.example.com"));
    KeywordsCSVEdit->setPlaceholderText(QStringLiteral("separated, by, commas"));

    // Both lambdas capture `row` by reference; each call fills one grid row and moves it on.
    int row = 0;
    auto wide = [&](const QString& label, QWidget* field) {
        grid->addWidget(FieldLabel(left, label), row, 0);
        // One row tall and three columns wide, from column 1 through 3, so a wide field spans both
        // field columns and the second label column.
        grid->addWidget(field, row, 1, 1, 3);
        ++row;
    };
    auto pair = [&](const QString& l1, QWidget* f1, const QString& l2, QWidget* f2) {
        grid->addWidget(FieldLabel(left, l1), row, 0);
        grid->addWidget(f1, row, 1);
        // A null second field leaves the right half of the row empty, as for Zip.
        if (f2 != nullptr) {
            grid->addWidget(FieldLabel(left, l2), row, 2);
            grid->addWidget(f2, row, 3);
        }
        ++row;
    };
    wide(QStringLiteral("URL:"), URLCSVEdit);
    pair(QStringLiteral("Email:"), EmailCSVEdit, QStringLiteral("FFA Email:"), JunkCSVEdit);
    wide(QStringLiteral("Title:"), TitleCSVEdit);
    wide(QStringLiteral("Description:"), DescriptionCSVEdit);
    wide(QStringLiteral("Keywords:"), KeywordsCSVEdit);
    pair(QStringLiteral("Category:"), CategoryCSVComboBox, QStringLiteral("Language:"),
         LanguageCSVComboBox);
    pair(QStringLiteral("Type:"), TypeCSVComboBox, QStringLiteral("Country:"), CountryCSVComboBox);
    pair(QStringLiteral("First name:"), FnameCSVEdit, QStringLiteral("Last name:"), LnameCSVEdit);
    pair(QStringLiteral("Company:"), CompanyCSVEdit, QStringLiteral("Phone:"), PhoneCSVEdit);
    wide(QStringLiteral("Address:"), AddressCSVEdit);
    pair(QStringLiteral("City:"), CityCSVEdit, QStringLiteral("State:"), StateCSVEdit);
    pair(QStringLiteral("Zip:"), ZipCSVEdit, QString(), nullptr);

    auto* urlButtons = new QHBoxLayout();
    urlButtons->setSpacing(6);
    SaveUrl = MakeButton(left, "SaveUrl", QStringLiteral("Save"));
    SaveUrl->setToolTip(QStringLiteral("Confirm changes!"));
    EncartaButton19 = MakeButton(left, "EncartaButton19", QStringLiteral("Check data"));
    AskButlerData = MakeButton(left, "AskButlerData", QStringLiteral("Ask Butler"));
    urlButtons->addWidget(SaveUrl);
    urlButtons->addWidget(EncartaButton19);
    urlButtons->addStretch(1);
    urlButtons->addWidget(AskButlerData);
    // The button row spans all four columns below the last field; the stretch on the row after it
    // pushes everything to the top.
    grid->addLayout(urlButtons, row, 0, 1, 4);
    grid->setRowStretch(row + 1, 1);
    columns->addWidget(left, 1);

    // Right: the project, the URL list or the details panel, the URL buttons.
    auto* right = new QWidget(panel);
    right->setFixedWidth(236);
    auto* side = new QVBoxLayout(right);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(4);

    auto* projectRow = new QHBoxLayout();
    projectRow->setSpacing(3);
    projectRow->addWidget(FieldLabel(right, QStringLiteral("Project:")));
    ClientCSVEdit = MakeEdit(right, "ClientCSVEdit");
    // The name starts read-only; only CreateClient and RenameProject make it writable, and
    // EncartaButton18Click, RenameProjectDo and a successful add set it back.
    SetReadOnly(ClientCSVEdit, true);
    ClientCSVEdit->setToolTip(QStringLiteral("Name can only be edited when you add a new project"));
    projectRow->addWidget(ClientCSVEdit, 1);
    CSpinButton1 = new TCSpinButton(right);
    CSpinButton1->setObjectName(QStringLiteral("CSpinButton1"));
    CSpinButton1->setFixedSize(20, 26);
    projectRow->addWidget(CSpinButton1);
    side->addLayout(projectRow);

    // The table starts with one row; RefreshUrlList adds a hundred blank rows on its first fill
    // and more only when the URLs outnumber them.
    UrlGrid = new QTableWidget(1, 1, right);
    UrlGrid->setObjectName(QStringLiteral("UrlGrid"));
    UrlGrid->setHorizontalHeaderLabels({QStringLiteral("Project URL(s)")});
    UrlGrid->horizontalHeader()->setStretchLastSection(true);
    UrlGrid->verticalHeader()->setDefaultSectionSize(20);
    UrlGrid->verticalHeader()->setMinimumWidth(24);
    // The list cannot be edited; selecting a row only chooses which URL record the form shows.
    UrlGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UrlGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    UrlGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    side->addWidget(UrlGrid, 1);

    // The details panel shares the list's place in the column; ShowDetailsPanel shows exactly one
    // of the two.
    AdvPanel9 = new QFrame(right);
    AdvPanel9->setObjectName(QStringLiteral("AdvPanel9"));
    auto* details = new QFormLayout(AdvPanel9);
    details->setContentsMargins(6, 6, 6, 6);
    details->setVerticalSpacing(3);
    details->setHorizontalSpacing(4);
    CAddressCSVEdit = MakeEdit(AdvPanel9, "CAddressCSVEdit");
    CCityCSVEdit = MakeEdit(AdvPanel9, "CCityCSVEdit");
    CCountryCSVEdit = MakeEdit(AdvPanel9, "CCountryCSVEdit");
    CZipCSVEdit = MakeEdit(AdvPanel9, "CZipCSVEdit");
    CFnameCSVEdit = MakeEdit(AdvPanel9, "CFnameCSVEdit");
    CLnameCSVEdit = MakeEdit(AdvPanel9, "CLnameCSVEdit");
    CPhoneCSVEdit = MakeEdit(AdvPanel9, "CPhoneCSVEdit");
    CEmailCSVEdit = MakeEdit(AdvPanel9, "CEmailCSVEdit");
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Address:")), CAddressCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("City:")), CCityCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Country:")), CCountryCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Zip:")), CZipCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("First name:")), CFnameCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Last name:")), CLnameCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Phone:")), CPhoneCSVEdit);
    details->addRow(FieldLabel(AdvPanel9, QStringLiteral("Email:")), CEmailCSVEdit);
    auto* detailButtons = new QHBoxLayout();
    EncartaButton20 = MakeButton(AdvPanel9, "EncartaButton20", kSaveCaption);
    // The Save/Rename button stays hidden until EditClient, RenameProject or CreateClient shows
    // it.
    EncartaButton20->hide();
    EncartaButton18 = MakeButton(AdvPanel9, "EncartaButton18", QStringLiteral("Hide details"));
    detailButtons->addWidget(EncartaButton20);
    detailButtons->addStretch(1);
    detailButtons->addWidget(EncartaButton18);
    details->addRow(detailButtons);
    AdvPanel9->hide();
    side->addWidget(AdvPanel9, 1);

    auto* listButtons = new QGridLayout();
    listButtons->setSpacing(4);
    NewEncartaButton = MakeButton(right, "NewEncartaButton", QStringLiteral("New URL"));
    DeleteEncartaButton = MakeButton(right, "DeleteEncartaButton", QStringLiteral("Delete URL"));
    ViewDetailsButton = MakeButton(right, "ViewDetailsButton", QStringLiteral("View details"));
    listButtons->addWidget(NewEncartaButton, 0, 0);
    listButtons->addWidget(DeleteEncartaButton, 0, 1);
    listButtons->addWidget(ViewDetailsButton, 1, 0, 1, 2);
    side->addLayout(listButtons);
    columns->addWidget(right);

    connect(SaveUrl, &QPushButton::clicked, this, &TForm1::SaveUrlClick);
    // The "Check data" button runs EncartaButton17Click.
    connect(EncartaButton19, &QPushButton::clicked, this, &TForm1::EncartaButton17Click);
    connect(AskButlerData, &QPushButton::clicked, this, [this] { ShowButlerHint(21, 0); });
    connect(DeleteEncartaButton, &QPushButton::clicked, this, &TForm1::DeleteEncartaButtonClick);
    connect(NewEncartaButton, &QPushButton::clicked, this, &TForm1::NewEncartaButtonClick);
    connect(ViewDetailsButton, &QPushButton::clicked, this, &TForm1::ClientView);
    connect(EncartaButton18, &QPushButton::clicked, this, &TForm1::EncartaButton18Click);
    connect(EncartaButton20, &QPushButton::clicked, this, &TForm1::EncartaButton20Click);
    connect(CSpinButton1, &TCSpinButton::UpClick, this, &TForm1::CSpinButton1UpClick);
    connect(CSpinButton1, &TCSpinButton::DownClick, this, &TForm1::CSpinButton1DownClick);
    // Clicks and changes of current cell both load the URL; routines that move the current cell
    // themselves wrap the move in a QSignalBlocker to avoid a second load.
    connect(UrlGrid, &QTableWidget::cellClicked, this, &TForm1::UrlGridSelectCell);
    connect(UrlGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) {
                // A row of -1 arrives when the table loses its current cell and is ignored.
                if (row >= 0) {
                    UrlGridSelectCell(row, column);
                }
            });
}

void TForm1::ShowDetailsPanel(bool show) {
    AdvPanel9->setVisible(show);
    UrlGrid->setVisible(!show);
}

// ---------------------------------------------------------------------------
// URL record transfers

void TForm1::RowToForm() {
    // Shows the URL table's current row without changing User: the row is read into a local copy,
    // swapped into User just long enough for UserToForm to display it, and the old User is put
    // back.
    kestrix::User row;
    kestrix::RowToUser(Store.UrlTable, row);
    const kestrix::User saved = User;
    User = row;
    UserToForm();
    User = saved;
}

void TForm1::FormToRow() {
    // The mirror of RowToForm: the controls go through User into the current row, and User then
    // gets its earlier value back.
    const kestrix::User saved = User;
    FormToUser();
    kestrix::UserToRow(User, Store.UrlTable);
    User = saved;
}

void TForm1::RowToUser() {
    kestrix::RowToUser(Store.UrlTable, User);
}

void TForm1::UserToRow() {
    kestrix::UserToRow(User, Store.UrlTable);
}

void TForm1::UserToForm() {
    SetEditText(ProjectCSVEdit, Q(User.Project));
    SetEditText(URLCSVEdit, Q(User.URL));
    SetEditText(EmailCSVEdit, Q(User.Email));
    SetEditText(JunkCSVEdit, Q(User.Junk));
    // On an editable box setCurrentText sets the edit text even when the value is not in the list.
    TypeCSVComboBox->setCurrentText(Q(User.Type));
    SetEditText(FnameCSVEdit, Q(User.Fname));
    SetEditText(LnameCSVEdit, Q(User.Lname));
    SetEditText(DescriptionCSVEdit, Q(User.Description));
    SetEditText(KeywordsCSVEdit, Q(User.Keywords));
    SetEditText(TitleCSVEdit, Q(User.Title));
    SetEditText(CompanyCSVEdit, Q(User.Company));
    SetEditText(PhoneCSVEdit, Q(User.Phone));
    SetEditText(AddressCSVEdit, Q(User.Address));
    SetEditText(CityCSVEdit, Q(User.City));
    SetEditText(StateCSVEdit, Q(User.State));
    SetEditText(ZipCSVEdit, Q(User.Zip));
    // The record stores a country code while the box shows names; FormToUser converts back with
    // CountryNameToCode.
    CountryCSVComboBox->setCurrentText(Q(kestrix::CountryCodeToName(User.Country)));
    CategoryCSVComboBox->setCurrentText(Q(User.Category));
    LanguageCSVComboBox->setCurrentText(Q(User.Language));
}

void TForm1::FormToUser() {
    User.Project = S(ProjectCSVEdit);
    User.URL = S(URLCSVEdit);
    User.Email = S(EmailCSVEdit);
    User.Junk = S(JunkCSVEdit);
    User.Type = S(TypeCSVComboBox);
    User.Fname = S(FnameCSVEdit);
    User.Lname = S(LnameCSVEdit);
    User.Description = S(DescriptionCSVEdit);
    User.Keywords = S(KeywordsCSVEdit);
    User.Title = S(TitleCSVEdit);
    User.Company = S(CompanyCSVEdit);
    User.Phone = S(PhoneCSVEdit);
    User.Address = S(AddressCSVEdit);
    User.City = S(CityCSVEdit);
    User.State = S(StateCSVEdit);
    User.Zip = S(ZipCSVEdit);
    User.Country = kestrix::CountryNameToCode(S(CountryCSVComboBox));
    User.Category = S(CategoryCSVComboBox);
    User.Language = S(LanguageCSVComboBox);
}

// The qualified calls keep the steps of these routines whatever a subclass
// does with the hooks.
void TForm1::LoadCurrentUrl() {
    TForm1::RowToForm();
    // Copying the controls back into User leaves User equal to the current row as shown, including
    // the country conversion.
    FormToUser();
    // The list marks the URL on show.
    const long current = Store.UrlTable.CurrentRow();
    // Without the blocker, setCurrentCell would re-enter UrlGridSelectCell and load the URL a
    // second time.
    const QSignalBlocker quiet(UrlGrid);
    // Table rows count from 1, grid rows from 0; current row 3 marks grid row 2. An empty table
    // reports a row outside this range, and the selection is cleared.
    if (current >= 1 && current <= UrlGrid->rowCount()) {
        UrlGrid->setCurrentCell(static_cast<int>(current - 1), 0);
    } else {
        UrlGrid->clearSelection();
    }
}

// Appends a row, makes it current and writes `record` into it, then shows `record` in the controls
// while User keeps its value. The file is not written here.
void TForm1::AppendUser(const kestrix::User& record) {
    kestrix::TMlb2& urls = Store.UrlTable;
    urls.AddRow();
    urls.GoToRow(urls.RowCount());
    kestrix::UserToRow(record, urls);
    const kestrix::User saved = User;
    User = record;
    UserToForm();
    User = saved;
}

void TForm1::SaveCurrentUrl() {
    FormToRow();
    // Writing the file moves the current row, as the note in ClientFormToRow says; saving and
    // restoring the position keeps the same URL current.
    Store.UrlTable.SavePosition();
    SaveTable(Store.UrlTable, Store.DataFilePath);
    Store.UrlTable.RestorePosition();
}

// ---------------------------------------------------------------------------
// Project record transfers

void TForm1::ClientRowToForm() {
    // Fills the name and detail controls from the current project row; the Client member is not
    // touched.
    kestrix::Client row;
    kestrix::ClientRowToRecord(Store.ClientTable, row);
    SetEditText(ClientCSVEdit, Q(row.Client));
    SetEditText(CAddressCSVEdit, Q(row.Address));
    SetEditText(CCityCSVEdit, Q(row.City));
    SetEditText(CCountryCSVEdit, Q(row.Country));
    SetEditText(CZipCSVEdit, Q(row.Zip));
    SetEditText(CFnameCSVEdit, Q(row.Fname));
    SetEditText(CLnameCSVEdit, Q(row.Lname));
    SetEditText(CPhoneCSVEdit, Q(row.Phone));
    SetEditText(CEmailCSVEdit, Q(row.Email));
}

void TForm1::ClientFormToRecord() {
    Client.Client = S(ClientCSVEdit);
    Client.Address = S(CAddressCSVEdit);
    Client.City = S(CCityCSVEdit);
    Client.Country = S(CCountryCSVEdit);
    Client.Zip = S(CZipCSVEdit);
    Client.Fname = S(CFnameCSVEdit);
    Client.Lname = S(CLnameCSVEdit);
    Client.Phone = S(CPhoneCSVEdit);
    Client.Email = S(CEmailCSVEdit);
}

void TForm1::ClientFormToRow() {
    const kestrix::Client saved = Client;
    // The controls go through Client into the current row and Client then gets its value back, so
    // callers that need Client updated call ClientFormToRecord themselves first.
    ClientFormToRecord();
    kestrix::ClientRecordToRow(Client, Store.ClientTable);
    Client = saved;
    // Writing the file makes its last row current; the project stays.
    Store.ClientTable.SavePosition();
    SaveTable(Store.ClientTable, Store.ClientFilePath);
    Store.ClientTable.RestorePosition();
}

void TForm1::LoadCurrentClient() {
    TForm1::ClientRowToForm();
    // Copying the controls back makes Client.Client name the project now current, which
    // OpenCurrentProjectFiles uses to choose the files.
    ClientFormToRecord();
}

void TForm1::FillCountryList() {
    // clear() would empty the edit text, so the country on show is kept and set again once the
    // list is rebuilt.
    const QString shown = CountryCSVComboBox->currentText();
    CountryCSVComboBox->clear();
    for (const kestrix::Country& c : kestrix::CountryTable()) {
        CountryCSVComboBox->addItem(
            QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size())));
    }
    CountryCSVComboBox->setCurrentText(shown);
}

// Opens the data and log files of the project named by Client.Client. An AppError goes to an error
// box and yields false, and callers then skip loading URLs from the table.
bool TForm1::OpenCurrentProjectFiles() {
    try {
        Store.OpenProjectFiles(Client.Client);
    } catch (const kestrix::AppError& error) {
        ShowErrorBox(QString::fromStdString(error.what()));
        return false;
    }
    ReportSaveFailure();
    return true;
}

// ---------------------------------------------------------------------------
// The URL list

void TForm1::RefreshUrlList() {
    AdvPanel9->hide();
    UrlGrid->show();
    // Only the first fill adds the hundred blank rows, so the list looks full from the start; for
    // example three URLs then give a grid of 101 rows with rows 0 to 2 filled.
    if (UrlListFirstFill) {
        UrlListFirstFill = false;
        UrlGrid->setRowCount(UrlGrid->rowCount() + 100);
    }
    const QSignalBlocker quiet(UrlGrid);
    // The grid never shrinks, so every cell is blanked first; rows left over from a longer list of
    // another project then show empty.
    for (int r = 0; r < UrlGrid->rowCount(); ++r) {
        if (QTableWidgetItem* item = UrlGrid->item(r, 0)) {
            item->setText(QString());
        }
    }
    kestrix::TMlb2& urls = Store.UrlTable;
    urls.SavePosition();
    for (long i = 1; i <= urls.RowCount(); ++i) {
        urls.GoToRow(i);
        if (i > UrlGrid->rowCount()) {
            UrlGrid->setRowCount(static_cast<int>(i));
        }
        // Each pass overwrites User, and RestorePosition below restores only the table's row, so
        // User ends holding the last URL's fields.
        RowToUser();
        const int r = static_cast<int>(i - 1);
        if (QTableWidgetItem* item = UrlGrid->item(r, 0)) {
            item->setText(Q(User.URL));
        } else {
            UrlGrid->setItem(r, 0, new QTableWidgetItem(Q(User.URL)));
        }
    }
    urls.RestorePosition();
}

void TForm1::UrlGridSelectCell(int row, int column) {
    Q_UNUSED(column);
    // A row past the last URL leaves the current row as it was.
    Store.UrlTable.GoToRow(row + 1);
    LoadCurrentUrl();
}

void TForm1::HideProjectDetails() {
    ShowDetailsPanel(false);
}

// ---------------------------------------------------------------------------
// Moving between projects

void TForm1::CSpinButton1UpClick() {
    ProjectSpin(true);
}

void TForm1::CSpinButton1DownClick() {
    ProjectSpin(false);
}

// Up moves to the row above, lower in number; down to the row below. Example: with three projects
// at row 2, up goes to row 1 and down to row 3; at row 1 up returns at once. Any spin ends an
// unfinished add.
void TForm1::ProjectSpin(bool up) {
    AddingProject = false;
    // This move is not blocked, so when it changes the current cell it loads URL row 1 of the
    // project still open.
    UrlGrid->setCurrentCell(0, 0);
    kestrix::TMlb2& clients = Store.ClientTable;
    if (clients.RowCount() == 0) {
        return;
    }
    const long current = clients.CurrentRow();
    if (up) {
        if (current <= 1) {
            return;
        }
        clients.GoToRow(current - 1);
    } else {
        if (current >= clients.RowCount()) {
            return;
        }
        clients.GoToRow(current + 1);
    }
    // Client is updated before the files are opened, since OpenCurrentProjectFiles opens the files
    // named by Client.Client.
    LoadCurrentClient();
    if (!OpenCurrentProjectFiles()) {
        return;
    }
    Store.UrlTable.GoToRow(1);
    RowToForm();
    LoadCurrentUrl();
    RefreshUrlList();
    ClientRowToForm();
    // The last move is blocked, as LoadCurrentUrl has already loaded row 1.
    const QSignalBlocker quiet(UrlGrid);
    UrlGrid->setCurrentCell(0, 0);
}

// ---------------------------------------------------------------------------
// Project operations

void TForm1::MviewProject() {
    ShowView(QStringLiteral("data"));
    EncartaButton20->hide();
    CSpinButton1->setEnabled(true);
    SetReadOnly(ClientCSVEdit, true);
}

// Sets EditingProject, which EncartaButton20Click checks to save the details instead of adding a
// project.
void TForm1::EditClient() {
    ShowView(QStringLiteral("data"));
    // The controls may still hold an abandoned new project; what is edited
    // is the current project.
    ClientRowToForm();
    ShowDetailsPanel(true);
    EditingProject = true;
    EncartaButton20->setText(kSaveCaption);
    EncartaButton20->show();
    SetReadOnly(ClientCSVEdit, true);
}

void TForm1::RenameProject() {
    ShowView(QStringLiteral("data"));
    ClientRowToForm();
    ShowDetailsPanel(true);
    EncartaButton20->setText(kRenameCaption);
    EncartaButton20->show();
    // The name becomes writable so the new name can be typed; RenameProjectDo reads it from this
    // control.
    SetReadOnly(ClientCSVEdit, false);
    AddingProject = false;
    RenamingProject = true;
}

void TForm1::CreateClient() {
    ShowView(QStringLiteral("data"));
    // The spinner is disabled while a new project is pending, so the current project row cannot
    // change under it; EncartaButton20Click enables it again.
    CSpinButton1->setEnabled(false);
    EncartaButton20->setText(kSaveCaption);
    for (QLineEdit* edit :
         {ClientCSVEdit, CAddressCSVEdit, CCityCSVEdit, CCountryCSVEdit, CZipCSVEdit, CFnameCSVEdit,
          CLnameCSVEdit, CPhoneCSVEdit, CEmailCSVEdit}) {
        edit->clear();
    }
    ShowDetailsPanel(true);
    EncartaButton20->show();
    SetReadOnly(ClientCSVEdit, false);
    ClientCSVEdit->setFocus();
    AddingProject = true;
}

// Shows the details with the Save button hidden, so changes made here are not saved from this
// panel.
void TForm1::ClientView() {
    ShowDetailsPanel(true);
    EncartaButton20->hide();
}

void TForm1::EncartaButton18Click() {
    ShowDetailsPanel(false);
    // Only an add or a rename can leave a different name in the control; plain viewing and editing
    // keep the current project's name.
    if (AddingProject || RenamingProject) {
        // The name control goes back to the current project's name.
        ClientRowToForm();
        SetReadOnly(ClientCSVEdit, true);
    }
    AddingProject = false;
    RenamingProject = false;
}

// The flags are checked in turn: rename, then edit, then add. The edit branch clears
// AddingProject, so after saving edits the add branch does not run as well.
void TForm1::EncartaButton20Click() {
    if (RenamingProject) {
        RenameProjectDo();
    }
    if (EditingProject) {
        AddingProject = false;
        SaveProjectEdits();
    }
    if (AddingProject) {
        kestrix::TMlb2& clients = Store.ClientTable;
        const std::string name = S(ClientCSVEdit);
        const bool duplicate = NameInProjectList(clients, name);
        // A lexicographic test: "" and " " count as missing, as does any name whose first
        // character sorts below a space, such as a tab; " a" sorts after " " and passes.
        const bool missing = name <= std::string(" ");
        const bool unusable = !kestrix::ProjectNameUsableInFileName(name);
        // Only one message shows, in the order missing, unusable, duplicate.
        if (missing) {
            ShowButler(MissingNameMessage(), 0);
        } else if (unusable) {
            ShowButler(UnusableNameMessage(), 0);
        } else if (duplicate) {
            ShowButler(DuplicateNameMessage(), 0);
        }
        if (!duplicate && !missing && !unusable) {
            // The new row is added at the end and made current before the controls are written
            // into it, so the file write lands in the new row.
            clients.AddRow();
            clients.GoToRow(clients.RowCount());
            // Copying the controls into Client makes Client.Client the new name, which
            // OpenCurrentProjectFiles then opens.
            ClientFormToRecord();
            ClientFormToRow();
            if (OpenCurrentProjectFiles()) {
                LoadCurrentUrl();
                Store.UrlTable.GoToRow(1);
                RefreshUrlList();
            }
            AddingProject = false;
            SetReadOnly(ClientCSVEdit, true);
        } else {
            AddingProject = false;
            clients.GoToRow(1);
            LoadCurrentClient();
            CSpinButton1->setEnabled(true);
            if (OpenCurrentProjectFiles()) {
                Store.UrlTable.GoToRow(1);
                RowToForm();
                LoadCurrentUrl();
                RefreshUrlList();
            }
            ShowDetailsPanel(false);
            ShowView(QStringLiteral("data"));
        }
    }
    CSpinButton1->setEnabled(true);
}

// ClientFormToRow already writes the client file, which is written once more here. From
// EncartaButton20Click AddingProject has been cleared first, so the view always returns to project
// row 1.
void TForm1::SaveProjectEdits() {
    kestrix::TMlb2& clients = Store.ClientTable;
    ClientFormToRow();
    clients.SavePosition();
    SaveTable(clients, Store.ClientFilePath);
    clients.RestorePosition();
    clients.GoToRow(AddingProject ? clients.RowCount() : 1);
    AddingProject = false;
    LoadCurrentClient();
    if (OpenCurrentProjectFiles()) {
        Store.UrlTable.GoToRow(1);
        RefreshUrlList();
    }
}

void TForm1::RenameProjectDo() {
    kestrix::TMlb2& clients = Store.ClientTable;
    clients.SavePosition();
    EncartaButton20->setText(kSaveCaption);
    const std::string newName = S(ClientCSVEdit);
    // The project's current name is in the list too, so a rename to the same name is refused as a
    // duplicate.
    const bool duplicate = NameInProjectList(clients, newName);
    clients.RestorePosition();

    // The new name must do as a file name, and no files of an earlier
    // project of that name may be adopted or overwritten.
    const kestrix::ProjectFiles from = Store.ProjectFilePaths(Client.Client);
    const kestrix::ProjectFiles to = Store.ProjectFilePaths(newName);
    QString refusal;
    if (duplicate) {
        refusal = DuplicateNameMessage();
    } else if (!kestrix::ProjectNameUsableInFileName(newName)) {
        refusal = UnusableNameMessage();
    } else {
        QStringList inTheWay;
        // Both target files are checked, so a project of the new name cannot pick up old files
        // left behind, for instance by DeleteProject.
        for (const std::string& path : {to.dataFile, to.logFile}) {
            if (QFile::exists(Q(path))) {
                inTheWay << QFileInfo(Q(path)).fileName();
            }
        }
        if (!inTheWay.isEmpty()) {
            refusal = FilesInTheWayMessage(inTheWay);
        }
    }

    bool moved = refusal.isEmpty();
    if (moved) {
        // Move both files; when one cannot be moved the other goes back and
        // the project keeps its name, so that no data are left behind.
        const QString oldData = Q(from.dataFile), newData = Q(to.dataFile);
        const QString oldLog = Q(from.logFile), newLog = Q(to.logFile);
        // A file that does not exist counts as moved. The log is tried only after the data file
        // has moved; if the log then fails, the data file is renamed back. Example: data renamed,
        // log rename fails, data back under its old name, error box, name unchanged.
        const bool dataMoved = !QFile::exists(oldData) || QFile::rename(oldData, newData);
        const bool logMoved =
            dataMoved && (!QFile::exists(oldLog) || QFile::rename(oldLog, newLog));
        if (!dataMoved || !logMoved) {
            if (dataMoved && QFile::exists(newData)) {
                QFile::rename(newData, oldData);
            }
            ShowErrorBox(QStringLiteral("The files of project ") + Q(Client.Client) +
                         QStringLiteral(" could not be renamed in ") + Q(Store.DataFolder()) +
                         QStringLiteral(". The project keeps its name."));
            moved = false;
        }
    } else {
        ShowButler(refusal, 0);
    }

    if (moved) {
        // The store's paths follow the files before the record is saved and the files are
        // reopened.
        Store.DataFilePath = to.dataFile;
        Store.LogFilePath = to.logFile;
        ClientFormToRecord();
        ClientFormToRow();
        RenamingProject = false;
        LoadCurrentClient();
        if (OpenCurrentProjectFiles()) {
            Store.UrlTable.GoToRow(1);
            RowToForm();
            LoadCurrentUrl();
            RefreshUrlList();
        }
        SetReadOnly(ClientCSVEdit, true);
    } else {
        // RenamingProject stays set: the user may try another name.
        clients.GoToRow(1);
        LoadCurrentClient();
        if (OpenCurrentProjectFiles()) {
            Store.UrlTable.GoToRow(1);
            RowToForm();
            LoadCurrentUrl();
            RefreshUrlList();
        }
    }
    CSpinButton1->setEnabled(true);
    ShowDetailsPanel(false);
    ShowView(QStringLiteral("data"));
}

void TForm1::DeleteProject() {
    ShowView(QStringLiteral("data"));
    ShowMenu(QStringLiteral("Hide"));
    kestrix::TMlb2& clients = Store.ClientTable;
    // An answer of 1 confirms the deletion; with only one project the row is never deleted. Either
    // way the view goes back to row 1 and reopens its files.
    if (ShowButlerHint(14, 1) == 1 && clients.RowCount() > 1) {
        // The project's files stay in the data folder.
        clients.DeleteRow();
        SaveTable(clients, Store.ClientFilePath);
        // Reloading the table from the file just written puts it in the state a fresh open would
        // give.
        clients.LoadFromFile(Store.ClientFilePath);
    }
    clients.GoToRow(1);
    LoadCurrentClient();
    if (OpenCurrentProjectFiles()) {
        Store.UrlTable.GoToRow(1);
        LoadCurrentUrl();
        RefreshUrlList();
    }
}

// ---------------------------------------------------------------------------
// URL operations

void TForm1::DeleteEncartaButtonClick() {
    kestrix::TMlb2& urls = Store.UrlTable;
    // The URL is escaped since the question is shown as rich text.
    const QString question = QString::fromLatin1(kButlerFrameOpen) +
                             QStringLiteral("Do you want to delete this URL?</b><br><br>") +
                             Q(urls.Value("URL")).toHtmlEscaped();
    if (ShowButler(question, 1) == 1) {
        // The URL's rows in the submission log stay.
        urls.DeleteRow();
        SaveTable(urls, Store.DataFilePath);
        urls.LoadFromFile(Store.DataFilePath);
        RefreshUrlList();
        urls.GoToRow(1);
    }
    // Runs whether or not the deletion was confirmed, so the controls match the current row
    // afterwards.
    LoadCurrentUrl();
}

void TForm1::SaveUrlClick() {
    SaveCurrentUrl();
    // The list shows the address as saved.
    const long current = Store.UrlTable.CurrentRow();
    // Only the saved row of the list is updated; the rest of the list is left as it is.
    if (current >= 1 && current <= UrlGrid->rowCount()) {
        const QString url = Q(Store.UrlTable.Value("URL"));
        const int r = static_cast<int>(current - 1);
        if (QTableWidgetItem* item = UrlGrid->item(r, 0)) {
            item->setText(url);
        } else {
            UrlGrid->setItem(r, 0, new QTableWidgetItem(url));
        }
    }
}

void TForm1::NewEncartaButtonClick() {
    // Until the New URL wizard takes this button over: a blank URL at the end
    // of the list, written at once, current and ready to be filled in.
    kestrix::TMlb2& urls = Store.UrlTable;
    AppendUser(kestrix::User{});
    SaveTable(urls, Store.DataFilePath);
    // RowCount after the append is the new URL's row; RefreshUrlList restores the position it
    // started with, and the new row is made current again explicitly.
    const long added = urls.RowCount();
    RefreshUrlList();
    urls.GoToRow(added);
    LoadCurrentUrl();
    const QSignalBlocker quiet(UrlGrid);
    UrlGrid->setCurrentCell(static_cast<int>(added - 1), 0);
    URLCSVEdit->setFocus();
}

void TForm1::EncartaButton17Click() {
    // Checks the values in the controls as typed, not the saved row; an empty result means nothing
    // was found, anything else is shown to the user as the Butler message.
    const std::string found =
        kestrix::CheckSiteData(S(URLCSVEdit), S(EmailCSVEdit), S(JunkCSVEdit), S(TitleCSVEdit),
                               S(DescriptionCSVEdit), S(KeywordsCSVEdit));
    if (found.empty()) {
        ShowButlerHint(16, 0);
    } else {
        ShowButler(Q(found), 0);
    }
}

}  // namespace kestrix::gui
