// The data folder: first start, later starts, project files, save failures.

#include <gtest/gtest.h>

#include "core/store/ProjectStore.h"
#include "core/store/Records.h"
#include "core/util/AppError.h"
#include "store_test_util.h"

namespace kestrix {
namespace {

using kestrix::testing::ReadFile;
using kestrix::testing::ScratchDir;
using kestrix::testing::WriteFile;
using Names = std::vector<std::string>;

// Drives ProjectStore against a scratch folder the way the main window does: LoadServerSetting,
// then OpenClientList, then OpenProjectFiles for the current client row. It checks which files
// appear under data/, in what order, and their exact bytes. The header constants are the
// byte-exact first lines the store writes, with every name quoted and each line ending in CRLF, so
// any change to field order or quoting fails these comparisons. The later tests cover the server
// setting fallbacks, an empty client list, reuse of existing project files, path joining, an
// uncreatable data folder, the save error that stays until the next save, and which project names
// may become file names.
const std::string kClientHeader =
    "\"Client\",\"Address\",\"City\",\"Country\",\"Zip\",\"Email\",\"Phone\",\"Fname\",\"Lname\""
    "\r\n";
// Field order here must match UrlTableFields(), since a new project data file holds nothing but
// this header.
const std::string kUrlHeader =
    "\"Project\",\"URL\",\"Email\",\"Junk\",\"Title\",\"Description\",\"Keywords\",\"Section\","
    "\"Category\",\"Language\",\"Type\",\"Fname\",\"Lname\",\"Company\",\"Phone\",\"Address\","
    "\"City\",\"Zip\",\"State\",\"Country\",\"Date\"\r\n";
// This is the whole content of a new project log file, with the same quoting and CRLF rules as the
// other headers.
const std::string kLogHeader =
    "\"URL\",\"Engine\",\"Submitted\",\"Status\",\"Nbsubmit\",\"Nbsuccess\"\r\n";

// The start-up sequence of the main window.
void Start(ProjectStore& store) {
    // Order matters: the client list must be open and positioned on row 1 before its Client value
    // can name the project files to open.
    store.LoadServerSetting();
    store.OpenClientList();
    store.ClientTable.GoToRow(1);
    store.OpenProjectFiles(store.ClientTable.Value("Client"));
}

TEST(ProjectStore, FirstStartCreatesFilesInOrder) {
    ScratchDir dir;
    ProjectStore store(dir.path());

    // Before any data folder exists, LoadServerSetting falls back to the built-in host and writes
    // nothing; server.csv only appears on a later start, once data/ is there.
    store.LoadServerSetting();
    EXPECT_EQ(store.ServiceHost, "127.0.0.1:8417");
    EXPECT_EQ(dir.Entries(), Names{});  // no folder yet, so no "server.csv" either
    EXPECT_FALSE(store.LastSaveFailed());

    // OpenClientList creates data/ and a client list holding one DefaultProject row with the other
    // eight columns empty, and it sets FirstRun.
    store.OpenClientList();
    EXPECT_TRUE(store.FirstRun);
    EXPECT_EQ(store.ClientFilePath, dir / "data/client.csv");
    EXPECT_EQ(dir.Entries("data"), Names{"client.csv"});
    EXPECT_EQ(ReadFile(dir / "data/client.csv"),
              kClientHeader + "\"DefaultProject\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(store.ClientTable.RowCount(), 1);

    store.ClientTable.GoToRow(1);
    // Project file names are the client name followed directly by data.csv and log.csv, with no
    // separator between them.
    store.OpenProjectFiles(store.ClientTable.Value("Client"));
    EXPECT_EQ(store.DataFilePath, dir / "data/DefaultProjectdata.csv");
    EXPECT_EQ(store.LogFilePath, dir / "data/DefaultProjectlog.csv");
    EXPECT_EQ(dir.Entries("data"),
              (Names{"DefaultProjectdata.csv", "DefaultProjectlog.csv", "client.csv"}));
    EXPECT_EQ(ReadFile(store.DataFilePath), kUrlHeader);
    EXPECT_EQ(ReadFile(store.LogFilePath), kLogHeader);
    EXPECT_EQ(store.UrlTable.RowCount(), 0);
    EXPECT_EQ(store.UrlTable.FieldNames(), UrlTableFields());
    EXPECT_EQ(store.LogTable.FieldNames(), LogTableFields());
    EXPECT_FALSE(store.LastSaveFailed());

    // The second start writes the server setting and is no first run.
    ProjectStore second(dir.path());
    Start(second);
    EXPECT_FALSE(second.FirstRun);
    // Now that data/ exists, the missing server.csv is written with the default host as its single
    // row, while the existing files are left alone.
    EXPECT_EQ(ReadFile(dir / "data/server.csv"), "\"Server\"\r\n\"127.0.0.1:8417\"\r\n");
    EXPECT_EQ(dir.Entries("data"), (Names{"DefaultProjectdata.csv", "DefaultProjectlog.csv",
                                          "client.csv", "server.csv"}));
}

TEST(ProjectStore, ServerSetting) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        std::string host;
    };
    const std::vector<Case> cases = {
        {"from the file", "\"Server\"\r\n\"service.example:9000\"\r\n", "service.example:9000"},
        {"missing file", nullptr, "10.0.0.1:1"},
        {"file without rows", "\"Server\"\r\n", "10.0.0.1:1"},
        {"empty host", "\"Server\"\r\n\"\"\r\n", "10.0.0.1:1"},
        {"first row counts", "\"Server\"\r\n\"one\"\r\n\"two\"\r\n", "one"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "data");
        if (c.file != nullptr) {
            WriteFile(dir / "data/server.csv", c.file);
        }
        ProjectStore store(ProjectStoreSettings{dir.path(), "10.0.0.1:1"});
        store.LoadServerSetting();
        EXPECT_EQ(store.ServiceHost, c.host) << c.name;
        if (c.file == nullptr) {
            EXPECT_EQ(ReadFile(dir / "data/server.csv"), "\"Server\"\r\n\"10.0.0.1:1\"\r\n");
        } else {
            EXPECT_EQ(ReadFile(dir / "data/server.csv"), c.file) << "left as it was";
        }
    }
}

TEST(ProjectStore, ClientListWithoutRows) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "data");
    // A header-only client list still counts as a first run, but no DefaultProject row is added.
    // Start then reads Client from an empty table, the name comes out empty, and the project files
    // become plain data.csv and log.csv.
    WriteFile(dir / "data/client.csv", kClientHeader);
    ProjectStore store(dir.path());
    Start(store);
    EXPECT_TRUE(store.FirstRun);
    EXPECT_EQ(store.ClientTable.RowCount(), 0);
    EXPECT_EQ(store.DataFilePath, dir / "data/data.csv");
    EXPECT_EQ(store.LogFilePath, dir / "data/log.csv");
    EXPECT_EQ(dir.Entries("data"), (Names{"client.csv", "data.csv", "log.csv", "server.csv"}));
}

TEST(ProjectStore, ExistingProjectFilesAreLoadedNotReplaced) {
    ScratchDir dir;
    ProjectStore store(dir.path());
    Start(store);
    // These rows fill only the first two columns. Loading must still give two rows with URL set,
    // and the files must stay byte-identical, which shows they were read rather than recreated.
    const std::string urls = kUrlHeader + "\"\",\"a.example\"\r\n\"\",\"b.example\"\r\n";
    const std::string log = kLogHeader + "\"a.example\",\"Alpha\",\"1/2/2026\",\"Success\",1,1\r\n";
    WriteFile(dir / "data/My Sitedata.csv", urls);
    WriteFile(dir / "data/My Sitelog.csv", log);

    store.OpenProjectFiles("My Site");
    EXPECT_EQ(store.DataFilePath, dir / "data/My Sitedata.csv");
    EXPECT_EQ(store.UrlTable.RowCount(), 2);
    // After loading, the URL table is positioned on its first row, so Value reads a.example
    // without a GoToRow.
    EXPECT_EQ(store.UrlTable.CurrentRow(), 1);
    EXPECT_EQ(store.UrlTable.Value("URL"), "a.example");
    EXPECT_EQ(store.LogTable.RowCount(), 1);
    EXPECT_EQ(ReadFile(dir / "data/My Sitedata.csv"), urls);
    EXPECT_EQ(ReadFile(dir / "data/My Sitelog.csv"), log);

    // A project whose log went missing gets an empty one; its URLs stay.
    std::filesystem::remove(dir / "data/My Sitelog.csv");
    // Each project file is handled on its own: the missing log is created header-only, while the
    // existing data file is reloaded.
    store.OpenProjectFiles("My Site");
    EXPECT_EQ(store.UrlTable.RowCount(), 2);
    EXPECT_EQ(store.LogTable.RowCount(), 0);
    EXPECT_EQ(ReadFile(dir / "data/My Sitelog.csv"), kLogHeader);
}

TEST(ProjectStore, ProjectFilePathsJoinTheNamePlainly) {
    // No filesystem access happens here: the paths are plain string joins, so a space in the name
    // is kept and a trailing slash on the root is not doubled.
    ProjectStore store("/opt/kestrix");
    EXPECT_EQ(store.DataFolder(), "/opt/kestrix/data");
    const ProjectFiles files = store.ProjectFilePaths("My Site");
    EXPECT_EQ(files.dataFile, "/opt/kestrix/data/My Sitedata.csv");
    EXPECT_EQ(files.logFile, "/opt/kestrix/data/My Sitelog.csv");
    EXPECT_EQ(ProjectStore("/opt/kestrix/").DataFolder(), "/opt/kestrix/data");
    EXPECT_EQ(ProjectStore("").DataFolder(), "./data");  // never the root's /data
}

TEST(ProjectStore, DataFolderThatCannotBeMadeRaisesTheError) {
    ScratchDir dir;
    // A plain file named data blocks creating the folder. LoadServerSetting still only falls back,
    // while both OpenClientList and OpenProjectFiles throw AppError naming the full folder path.
    WriteFile(dir / "data", "a file in the way");
    ProjectStore store(dir.path());
    store.LoadServerSetting();
    EXPECT_EQ(store.ServiceHost, "127.0.0.1:8417");
    for (int routine = 0; routine < 2; ++routine) {
        try {
            if (routine == 0) {
                store.OpenClientList();
            } else {
                store.OpenProjectFiles("DefaultProject");
            }
            // Reached only if the routine returned without throwing.
            ADD_FAILURE() << "no error from routine " << routine;
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create " + dir.path() + "/data directory.");
        }
    }
    // A root folder that does not exist also makes OpenClientList throw AppError.
    ProjectStore nowhere(dir / "missing/folder");
    EXPECT_THROW(nowhere.OpenClientList(), AppError);
}

TEST(ProjectStore, SaveFailuresAreKeptUntilTheNextSave) {
    ScratchDir dir;
    ProjectStore store(dir.path());
    Start(store);
    EXPECT_FALSE(store.LastSaveFailed());
    EXPECT_EQ(store.LastSaveError(), "");

    store.UrlTable.AddRow();
    store.UrlTable.GoToRow(1);
    store.UrlTable.SetValue("URL", "a.example");
    // A directory in place of the target file makes the write fail: SaveTable returns false and
    // keeps an error text that names the file.
    std::filesystem::create_directory(dir / "data/blocked.csv");
    EXPECT_FALSE(store.SaveTable(store.UrlTable, dir / "data/blocked.csv"));
    EXPECT_TRUE(store.LastSaveFailed());
    EXPECT_NE(store.LastSaveError().find("blocked.csv"), std::string::npos)
        << store.LastSaveError();

    // A later successful save clears the failure, and the file then holds exactly the table's
    // SaveToBytes output.
    EXPECT_TRUE(store.SaveTable(store.UrlTable, store.DataFilePath));
    EXPECT_FALSE(store.LastSaveFailed());
    EXPECT_EQ(ReadFile(store.DataFilePath), store.UrlTable.SaveToBytes());
}

TEST(ProjectStore, ProjectNamesUsableInFileNames) {
    struct Case {
        std::string name;
        bool usable;
    };
    // Spaces, an empty name, non-ASCII bytes, a colon and a tilde are accepted, while slashes,
    // backslashes and each control byte tried here (tab, newline, NUL, DEL, 0x1f) are rejected.
    // The NUL case is built with an explicit length so the byte stays inside the string.
    const std::vector<Case> cases = {
        {"Shop", true},       {"My Site", true},      {"", true},
        {"  ", true},         {"Caf\xc3\xa9", true},  {"a:b", true},
        {"a/b", false},       {"../x", false},        {"a\\b", false},
        {"tab\there", false}, {"line\nbreak", false}, {std::string("nul\0", 4), false},
        {"del\x7f", false},   {"\x1f", false},        {"~", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectNameUsableInFileName(c.name), c.usable)
            << ::testing::PrintToString(c.name);
    }
}

}  // namespace
}  // namespace kestrix
