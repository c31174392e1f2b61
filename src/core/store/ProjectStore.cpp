/*
 * Finds or creates the program's data folder and opens the CSV tables kept there: the server
 * setting, the client list and each project's data and log files. Missing client and project files
 * are first written with their header fields and then loaded back from disk. SaveTable keeps the
 * reason of the last failed save in lastSaveError_, which every save shares. All paths come from
 * DataFolder, the program folder's "data" subfolder.
 */
#include "core/store/ProjectStore.h"

#include "core/store/Records.h"
#include "core/util/AppError.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace kestrix {

namespace {

namespace fs = std::filesystem;

// An empty program folder means the working folder, never the root.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return "./" + name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// The error_code forms never throw; a path that cannot be examined counts as absent or not a
// folder.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void AddFields(TMlb2& table, const std::vector<std::string>& fields) {
    for (const auto& field : fields) {
        table.AddField(field);
    }
}

}  // namespace

// Rejects slashes, backslashes, control bytes below 0x20 and DEL; an empty name passes.
bool ProjectNameUsableInFileName(const std::string& name) {
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

ProjectStore::ProjectStore(ProjectStoreSettings settings) : settings_(std::move(settings)) {}

ProjectStore::ProjectStore(std::string programFolder, std::string defaultServiceHost)
    : settings_{std::move(programFolder), std::move(defaultServiceHost)} {}

std::string ProjectStore::DataFolder() const {
    return Join(settings_.programFolder, "data");
}

ProjectFiles ProjectStore::ProjectFilePaths(const std::string& projectName) const {
    const std::string folder = DataFolder();
    // The project name is joined straight to the suffix: "Alpha" with an empty program folder
    // gives "./data/Alphadata.csv" and "./data/Alphalog.csv".
    return {folder + "/" + projectName + "data.csv", folder + "/" + projectName + "log.csv"};
}

std::string ProjectStore::EnsureDataFolder() const {
    const std::string folder = DataFolder();
    if (IsFolder(folder)) {
        return folder;
    }
    std::error_code ec;
    // Only the last level is created, so a missing program folder makes this fail and throw
    // AppError.
    fs::create_directory(folder, ec);
    if (ec || !IsFolder(folder)) {
        throw AppError("Cannot create " + folder + " directory.");
    }
    return folder;
}

bool ProjectStore::SaveTable(TMlb2& table, const std::string& path) {
    if (table.SaveToFile(path)) {
        lastSaveError_.clear();
        return true;
    }
    lastSaveError_ = table.LastFileError();
    if (lastSaveError_.empty()) {
        lastSaveError_ = "Cannot write " + path;
    }
    return false;
}

void ProjectStore::LoadServerSetting() {
    const std::string path = DataFolder() + "/server.csv";
    if (Exists(path)) {
        // The table is reset first because a failed load leaves it unchanged; an unreadable file
        // then has no rows, GoToRow(1) fails and Value reads empty, so the default host is taken.
        ServerTable = TMlb2();
        ServerTable.LoadFromFile(path);
        ServerTable.GoToRow(1);
        ServiceHost = ServerTable.Value("Server");
        // An unreadable file or one without a host would leave every service
        // address without a host; the default keeps the program usable.
        if (ServiceHost.empty()) {
            ServiceHost = settings_.defaultServiceHost;
        }
        return;
    }
    ServiceHost = settings_.defaultServiceHost;
    ServerTable = TMlb2();
    ServerTable.AddField("Server");
    ServerTable.AddRow();
    ServerTable.GoToRow(1);
    ServerTable.SetValue("Server", ServiceHost);
    // At first start the data folder does not exist yet: the file is written
    // at the next start, and that is not a failure worth reporting.
    if (IsFolder(DataFolder())) {
        SaveTable(ServerTable, path);
    }
}

void ProjectStore::OpenClientList() {
    const std::string folder = EnsureDataFolder();
    ClientFilePath = folder + "/client.csv";
    ClientTable = TMlb2();
    FirstRun = false;
    if (!Exists(ClientFilePath)) {
        AddFields(ClientTable, ClientTableFields());
        // The header-only save comes before the row is added; the second save to the same file
        // holds the DefaultProject row.
        SaveTable(ClientTable, ClientFilePath);
        FirstRun = true;
        ClientTable.AddRow();
        ClientTable.GoToRow(1);
        ClientTable.SetValue("Client", "DefaultProject");
        SaveTable(ClientTable, ClientFilePath);
    }
    // If this load fails the in-memory table stays as built; FirstRun is also set when the file
    // holds no rows.
    ClientTable.LoadFromFile(ClientFilePath);
    if (ClientTable.RowCount() == 0) {
        FirstRun = true;
    }
}

void ProjectStore::OpenProjectFiles(const std::string& projectName) {
    EnsureDataFolder();
    const ProjectFiles files = ProjectFilePaths(projectName);
    DataFilePath = files.dataFile;
    LogFilePath = files.logFile;
    UrlTable = TMlb2();
    LogTable = TMlb2();
    if (!Exists(DataFilePath)) {
        AddFields(UrlTable, UrlTableFields());
        SaveTable(UrlTable, DataFilePath);
    }
    if (!Exists(LogFilePath)) {
        AddFields(LogTable, LogTableFields());
        SaveTable(LogTable, LogFilePath);
    }
    UrlTable.LoadFromFile(DataFilePath);
    LogTable.LoadFromFile(LogFilePath);
    // On a data table without rows GoToRow fails and the current row stays 0.
    UrlTable.GoToRow(1);
}

}  // namespace kestrix
