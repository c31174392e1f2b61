// The "Project Data" view: URL records, the URL list, the project spinner,
// "Check data" and the project and URL operations, checked in the CSV files.

#include "GuiTestSupport.h"

#include "core/store/Mlb2.h"
#include "core/store/Records.h"
#include "gui/shell/Butler.h"
#include "gui/store/SpinButton.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

using namespace kestrix;
using namespace kestrix::test;
using gui::TForm1;

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> Column(const QString& path, const std::string& field) {
    // LoadTable reads the CSV file; rows are counted from 1, so the loop ends at RowCount
    // inclusive. A table with no rows gives an empty vector.
    TMlb2 table = LoadTable(path);
    std::vector<std::string> values;
    for (long i = 1; i <= table.RowCount(); ++i) {
        table.GoToRow(i);
        values.push_back(table.Value(field));
    }
    return values;
}

// Three projects: Alpha with two URLs and a log row, Beta with one URL,
// Gamma with none.
void WriteProjects(const ProgramHome& home) {
    // Only Alpha gets a City, so the rename test can check the client row keeps its other fields.
    WriteTable(home.FilePath("data/client.csv"), ClientTableFields(),
               {{{"Client", "Alpha"}, {"Phone", "111"}, {"City", "Oslo"}},
                {{"Client", "Beta"}, {"Phone", "222"}},
                {{"Client", "Gamma"}, {"Phone", "333"}}});
    WriteTable(home.FilePath("data/Alphadata.csv"), UrlTableFields(),
               {{{"URL", "www.alpha-one.test"}, {"Title", "One"}, {"Country", "GB"}},
                {{"URL", "www.alpha-two.test"}, {"Title", "Two"}, {"Country", "US"}}});
    // The single log row lets the rename and delete tests see whether a log file moves or keeps
    // its rows.
    WriteTable(home.FilePath("data/Alphalog.csv"), LogTableFields(),
               {{{"URL", "www.alpha-one.test"}, {"Engine", "Demo"}, {"Status", "Success"}}});
    // Gamma gets no data file; moving to it in the spinner test shows the file being created.
    WriteTable(home.FilePath("data/Betadata.csv"), UrlTableFields(),
               {{{"URL", "www.beta.test"}, {"Email", "b@beta.test"}, {"Phone", "9"}}});
}

// A main window on the folder, already past the login.
std::unique_ptr<TForm1> Start() {
    auto form = StartMainWindow();
    // Clearing NeedsLogin and showing the data view skip the login, so the country list stays at
    // its single pre-login entry until FillCountryList runs.
    form->NeedsLogin = false;
    form->ShowView(QStringLiteral("data"));
    return form;
}

// The Butler texts shown while the object lives.
struct ButlerLog {
    // Only texts shown after this object is built are recorded; earlier ones, such as those at
    // Start, are not counted.
    explicit ButlerLog(TForm1& form) : spy(form.FormButler, &gui::TFormButler::Shown) {}
    QStringList Texts() const {
        QStringList texts;
        for (const auto& args : spy)
            texts << args.at(0).toString();
        return texts;
    }
    QSignalSpy spy;
};

QString GridText(const TForm1& form, int row) {
    // A grid row with no item gives an empty string, so tests can compare rows past the last URL
    // without a null check.
    const QTableWidgetItem* item = form.UrlGrid->item(row, 0);
    return item != nullptr ? item->text() : QString();
}

}  // namespace

class ProjectDataTest : public QObject {
    Q_OBJECT
private slots:
    // Before each test every Butler question gets answer 1, the "yes" of these tests, so no
    // question waits for a person; cleanup clears it with nullopt.
    void init() { gui::TFormButler::SetAutoAnswer(1); }
    void cleanup() { gui::TFormButler::SetAutoAnswer(std::nullopt); }

    void controlsExistUnderTheirNames();
    void urlRecordsBetweenFileAndControls();
    void spinnerMovesBetweenProjects();
    void addNewProject_data();
    void addNewProject();
    void renameMovesFilesAndKeepsData();
    void renameRefusals_data();
    void renameRefusals();
    void editSavesAndMakesFirstProjectCurrent();
    void deleteProjectKeepsFiles();
    void deleteUrl_data();
    void deleteUrl();
    void newUrlAddsABlankRowToFillIn();
    void checkDataAllEmpty();
    void checkDataBoundaries_data();
    void checkDataBoundaries();
};

// Each control is looked up by its object name, so a renamed widget fails this test even if its
// member still exists.
void ProjectDataTest::controlsExistUnderTheirNames() {
    ProgramHome home;
    auto form = Start();
    // Every name in this list must match a child widget's objectName exactly; a missing one fails
    // with the name as message.
    for (const char* name : {"ProjectCSVEdit",
                             "URLCSVEdit",
                             "EmailCSVEdit",
                             "JunkCSVEdit",
                             "TypeCSVComboBox",
                             "FnameCSVEdit",
                             "LnameCSVEdit",
                             "DescriptionCSVEdit",
                             "KeywordsCSVEdit",
                             "TitleCSVEdit",
                             "CompanyCSVEdit",
                             "PhoneCSVEdit",
                             "AddressCSVEdit",
                             "CityCSVEdit",
                             "StateCSVEdit",
                             "ZipCSVEdit",
                             "CountryCSVComboBox",
                             "CategoryCSVComboBox",
                             "LanguageCSVComboBox",
                             "ClientCSVEdit",
                             "CSpinButton1",
                             "AdvPanel9",
                             "CAddressCSVEdit",
                             "CCityCSVEdit",
                             "CCountryCSVEdit",
                             "CZipCSVEdit",
                             "CFnameCSVEdit",
                             "CLnameCSVEdit",
                             "CPhoneCSVEdit",
                             "CEmailCSVEdit",
                             "EncartaButton20",
                             "UrlGrid",
                             "SaveUrl",
                             "EncartaButton19",
                             "DeleteEncartaButton",
                             "NewEncartaButton"}) {
        QVERIFY2(form->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
    }
    QVERIFY(form->ProjectCSVEdit->isHidden());
    QCOMPARE(form->SaveUrl->toolTip(), QStringLiteral("Confirm changes!"));
    QCOMPARE(form->UrlGrid->horizontalHeaderItem(0)->text(), QStringLiteral("Project URL(s)"));
    // The grid keeps at least 101 rows, so URL rows beyond the stored ones show as empty cells.
    QVERIFY(form->UrlGrid->rowCount() >= 101);
    QCOMPARE(form->CategoryCSVComboBox->count(), 19);
    QCOMPARE(form->LanguageCSVComboBox->count(), 11);
    QCOMPARE(form->TypeCSVComboBox->count(), 3);
    // The country names come with the login.
    QCOMPARE(form->CountryCSVComboBox->count(), 1);
    QCOMPARE(form->CountryCSVComboBox->itemText(0), QStringLiteral("United States"));
    // FillCountryList replaces the single entry with the full list: 232 names, index 231 being the
    // last.
    form->FillCountryList();
    QCOMPARE(form->CountryCSVComboBox->count(), 232);
    QCOMPARE(form->CountryCSVComboBox->itemText(231), QStringLiteral("Zimbabwe"));
}

void ProjectDataTest::urlRecordsBetweenFileAndControls() {
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    const QString alpha = home.FilePath("data/Alphadata.csv");
    // Bytes of the data file before any edit, to prove that editing and moving between URLs write
    // nothing.
    const QByteArray before = home.Read("data/Alphadata.csv");

    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(form->CCityCSVEdit->text(), QStringLiteral("Oslo"));
    QCOMPARE(GridText(*form, 0), QStringLiteral("www.alpha-one.test"));
    QCOMPARE(GridText(*form, 1), QStringLiteral("www.alpha-two.test"));
    // Alpha has two URLs, so grid row 2 has no text.
    QCOMPARE(GridText(*form, 2), QString());
    // A stored code shows as its country name.
    QCOMPARE(form->URLCSVEdit->text(), QStringLiteral("www.alpha-one.test"));
    QCOMPARE(form->CountryCSVComboBox->currentText(), QStringLiteral("United Kingdom"));

    // Editing and choosing another URL without "Save" leaves the file alone.
    form->TitleCSVEdit->setText(QStringLiteral("Changed"));
    // Grid rows count from 0 and table rows from 1: grid row 1 is table row 2. The unsaved title
    // is dropped and the controls reload from row 2.
    form->UrlGrid->setCurrentCell(1, 0);
    QCOMPARE(form->TitleCSVEdit->text(), QStringLiteral("Two"));
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 2L);
    QCOMPARE(home.Read("data/Alphadata.csv"), before);

    // An empty row past the last URL keeps the current one.
    form->UrlGridSelectCell(50, 0);
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 2L);
    QCOMPARE(form->UrlGrid->currentRow(), 1);

    // "Save" writes the controls into the current row and keeps it current;
    // a chosen country name is stored as its code.
    form->TitleCSVEdit->setText(QStringLiteral("Second site"));
    // The test expects Guernsey to be written as the code "GS", and row 1, not saved, to keep its
    // empty Zip.
    form->CountryCSVComboBox->setCurrentText(QStringLiteral("Guernsey"));
    form->ZipCSVEdit->setText(QStringLiteral("GY1"));
    form->SaveUrl->click();
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 2L);
    QCOMPARE(Column(alpha, "Title"), (std::vector<std::string>{"One", "Second site"}));
    QCOMPARE(Column(alpha, "Country"), (std::vector<std::string>{"GB", "GS"}));
    QCOMPARE(Column(alpha, "Zip"), (std::vector<std::string>{"", "GY1"}));

    // A typed name that is not a country is stored as the empty text.
    form->CountryCSVComboBox->setCurrentText(QStringLiteral("Atlantis"));
    form->SaveUrl->click();
    // Only row 2 changes; row 1 keeps "GB".
    QCOMPARE(Column(alpha, "Country"), (std::vector<std::string>{"GB", ""}));

    // AppendUser adds a last row and shows it; the caller saves.
    User added;
    added.URL = "www.added.test";
    added.Zip = "12345";
    // AppendUser adds row 3 in memory and makes it current, but the file still has two rows until
    // a save.
    form->AppendUser(added);
    QCOMPARE(form->Store.UrlTable.RowCount(), 3L);
    QCOMPARE(form->Store.UrlTable.Value("Zip"), std::string("12345"));
    QCOMPARE(form->URLCSVEdit->text(), QStringLiteral("www.added.test"));
    QCOMPARE(Column(alpha, "URL").size(), std::size_t(2));
}

void ProjectDataTest::spinnerMovesBetweenProjects() {
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    gui::TCSpinButton* spin = form->CSpinButton1;

    // Up on the first project changes nothing: Alpha stays current at row 1.
    spin->UpButton->click();  // already the first project
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(form->Store.ClientTable.CurrentRow(), 1L);

    // Moving to another project ends adding mode, so a half-filled new project is not left open.
    form->AddingProject = true;
    spin->DownButton->click();
    QVERIFY(!form->AddingProject);
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Beta"));
    QCOMPARE(form->Client.Client, std::string("Beta"));
    QCOMPARE(form->CPhoneCSVEdit->text(), QStringLiteral("222"));
    QCOMPARE(form->URLCSVEdit->text(), QStringLiteral("www.beta.test"));
    QCOMPARE(form->PhoneCSVEdit->text(), QStringLiteral("9"));
    QCOMPARE(GridText(*form, 0), QStringLiteral("www.beta.test"));
    QCOMPARE(GridText(*form, 1), QString());
    // The data file path is the data folder plus the project name and "data.csv".
    QCOMPARE(form->Store.DataFilePath,
             QDir(home.FilePath("data")).filePath("Betadata.csv").toStdString());

    spin->DownButton->click();
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Gamma"));
    QCOMPARE(form->URLCSVEdit->text(), QString());
    // Gamma had no data file before; moving to it creates one, and the URL field is empty.
    QVERIFY(QFile::exists(home.FilePath("data/Gammadata.csv")));
    // Down on the last project changes nothing.
    spin->DownButton->click();  // already the last project
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Gamma"));

    spin->UpButton->click();
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Beta"));
}

void ProjectDataTest::addNewProject_data() {
    QTest::addColumn<QString>("name");
    // Rows with an empty message must be added; the others must be refused with a Butler text
    // containing the message. Two spaces are accepted while one space and a leading tab are
    // refused.
    QTest::addColumn<QString>("message");  // empty: the project is added
    QTest::newRow("new name") << "Shop"
                              << "";
    QTest::newRow("two spaces") << "  "
                                << "";
    QTest::newRow("duplicate") << "Beta"
                               << "Oops, duplicate names!";
    QTest::newRow("empty") << ""
                           << "Oops, project name missing!";
    QTest::newRow("one space") << " "
                               << "Oops, project name missing!";
    QTest::newRow("begins below a space") << "\tShop"
                                          << "Oops, project name missing!";
    QTest::newRow("slash") << "a/b"
                           << "Oops, unusable project name!";
    QTest::newRow("backslash") << "a\\b"
                               << "Oops, unusable project name!";
    QTest::newRow("control character") << "a\nb"
                                       << "Oops, unusable project name!";
    QTest::newRow("parent folder") << "../x"
                                   << "Oops, unusable project name!";
}

void ProjectDataTest::addNewProject() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    // Beta is made current first, so a refusal can be shown to return to Alpha rather than to the
    // project shown before.
    form->CSpinButton1->DownButton->click();  // Beta is current before
    ButlerLog butler(*form);
    const QByteArray clientsBefore = home.Read("data/client.csv");
    // The client file bytes and the file list are kept to prove a refused name writes and creates
    // nothing.
    const QStringList filesBefore = QDir(home.FilePath("data")).entryList(QDir::Files);

    // CreateClient enters adding mode: the spinner is disabled, the cleared name field becomes
    // editable and the details panel opens.
    form->CreateClient();
    QVERIFY(form->AddingProject);
    QVERIFY(!form->CSpinButton1->isEnabled());
    QVERIFY(!form->ClientCSVEdit->isReadOnly());
    QVERIFY(form->ClientCSVEdit->text().isEmpty());
    QVERIFY(form->CPhoneCSVEdit->text().isEmpty());
    QVERIFY(!form->AdvPanel9->isHidden());
    // The button text is compared exactly, trailing spaces included.
    QCOMPARE(form->EncartaButton20->text(), QStringLiteral("Save             "));
    form->ClientCSVEdit->setText(name);
    form->CPhoneCSVEdit->setText(QStringLiteral("555"));
    form->CEmailCSVEdit->setText(QStringLiteral("shop@example.test"));
    form->EncartaButton20->click();

    QVERIFY(!form->AddingProject);
    QVERIFY(form->CSpinButton1->isEnabled());
    if (message.isEmpty()) {
        QVERIFY(butler.Texts().isEmpty());
        const std::string n = name.toStdString();
        // A new project is appended as row 4 after the three existing ones, with the phone and
        // e-mail typed in.
        QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
                 (std::vector<std::string>{"Alpha", "Beta", "Gamma", n}));
        QCOMPARE(Column(home.FilePath("data/client.csv"), "Phone").back(), std::string("555"));
        QCOMPARE(Column(home.FilePath("data/client.csv"), "Email").back(),
                 std::string("shop@example.test"));
        // The new data file is named after the project plus "data.csv" (for two spaces, "
        // data.csv"), has the URL fields and no rows; the log file gets the log fields.
        TMlb2 urls = LoadTable(home.FilePath("data/" + name + "data.csv"));
        QCOMPARE(urls.FieldNames(), UrlTableFields());
        QCOMPARE(urls.RowCount(), 0L);
        QCOMPARE(LoadTable(home.FilePath("data/" + name + "log.csv")).FieldNames(),
                 LogTableFields());
        QCOMPARE(form->Client.Client, n);
        QCOMPARE(form->Store.ClientTable.CurrentRow(), 4L);
        QVERIFY(form->URLCSVEdit->text().isEmpty());
        QCOMPARE(GridText(*form, 0), QString());
    } else {
        // A refusal gives one Butler text, writes nothing, leaves adding mode, hides the panel and
        // makes the first project current.
        QCOMPARE(butler.Texts().size(), 1);
        QVERIFY2(butler.Texts().first().contains(message), qPrintable(butler.Texts().first()));
        QCOMPARE(home.Read("data/client.csv"), clientsBefore);
        QCOMPARE(QDir(home.FilePath("data")).entryList(QDir::Files), filesBefore);
        // The first project is current afterwards, not the one before.
        QCOMPARE(form->Client.Client, std::string("Alpha"));
        QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Alpha"));
        QCOMPARE(form->URLCSVEdit->text(), QStringLiteral("www.alpha-one.test"));
        QVERIFY(form->AdvPanel9->isHidden());
        QCOMPARE(form->CurrentView(), QStringLiteral("data"));
    }
}

void ProjectDataTest::renameMovesFilesAndKeepsData() {
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    const QByteArray alphaUrls = home.Read("data/Alphadata.csv");
    const QByteArray alphaLog = home.Read("data/Alphalog.csv");

    // RenameProject opens the name field for editing and switches the button to its padded
    // "Rename" text.
    form->RenameProject();
    QVERIFY(form->RenamingProject);
    QCOMPARE(form->EncartaButton20->text(), QStringLiteral("Rename          "));
    QVERIFY(!form->ClientCSVEdit->isReadOnly());
    form->ClientCSVEdit->setText(QStringLiteral("Other"));
    form->EncartaButton20->click();

    QVERIFY(!form->RenamingProject);
    QCOMPARE(form->EncartaButton20->text(), QStringLiteral("Save             "));
    // Rename moves both files: the old names are gone and the new ones hold the same bytes.
    QVERIFY(!QFile::exists(home.FilePath("data/Alphadata.csv")));
    QVERIFY(!QFile::exists(home.FilePath("data/Alphalog.csv")));
    QCOMPARE(home.Read("data/Otherdata.csv"), alphaUrls);
    QCOMPARE(home.Read("data/Otherlog.csv"), alphaLog);
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Other", "Beta", "Gamma"}));
    // The client row keeps its place and its other fields; only the name changes.
    QCOMPARE(Column(home.FilePath("data/client.csv"), "City").front(), std::string("Oslo"));
    QCOMPARE(form->Client.Client, std::string("Other"));
    QCOMPARE(form->Store.ClientTable.CurrentRow(), 1L);
    // The log stays loaded after the rename, with its single row.
    QCOMPARE(form->Store.LogTable.RowCount(), 1L);
    QCOMPARE(GridText(*form, 1), QStringLiteral("www.alpha-two.test"));

    // A project further down keeps its place and stays current.
    form->CSpinButton1->DownButton->click();
    form->CSpinButton1->DownButton->click();
    form->RenameProject();
    form->ClientCSVEdit->setText(QStringLiteral("Gamma 2"));
    form->EncartaButton20->click();
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Other", "Beta", "Gamma 2"}));
    QCOMPARE(form->Store.ClientTable.CurrentRow(), 3L);
    QVERIFY(QFile::exists(home.FilePath("data/Gamma 2data.csv")));
}

void ProjectDataTest::renameRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Keeping the same name counts as a duplicate too. The "Old" row is refused because of a
    // leftover file, and the message names that file.
    QTest::newRow("unchanged") << "Alpha"
                               << "Oops, duplicate names!";
    QTest::newRow("another project") << "Beta"
                                     << "Oops, duplicate names!";
    QTest::newRow("slash") << "x/y"
                           << "Oops, unusable project name!";
    // Files of a deleted project "Old" are still in the data folder.
    QTest::newRow("leftover files") << "Old"
                                    << "Oldlog.csv";
}

void ProjectDataTest::renameRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    ProgramHome home;
    WriteProjects(home);
    // Oldlog.csv has no row in client.csv, so it stands for a deleted project's leftover file.
    home.Write("data/Oldlog.csv", "\"URL\",\"Engine\"\r\n\"www.old.test\",\"Demo\"\r\n");
    auto form = Start();
    // Beta is current before the rename, so the refusal can be shown to make Alpha current.
    form->CSpinButton1->DownButton->click();
    ButlerLog butler(*form);
    const QByteArray clients = home.Read("data/client.csv");
    const QStringList files = QDir(home.FilePath("data")).entryList(QDir::Files);
    const QByteArray leftover = home.Read("data/Oldlog.csv");

    form->RenameProject();
    form->ClientCSVEdit->setText(name);
    form->EncartaButton20->click();

    QCOMPARE(butler.Texts().size(), 1);
    QVERIFY2(butler.Texts().first().contains(message), qPrintable(butler.Texts().first()));
    QCOMPARE(home.Read("data/client.csv"), clients);
    QCOMPARE(QDir(home.FilePath("data")).entryList(QDir::Files), files);
    QCOMPARE(home.Read("data/Oldlog.csv"), leftover);
    // The user may try another name; the first project is current.
    QVERIFY(form->RenamingProject);
    QCOMPARE(form->Client.Client, std::string("Alpha"));
    QVERIFY(form->AdvPanel9->isHidden());
}

void ProjectDataTest::editSavesAndMakesFirstProjectCurrent() {
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    form->CSpinButton1->DownButton->click();
    form->CSpinButton1->DownButton->click();
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Gamma"));

    // Editing keeps the name read-only; only the other client fields can change.
    form->EditClient();
    QVERIFY(form->EditingProject);
    QVERIFY(form->ClientCSVEdit->isReadOnly());
    QVERIFY(!form->EncartaButton20->isHidden());
    QCOMPARE(form->CPhoneCSVEdit->text(), QStringLiteral("333"));
    form->CPhoneCSVEdit->setText(QStringLiteral("+47 333"));
    form->EncartaButton20->click();

    // Only Gamma's phone changes; names and the other rows stay as they were.
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Phone"),
             (std::vector<std::string>{"111", "222", "+47 333"}));
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // After the save the first project, Alpha, is current and its URLs are shown.
    QCOMPARE(form->Client.Client, std::string("Alpha"));
    QCOMPARE(form->Store.ClientTable.CurrentRow(), 1L);
    QCOMPARE(GridText(*form, 0), QStringLiteral("www.alpha-one.test"));

    // An abandoned new project does not leak into the edited one.
    form->CreateClient();
    form->EncartaButton18Click();  // "Hide details"
    QCOMPARE(form->ClientCSVEdit->text(), QStringLiteral("Alpha"));
    form->EditClient();
    // Saving the edit must write neither a new row nor the abandoned project's cleared fields over
    // Alpha.
    form->EncartaButton20->click();
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Phone").front(), std::string("111"));
}

void ProjectDataTest::deleteProjectKeepsFiles() {
    ProgramHome home;
    // Only two projects and no data files; moving to Beta creates Betadata.csv.
    WriteTable(home.FilePath("data/client.csv"), ClientTableFields(),
               {{{"Client", "Alpha"}}, {{"Client", "Beta"}}});
    auto form = Start();
    form->CSpinButton1->DownButton->click();
    QVERIFY(QFile::exists(home.FilePath("data/Betadata.csv")));

    // Answer 2 declines the question, so the project must stay.
    gui::TFormButler::SetAutoAnswer(2);  // "NO"
    form->DeleteProject();
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Alpha", "Beta"}));

    form->CSpinButton1->DownButton->click();
    gui::TFormButler::SetAutoAnswer(1);
    // With "yes" Beta's row leaves client.csv and Alpha becomes current, while Beta's data and log
    // files stay on disk.
    form->DeleteProject();
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Alpha"}));
    QCOMPARE(form->Client.Client, std::string("Alpha"));
    QVERIFY(QFile::exists(home.FilePath("data/Betadata.csv")));
    QVERIFY(QFile::exists(home.FilePath("data/Betalog.csv")));

    // The only project is never deleted.
    form->DeleteProject();
    QCOMPARE(Column(home.FilePath("data/client.csv"), "Client"),
             (std::vector<std::string>{"Alpha"}));
}

void ProjectDataTest::deleteUrl_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << 1 << QStringList{"www.1.test", "www.3.test"};
    QTest::newRow("no") << 2 << QStringList{"www.1.test", "www.2.test", "www.3.test"};
}

void ProjectDataTest::deleteUrl() {
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    ProgramHome home;
    // One project P with three URLs and a log row for the URL to be deleted.
    WriteTable(home.FilePath("data/client.csv"), ClientTableFields(), {{{"Client", "P"}}});
    WriteTable(home.FilePath("data/Pdata.csv"), UrlTableFields(),
               {{{"URL", "www.1.test"}}, {{"URL", "www.2.test"}}, {{"URL", "www.3.test"}}});
    WriteTable(home.FilePath("data/Plog.csv"), LogTableFields(),
               {{{"URL", "www.2.test"}, {"Engine", "Demo"}}});
    auto form = Start();
    form->UrlGrid->setCurrentCell(1, 0);
    ButlerLog butler(*form);
    gui::TFormButler::SetAutoAnswer(answer);
    form->DeleteEncartaButton->click();

    QCOMPARE(butler.Texts().size(), 1);
    // The question ends with the URL about to be deleted.
    QVERIFY(butler.Texts().first().endsWith(
        QStringLiteral("Do you want to delete this URL?</b><br><br>www.2.test")));
    QStringList urls;
    for (const std::string& u : Column(home.FilePath("data/Pdata.csv"), "URL"))
        urls << QString::fromStdString(u);
    QCOMPARE(urls, left);
    QCOMPARE(GridText(*form, 1), left.at(1));
    // With two URLs left, value(2) gives an empty string, matching the empty grid cell.
    QCOMPARE(GridText(*form, 2), left.value(2));
    // The log keeps its rows.
    QCOMPARE(Column(home.FilePath("data/Plog.csv"), "URL"),
             (std::vector<std::string>{"www.2.test"}));
    // After a deletion the first URL becomes current; after a refusal row 2 stays current.
    QCOMPARE(form->Store.UrlTable.CurrentRow(), answer == 1 ? 1L : 2L);
    QCOMPARE(form->UrlGrid->currentRow(), answer == 1 ? 0 : 1);
    QCOMPARE(form->URLCSVEdit->text(),
             answer == 1 ? QStringLiteral("www.1.test") : QStringLiteral("www.2.test"));
}

void ProjectDataTest::newUrlAddsABlankRowToFillIn() {
    ProgramHome home;
    WriteProjects(home);
    auto form = Start();
    const QString alpha = home.FilePath("data/Alphadata.csv");
    // A new URL writes a blank row to the file at once and makes it, row 3, current with empty
    // fields.
    form->NewEncartaButton->click();
    QCOMPARE(Column(alpha, "URL"),
             (std::vector<std::string>{"www.alpha-one.test", "www.alpha-two.test", ""}));
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 3L);
    QVERIFY(form->TitleCSVEdit->text().isEmpty());
    form->URLCSVEdit->setText(QStringLiteral("www.alpha-three.test"));
    // Saving fills the blank row instead of adding another; row 3 stays current.
    form->SaveUrl->click();
    QCOMPARE(Column(alpha, "URL").back(), std::string("www.alpha-three.test"));
    QCOMPARE(GridText(*form, 2), QStringLiteral("www.alpha-three.test"));
    QCOMPARE(form->Store.UrlTable.CurrentRow(), 3L);
}

void ProjectDataTest::checkDataAllEmpty() {
    ProgramHome home;
    // With no URL rows all record fields are empty, so every check fails.
    auto form = Start();
    ButlerLog butler(*form);
    // All faults come in one Butler message, in a fixed order; two empty addresses also count as
    // identical.
    form->EncartaButton19->click();
    QCOMPARE(butler.Texts().size(), 1);
    const QString text = butler.Texts().first();
    QVERIFY(
        text.startsWith(QStringLiteral("<p align=\"left\"><font face=\"Arial\" size=\"10\" "
                                       "color=\"#000080\"><br><b>Oops I found some errors "
                                       ":</b></p><p>")));
    QVERIFY(text.endsWith(
        QStringLiteral("- You forgot your URL<br>- You forgot your email<br>- You forgot your FFA "
                       "email<br>- Your email and your FFA email addresses are identical <br>- "
                       "You forgot the title<br>- You forgot the description<br>- You forgot the "
                       "keywords<br>- The keywords should be separated by commas rather than "
                       "spaces.<br></font>")));
}

void ProjectDataTest::checkDataBoundaries_data() {
    // Each row gives the title, description and keywords lengths; 85, 255 and 500 pass, and one
    // character more fails that check alone.
    QTest::addColumn<int>("title");
    QTest::addColumn<int>("description");
    QTest::addColumn<int>("keywords");
    QTest::addColumn<QString>("expected");  // empty: hint 16
    QTest::newRow("at the limits") << 85 << 255 << 500 << "";
    QTest::newRow("title 86") << 86 << 255 << 500
                              << "- The title is too long (max 85 characters)<br>";
    QTest::newRow("description 256")
        << 85 << 256 << 500 << "- The description is too long (max 255 characters)<br>";
    QTest::newRow("keywords 501") << 85 << 255 << 501
                                  << "- Too many keywords (max 500 characters)<br>";
}

void ProjectDataTest::checkDataBoundaries() {
    QFETCH(int, title);
    QFETCH(int, description);
    QFETCH(int, keywords);
    QFETCH(QString, expected);
    ProgramHome home;
    auto form = Start();
    // The hints list is replaced with 17 entries so index 16, the text shown when no fault is
    // found, is known.
    form->ButlerHints = {
        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "<b>All fine!</b>"};
    form->URLCSVEdit->setText(
        QStringLiteral("HTTP://www.site.test"));  // the test is case-sensitive
    // Two different addresses, so the identical-address fault does not appear.
    form->EmailCSVEdit->setText(QStringLiteral("me@site.test"));
    form->JunkCSVEdit->setText(QStringLiteral("ffa@site.test"));
    form->TitleCSVEdit->setText(QString(title, QLatin1Char('t')));
    form->DescriptionCSVEdit->setText(QString(description, QLatin1Char('d')));
    // "a," plus keywords minus 2 letters gives exactly keywords characters, with the comma that
    // separates keywords.
    form->KeywordsCSVEdit->setText(QStringLiteral("a,") + QString(keywords - 2, QLatin1Char('k')));
    ButlerLog butler(*form);
    form->EncartaButton19->click();
    QCOMPARE(butler.Texts().size(), 1);
    if (expected.isEmpty()) {
        QCOMPARE(butler.Texts().first(), QStringLiteral("<b>All fine!</b>"));
    } else {
        QVERIFY2(butler.Texts().first().endsWith(expected + QStringLiteral("</font>")),
                 qPrintable(butler.Texts().first()));
        // No "<br>- " in the text means no other fault line precedes the expected one, so it is
        // the only fault found.
        QCOMPARE(butler.Texts().first().count(QStringLiteral("<br>- ")), 0);
    }
}

KESTRIX_GUI_TEST_MAIN(ProjectDataTest)

#include "ProjectDataTest.moc"
