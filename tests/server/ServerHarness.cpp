/*
 * Runs the server binary and its FTP helper as child processes for end-to-end tests. RunProgram
 * runs a command to its end with given input; Process owns a background child and stops it on
 * destruction or reassignment. The harness constructor chains its steps in a fixed order:
 * temporary folder, init, config edits, account, site, hints, serve with a port file, then
 * optional engine publishing. The first failure stops the chain with error_ set and ok_ left
 * false. ReplyLines and ReplyValue read the server's "name=value" line answers.
 */
#include "ServerHarness.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace kestrix::test {
namespace fs = std::filesystem;

namespace {

// The pointers point into the strings of args, so args must outlive the result. The trailing null
// ends the list as posix_spawn requires. The const_cast only fits the char* parameter type.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A trailing newline marks the file as fully written, so a half-written number is never read. The
// answer is 0 as soon as the process has exited, or after timeoutMs in 20 ms steps; text that is
// not a number also reads as 0, which callers treat as failure.
int WaitForPortFile(const fs::path& file, const Process& process, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        std::string text = ReadAll(file);
        if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
        if (!process.Running()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace

// The child reads the pipe as stdin, has stdout sent to /dev/null and keeps the parent's stderr.
// Its copy of the write end is closed so that it sees end of input once the parent closes its own.
// argv[0] must be a path, because posix_spawn does no PATH search.
int RunProgram(const std::vector<std::string>& args, const std::string& input) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto argv = Argv(args);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent never reads, so its read end is closed whether or not the spawn worked.
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return -1;
    }
    if (!input.empty()) {
        ssize_t ignored = write(fds[1], input.data(), input.size());
        (void)ignored;
    }
    // Closing the write end signals end of input; waitpid then blocks until the child ends.
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal also answers -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// stdin comes from /dev/null. With a log file, stdout appends to it and stderr is made a copy of
// stdout, so both streams share the file; without one, both are inherited. A failed spawn leaves
// pid_ -1, which makes Running false and Stop do nothing.
Process::Process(const std::vector<std::string>& args, const std::string& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!logFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    auto argv = Argv(args);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() { Stop(); }

// The running child is stopped before the pid is taken over, and other is left at -1 so its
// destructor does nothing. The harness relies on this when it assigns new Process values to
// server_ and ftp_.
Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

// With WNOHANG, waitpid answers 0 while the child still runs. Once it has exited, this call reaps
// it, and later calls fail with -1, which also counts as not running.
bool Process::Running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

// SIGTERM first, then up to 250 polls 20 ms apart (about 5 s) before SIGKILL and a blocking wait.
// Any nonzero waitpid, an error included, ends the wait and clears pid_.
void Process::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250; ++i) {
        if (waitpid(pid_, &status, WNOHANG) != 0) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// For example "a\r\nb\rc\n\nd" gives "a", "b", "c", "", "d": CR LF counts once and an empty line
// between separators is kept. A trailing separator adds no empty last line.
std::vector<std::string> ReplyLines(const std::string& body) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    std::string text = body.substr(0, body.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Only the first '=' splits a line, so for the name "title" the line "Title=a=b" gives "a=b". An
// empty name matches a line that starts with '='.
std::string ReplyValue(const std::string& body, const std::string& name) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    for (const std::string& line : ReplyLines(body)) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && lower(line.substr(0, eq)) == lower(name))
            return line.substr(eq + 1);
    }
    return {};
}

std::string ServerHarness::Sample(const std::string& name) {
    return std::string(KESTRIX_SAMPLE_DIR) + "/" + name;
}

ServerHarness::ServerHarness(ServerOptions options) : options_(std::move(options)) {
    std::string pattern = (fs::temp_directory_path() / "kestrix-server-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return;
    }
    // data_ must be set before the first Command, which puts it into every argument list.
    data_ = pattern;
    if (Command({"init"}) != 0) {
        error_ = "init failed";
        return;
    }
    // Cheap password hashes keep the tests quick; the limits are the
    // defaults unless a test asks otherwise.
    nlohmann::json config = nlohmann::json::parse(ReadAll(data_ / "config.json"));
    config["pwhash"] = {{"opslimit", 1}, {"memlimit", 8 * 1024 * 1024}};
    if (!options_.configPatch.empty()) config.merge_patch(nlohmann::json::parse(options_.configPatch));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next command runs.
    std::ofstream(data_ / "config.json") << config.dump(2);

    // The password comes in on stdin with a newline. The || chain stops at the first command that
    // fails.
    if (Command({"add-account", "demo@kestrix.test", "--password-stdin"}, "demo\n") != 0 ||
        Command({"set-site", "demo@kestrix.test", Sample("site.txt")}) != 0 ||
        Command({"set-hints", Sample("hints.txt")}) != 0) {
        error_ = "preparing the data folder failed";
        return;
    }
    // Port 0 lets the server choose, and the chosen number is read from the port file.
    std::vector<std::string> serve = {KESTRIX_SERVER_BIN, "serve", data_.string(), "--port", "0",
                                      "--port-file", (data_ / "http.port").string()};
    if (options_.allowPrivateFetch) serve.push_back("--allow-private-fetch");
    server_ = Process(serve, (data_ / "server.log").string());
    // Waits up to 10 s; on failure the server's log goes into the error text.
    port_ = WaitForPortFile(data_ / "http.port", server_, 10000);
    if (port_ <= 0) {
        error_ = "the server did not start: " + ReadAll(data_ / "server.log");
        return;
    }
    // Publishing needs Base(), so it has to come after port_ is known.
    if (options_.publishSample &&
        Command({"publish-engines", Sample("engines.json"), "--base-url", Base()}) != 0) {
        error_ = "publishing the sample engines failed";
        return;
    }
    ok_ = true;
}

// Both processes are stopped before the folder is removed, since they write their logs into it.
// The error_code overload keeps a failed removal from throwing out of the destructor.
ServerHarness::~ServerHarness() {
    server_.Stop();
    ftp_.Stop();
    std::error_code ec;
    if (!data_.empty()) fs::remove_all(data_, ec);
}

// {"init"} becomes {binary, "init", data folder}: the folder goes after the command name and the
// binary in front. args must hold at least the command name.
int ServerHarness::Command(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin() + 1, data_.string());
    args.insert(args.begin(), KESTRIX_SERVER_BIN);
    return RunProgram(args, input);
}

// A new client is made for each call with a 30 s read timeout. No response at all gives status 0
// and an empty body.
std::pair<int, std::string> ServerHarness::Get(const std::string& pathAndQuery) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto res = client.Get(pathAndQuery.c_str());
    if (!res) return {0, {}};
    return {res->status, res->body};
}

std::pair<int, std::string> ServerHarness::PostForm(const std::string& path,
                                                    const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!res) return {0, {}};
    return {res->status, res->body};
}

// Once a port is known, later calls return it unchanged. A failed start leaves ftpPort_ at 0, so
// the next call tries again; the new Process replaces the old one, which is stopped first.
int ServerHarness::StartFtp() {
    if (ftpPort_ > 0) return ftpPort_;
    ftp_ = Process({"/usr/bin/python3", KESTRIX_FTPD_SCRIPT, "--data", data_.string(), "--port",
                    "0", "--port-file", (data_ / "ftp.port").string(), "--quiet"},
                   (data_ / "ftpd.log").string());
    ftpPort_ = WaitForPortFile(data_ / "ftp.port", ftp_, 15000);
    return ftpPort_;
}

std::pair<std::string, std::string> ServerHarness::FtpAccount() const {
    // The file is read afresh on each call, so changes made by commands since startup are seen.
    nlohmann::json config = nlohmann::json::parse(ReadAll(data_ / "config.json"));
    return {config["ftp"]["user"], config["ftp"]["password"]};
}

}  // namespace kestrix::test
