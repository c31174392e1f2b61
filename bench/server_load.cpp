// Load check of the companion service: a fresh data folder, kestrix-server
// on a free loopback port, then logins and meta-tag fetches of a local page
// from concurrent clients. Prints requests per second and latencies, and
// fails (exit 1) when any request fails.
//
// usage: server_load [--logins N] [--fetches N] [--clients N]
//                    [--hash interactive|min] [--server PATH] [--sample DIR]
// --hash min stores the demo password with libsodium's smallest argon2id
// cost, to show what the rest of the service handles; the default is the
// cost new accounts get.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so children inherit this process's environment.
extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts args[0] as a path (posix_spawn, not posix_spawnp, so no PATH search) with stdin fed from
// a pipe holding input, stdout sent to /dev/null and stderr inherited; with wait false it returns
// the pid or -1, with wait true 0 only when the child exits with status 0, else -1.
pid_t Spawn(const std::vector<std::string>& args, const std::string& input, bool wait) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end becomes the child's stdin and the write end is closed in the child, so the
    // child sees end-of-file once the parent closes fds[1].
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent only writes, so its read end is closed at once.
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return -1;
    }
    if (!input.empty() && write(fds[1], input.data(), input.size()) < 0) {
    }
    close(fds[1]);
    if (!wait) return pid;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// A missing file yields empty text, which the port poll treats as not yet written.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replies are lines of name=value; returns the value from the first line starting with "name=",
// trailing CR removed, or empty when absent; "result=OK\r\n" with name "result" gives "OK".
std::string Value(const std::string& body, const std::string& name) {
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return {};
}

// Totals from one Run: requests made, failures, wall time, and per-request latencies, sorted
// ascending once the run ends.
struct Outcome {
    int done = 0;
    int failed = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
};

// Runs `total` requests spread over `clients` threads, each with its own
// keep-alive connection; `check` judges a reply body.
template <typename Check>
Outcome Run(int port, int clients, int total, const std::string& path, Check check) {
    // Shared ticket counter: fetch_add returns 0..total-1 for exactly total claims, so the request
    // count does not depend on the number of clients.
    std::atomic<int> next{0};
    std::mutex mutex;
    Outcome outcome;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // All threads are joined before Run returns, so capturing the locals by reference outlives
        // every thread.
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // A reply slower than 60 s counts as a failure.
            client.set_read_timeout(60, 0);
            std::vector<double> mine;
            int failed = 0;
            while (next.fetch_add(1) < total) {
                auto t0 = Clock::now();
                auto res = client.Get(path.c_str());
                // Latency is recorded for failed requests too, so the percentiles include them.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!res || res->status != 200 || !check(res->body)) ++failed;
            }
            // Each thread merges its counts once at the end, keeping the lock out of the request
            // loop.
            std::lock_guard lock(mutex);
            outcome.done += static_cast<int>(mine.size());
            outcome.failed += failed;
            outcome.latenciesMs.insert(outcome.latenciesMs.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Sorted so Report can read percentiles by index.
    std::sort(outcome.latenciesMs.begin(), outcome.latenciesMs.end());
    return outcome;
}

// pct takes index floor(p × n) clamped to n − 1: with 2000 latencies, p50 is element 1000 and p99
// element 1980 of the sorted list.
void Report(const char* name, const Outcome& o, int clients) {
    auto pct = [&](double p) {
        if (o.latenciesMs.empty()) return 0.0;
        std::size_t i = std::min(o.latenciesMs.size() - 1,
                                 static_cast<std::size_t>(p * o.latenciesMs.size()));
        return o.latenciesMs[i];
    };
    std::printf("%-16s %6d requests, %d clients, %7.2f s, %8.1f req/s, p50 %7.1f ms, "
                "p99 %7.1f ms, failed %d\n",
                name, o.done, clients, o.seconds, o.done / o.seconds, pct(0.5), pct(0.99),
                o.failed);
}

}  // namespace

int main(int argc, char** argv) {
    int logins = 2000, fetches = 2000, clients = 8;
    std::string hash = "interactive";
    std::string server = KESTRIX_SERVER_BIN, sample = KESTRIX_SAMPLE_DIR;
    // Options are read in pairs; a last option with no value is dropped, atoi turns non-numbers
    // into 0, and --clients is kept at 1 or more.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--logins") logins = std::atoi(v.c_str());
        else if (a == "--fetches") fetches = std::atoi(v.c_str());
        else if (a == "--clients") clients = std::max(1, std::atoi(v.c_str()));
        else if (a == "--hash") hash = v;
        else if (a == "--server") server = v;
        else if (a == "--sample") sample = v;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }

    // mkdtemp edits the buffer in place, so pattern then holds the folder actually created.
    std::string pattern = (fs::temp_directory_path() / "kestrix-load-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    fs::path data = pattern;
    // kestrix-server COMMAND DATA ARGS...
    auto cmd = [&](std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> full = {server, args[0], data.string()};
        full.insert(full.end(), args.begin() + 1, args.end());
        return Spawn(full, input, true) == 0;
    };
    bool ok = cmd({"init"});
    if (ok && hash == "min") {
        // Edit the hash cost before the account is made.
        std::string config = ReadAll(data / "config.json");
        // Text edit of the saved config that matches only that exact spacing and value; 13 is the
        // length of "\"opslimit\": 0" and of "\"memlimit\": 0", so key and value are replaced
        // whole, and an absent match leaves the config as it is.
        std::size_t pos = config.find("\"opslimit\": 0");
        if (pos != std::string::npos) config.replace(pos, 13, "\"opslimit\": 1");
        pos = config.find("\"memlimit\": 0");
        if (pos != std::string::npos) config.replace(pos, 13, "\"memlimit\": 8192");
        std::ofstream(data / "config.json") << config;
    }
    // The password goes in on stdin ending in a newline; the login requests below send the same
    // pass=demo.
    ok = ok && cmd({"add-account", "demo@kestrix.test", "--password-stdin"}, "demo\n") &&
         cmd({"set-hints", sample + "/hints.txt"});
    if (!ok) {
        std::cerr << "cannot prepare the data folder\n";
        return 1;
    }
    // Port 0 lets the server pick a free port and write it to the port file, which the loop below
    // polls.
    pid_t pid = Spawn({server, "serve", data.string(), "--port", "0", "--port-file",
                       (data / "port").string(), "--allow-private-fetch", "--quiet"},
                      {}, false);
    int port = 0;
    // Up to 500 polls of 20 ms, about 10 s; the number is used only once the text ends in '\n', so
    // a half-written port is never read.
    for (int i = 0; i < 500 && port == 0; ++i) {
        std::string text = ReadAll(data / "port");
        if (!text.empty() && text.back() == '\n') port = std::atoi(text.c_str());
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int failed = 0;
    if (port == 0) {
        std::cerr << "the server did not start\n";
        failed = 1;
    } else {
        std::printf("kestrix-server load check: password hash cost %s\n", hash.c_str());
        Outcome login = Run(port, clients, logins,
                            "/admin/vanta/login.php3?email=demo%40kestrix.test&pass=demo"
                            "&version=4.03",
                            [](const std::string& body) {
                                return Value(body, "result") == "OK" &&
                                       Value(body, "nbbutler") == "15";
                            });
        Report("login", login, clients);
        // The fetched page is on loopback, an address IsPublicAddress refuses; the server was
        // started with --allow-private-fetch.
        std::string page = "127.0.0.1:" + std::to_string(port) + "/demo/site/";
        Outcome meta = Run(port, clients, fetches,
                           "/admin/fetchmetatags.php3?url=" + httplib::detail::encode_query_param(page),
                           [](const std::string& body) {
                               return Value(body, "result") == "OK" &&
                                      Value(body, "title") ==
                                          "Blue Widget Works - hand-made widgets" &&
                                      Value(body, "nblinks") == "4";
                           });
        Report("fetchmetatags", meta, clients);
        // A request count that differs from the one asked for adds 1 each, on top of the failed
        // replies.
        failed = login.failed + meta.failed + (login.done != logins) + (meta.done != fetches);
        std::printf("%s\n", failed ? "SOME REQUESTS FAILED" : "all requests answered correctly");
    }
    // The server is stopped and reaped even when its port never appeared, so no child outlives
    // this program.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing; the data folder with the test
    // account is removed.
    fs::remove_all(data, ec);
    return failed ? 1 : 0;
}
