#pragma once
// The program's lasting data: the "data" folder beside the program with the
// project list, the service host setting and each project's URL table and
// submission log.

#include "core/store/Mlb2.h"

#include <string>

namespace kestrix {

// Our companion service on the loopback interface.
inline constexpr const char* kDefaultServiceHost = "127.0.0.1:8417";

struct ProjectStoreSettings {
    // The folder holding the program; "data" lies inside it.
    std::string programFolder;
    // The service host used when "server.csv" is missing or holds no host.
    std::string defaultServiceHost = kDefaultServiceHost;
};

struct ProjectFiles {
    std::string dataFile;  // data folder + "/" + name + "data.csv"
    std::string logFile;   // data folder + "/" + name + "log.csv"
};

// False for a project name that cannot stand in a file name here: one holding
// "/", "\" or a control byte (below 0x20, or 0x7f).
bool ProjectNameUsableInFileName(const std::string& name);

class ProjectStore {
public:
    explicit ProjectStore(ProjectStoreSettings settings);
    explicit ProjectStore(std::string programFolder,
                          std::string defaultServiceHost = kDefaultServiceHost);

    const std::string& ProgramFolder() const { return settings_.programFolder; }
    const std::string& DefaultServiceHost() const { return settings_.defaultServiceHost; }
    // program folder + "/data"
    std::string DataFolder() const;
    // The two files of a project; the name is joined as it stands.
    ProjectFiles ProjectFilePaths(const std::string& projectName) const;

    // Sets ServiceHost from "server.csv", writing the file with the default
    // host when it is missing (and the data folder already exists).
    void LoadServerSetting();
    // Makes sure the data folder and "client.csv" exist, loads ClientTable and
    // sets FirstRun. Throws AppError when the data folder cannot be created.
    void OpenClientList();
    // Opens (creating when missing) the project's URL table and log into
    // UrlTable and LogTable; row 1 of UrlTable is current afterwards. Throws
    // AppError when the data folder cannot be created.
    void OpenProjectFiles(const std::string& projectName);

    // Saves a table to a path; a failure is kept for LastSaveError(). Every
    // save the store makes goes through here, and callers should use it too.
    bool SaveTable(TMlb2& table, const std::string& path);
    // Whether the most recent SaveTable failed, and why ("" after a success).
    bool LastSaveFailed() const { return !lastSaveError_.empty(); }
    const std::string& LastSaveError() const { return lastSaveError_; }
    void ClearSaveError() { lastSaveError_.clear(); }

    TMlb2 ClientTable;
    TMlb2 ServerTable;
    TMlb2 UrlTable;
    TMlb2 LogTable;
    std::string ClientFilePath;
    std::string DataFilePath;
    std::string LogFilePath;
    std::string ServiceHost;
    bool FirstRun = false;

private:
    std::string EnsureDataFolder() const;

    ProjectStoreSettings settings_;
    std::string lastSaveError_;
};

}  // namespace kestrix
