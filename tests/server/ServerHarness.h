#pragma once
// Starts kestrix-server (and, on demand, the FTP server) on free loopback
// ports with a fresh data folder made from the sample recipe, and stops
// them again. Helpers to talk to them and read their replies.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::test {

// Runs a program to its end; the exit code (-1 when it could not start).
int RunProgram(const std::vector<std::string>& args, const std::string& input = {});

// A background process, stopped (SIGTERM, then SIGKILL) when destroyed.
class Process {
public:
    Process() = default;
    explicit Process(const std::vector<std::string>& args, const std::string& logFile = {});
    ~Process();
    Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Process& operator=(Process&& other) noexcept;
    bool Running() const;
    void Stop();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The lines of a reply as the program reads them: split at CR, LF or
// CR LF, a NUL ends the text.
std::vector<std::string> ReplyLines(const std::string& body);
// The value of the first line "name=..." (name compared without case); empty
// when none.
std::string ReplyValue(const std::string& body, const std::string& name);

struct ServerOptions {
    bool allowPrivateFetch = true;
    bool publishSample = true;
    // Config changes applied after init, as JSON merged into config.json.
    std::string configPatch;
};

class ServerHarness {
public:
    explicit ServerHarness(ServerOptions options = {});
    ~ServerHarness();

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& Data() const { return data_; }

    // A GET of a path and query: status and body (status 0 when no reply).
    std::pair<int, std::string> Get(const std::string& pathAndQuery) const;
    std::pair<int, std::string> PostForm(const std::string& path, const std::string& body) const;

    // Runs a kestrix-server command on this data folder.
    int Command(std::vector<std::string> args, const std::string& input = {}) const;

    // Starts the FTP server; its port, or 0 on failure.
    int StartFtp();
    // The FTP account from config.json.
    std::pair<std::string, std::string> FtpAccount() const;

    static std::string Sample(const std::string& name);

private:
    bool ok_ = false;
    std::string error_;
    ServerOptions options_;
    std::filesystem::path data_;
    int port_ = 0;
    int ftpPort_ = 0;
    Process server_;
    Process ftp_;
};

}  // namespace kestrix::test
