// kestrix-server: the companion web service and the commands that prepare
// its data folder. Run without arguments for the list of commands.

#include <curl/curl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Config.h"
#include "DataFiles.h"
#include "EngineList.h"
#include "HttpService.h"
#include "Passwords.h"
#include "Store.h"

namespace fs = std::filesystem;
using namespace kestrix::server;

namespace {

// Printed for too few arguments, for a lone --help and for an unknown command; only --help exits
// with 0, the others with 2.
const char* kUsage =
    "usage: kestrix-server COMMAND DATA-FOLDER [ARGS]\n"
    "\n"
    "  init DATA                          make a data folder (config.json, database, folders)\n"
    "  add-account DATA EMAIL (--password-stdin | --password-file FILE)\n"
    "                                     add an account\n"
    "  set-password DATA EMAIL (--password-stdin | --password-file FILE)\n"
    "                                     give an account a new password\n"
    "  set-site DATA EMAIL FILE           store an account's site data (lines key=value)\n"
    "  set-hints DATA FILE                store Butler's hint texts ([n] Title, then text)\n"
    "  publish-engines DATA FILE.json... [--base-url URL]\n"
    "                                     publish an engine list: newengines.dat on the FTP\n"
    "                                     root, the semi-automatic template, the link page;\n"
    "                                     raises the template version\n"
    "  serve DATA [--host H] [--port P] [--base-url URL] [--port-file FILE] [--quiet]\n"
    "             [--allow-private-fetch]\n"
    "                                     run the service (default 127.0.0.1:8417); port 0\n"
    "                                     takes a free port, written to --port-file;\n"
    "                                     --allow-private-fetch lets the meta-tag scripts\n"
    "                                     fetch loopback and private addresses (local tests\n"
    "                                     only)\n";

// Every command reports faults through this, so each failure prints one prefixed line to standard
// error and the command exits with 1.
int Fail(const std::string& message) {
    std::cerr << "kestrix-server: " << message << "\n";
    return 1;
}

// The arguments after the data folder; a repeated option keeps its last value, since its map entry
// is overwritten.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--x" -> value ("" for flags)
};

// Any argument that starts with "--" must be listed in flags or valued. A valued option takes the
// next argument even when it begins with "--", so "--port --quiet" stores "--quiet" as the port.
// Everything else is positional, in order.
bool ParseArgs(int argc, char** argv, int from, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags, Args& out, std::string& error) {
    for (int i = from; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                out.options[a] = "";
            } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
                // A valued option in last place has nothing left to take.
                if (i + 1 >= argc) {
                    error = a + " needs a value";
                    return false;
                }
                out.options[a] = argv[++i];
            } else {
                error = "unknown option " + a;
                return false;
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

// Loads config.json first, so a folder without a valid config fails before the database is opened;
// the config is filled in for the caller either way.
bool OpenStore(const fs::path& data, Store& store, Config& config, std::string& error) {
    if (!Config::Load(data, config, error)) return false;
    return store.Open(DataPaths(data).Database().string(), error);
}

// Reads only the first line, so a password file with several lines gives its first; when both
// options are present, standard input wins.
std::optional<std::string> ReadPassword(const Args& args, std::string& error) {
    std::string password;
    if (args.options.count("--password-stdin")) {
        if (!std::getline(std::cin, password)) {
            error = "no password on standard input";
            return std::nullopt;
        }
    } else if (args.options.count("--password-file")) {
        std::ifstream f(args.options.at("--password-file"));
        if (!f || !std::getline(f, password)) {
            error = "cannot read the password file";
            return std::nullopt;
        }
    } else {
        error = "give the password with --password-stdin or --password-file";
        return std::nullopt;
    }
    // Drops one trailing CR, so a file saved with CR LF line ends gives the same password as one
    // saved with LF.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        error = "the password is empty";
        return std::nullopt;
    }
    return password;
}

// Can run again on an existing folder: existing directories are accepted, and config.json is
// written only when it is missing, so its FTP password is kept.
int Init(const fs::path& data) {
    std::error_code ec;
    DataPaths paths(data);
    for (const fs::path& dir :
         {paths.root, paths.EngineFolder(), paths.Outbox(), paths.Www(), paths.Generated()}) {
        fs::create_directories(dir, ec);
        if (ec) return Fail("cannot create " + dir.string() + ": " + ec.message());
    }
    ::chmod(paths.root.c_str(), 0700);
    std::string error;
    if (!fs::exists(paths.Config())) {
        Config config = Config::Defaults();
        // Only a config written fresh here receives a random FTP password.
        config.ftpPassword = RandomHex(12);
        if (!config.Save(data, error)) return Fail(error);
    }
    Config config;
    Store store;
    // Opening the store confirms that the config loads and the database opens before success is
    // reported.
    if (!OpenStore(data, store, config, error)) return Fail(error);
    std::cout << "data folder ready: " << data.string() << "\n";
    return 0;
}

// Serves both add-account (create true) and set-password (create false); the password is read
// before the store opens, so a missing password fails without touching the data folder.
int AddAccount(const fs::path& data, const Args& args, bool create) {
    if (args.positional.size() != 1) return Fail("give exactly one e-mail address");
    std::string error;
    auto password = ReadPassword(args, error);
    if (!password) return Fail(error);
    Config config;
    Store store;
    if (!OpenStore(data, store, config, error)) return Fail(error);
    std::string email = args.positional[0];
    // Only the presence of "@" is checked.
    if (email.find('@') == std::string::npos) return Fail("not an e-mail address: " + email);
    // The hash cost comes from the folder's config, so the operation and memory limits set there
    // apply to every new hash.
    std::string hash = HashPassword(*password, config.pwhashOpsLimit, config.pwhashMemLimit);
    if (hash.empty()) return Fail("cannot hash the password");
    if (create) {
        if (!store.AddAccount(email, hash, error)) return Fail(error);
    } else {
        // set-password finds the account by e-mail and replaces only its hash.
        auto account = store.FindAccount(email);
        if (!account) return Fail("no account " + email);
        if (!store.SetPasswordHash(account->id, hash)) return Fail("cannot store the password");
    }
    return 0;
}

// The site file is parsed completely before the store opens, so a malformed file changes nothing;
// positional[0] is the e-mail and positional[1] the file.
int SetSite(const fs::path& data, const Args& args) {
    if (args.positional.size() != 2) return Fail("give an e-mail address and a site file");
    std::string error, text;
    if (!ReadFile(args.positional[1], text)) return Fail("cannot read " + args.positional[1]);
    std::map<std::string, std::string> fields;
    if (!ParseSiteFile(text, fields, error)) return Fail(args.positional[1] + ": " + error);
    Config config;
    Store store;
    if (!OpenStore(data, store, config, error)) return Fail(error);
    auto account = store.FindAccount(args.positional[0]);
    if (!account) return Fail("no account " + args.positional[0]);
    if (!store.SetSite(account->id, fields, error)) return Fail(error);
    return 0;
}

// As with SetSite, the hints file is parsed before the store opens, so a bad file leaves the
// stored hints untouched.
int SetHints(const fs::path& data, const Args& args) {
    if (args.positional.size() != 1) return Fail("give one hints file");
    std::string error, text;
    if (!ReadFile(args.positional[0], text)) return Fail("cannot read " + args.positional[0]);
    std::vector<std::pair<int, std::string>> hints;
    if (!ParseHintsFile(text, hints, error)) return Fail(args.positional[0] + ": " + error);
    Config config;
    Store store;
    if (!OpenStore(data, store, config, error)) return Fail(error);
    if (!store.SetHints(hints, error)) return Fail(error);
    std::cout << hints.size() << " hints stored\n";
    return 0;
}

// Every positional argument is an engine list; any unreadable or unparsable file ends the command
// before PublishEngines runs, so nothing is published partway.
int Publish(const fs::path& data, const Args& args) {
    if (args.positional.empty()) return Fail("give one or more engine lists (JSON)");
    std::string error;
    Config config;
    Store store;
    if (!OpenStore(data, store, config, error)) return Fail(error);
    std::string base = args.options.count("--base-url") ? args.options.at("--base-url")
                                                        : config.baseUrl;
    if (base.empty()) base = "http://127.0.0.1:8417";
    // Several lists are published one after the other, as one database.
    std::vector<ListedEngine> list;
    for (const std::string& file : args.positional) {
        std::string text;
        if (!ReadFile(file, text)) return Fail("cannot read " + file);
        std::vector<ListedEngine> part;
        if (!ParseEngineList(text, base, part, error)) return Fail(file + ": " + error);
        // File order is kept: the first file's engines come first in the published list.
        list.insert(list.end(), part.begin(), part.end());
    }
    std::string version;
    if (!PublishEngines(DataPaths(data), store, list, version, error)) return Fail(error);
    std::cout << list.size() << " engines published, template version " << version << "\n";
    return 0;
}

// Options override the ServeOptions defaults only when they are given; the config and store live
// in this frame for the whole run of the service.
int Serve(const fs::path& data, const Args& args) {
    ServeOptions options;
    if (args.options.count("--host")) options.host = args.options.at("--host");
    if (args.options.count("--port")) {
        try {
            // std::stoi reads a leading number, so "80x" becomes 80; text without a leading
            // number, or beyond int range, throws.
            options.port = std::stoi(args.options.at("--port"));
        } catch (...) {
            return Fail("--port needs a number");
        }
        // 0 is allowed and asks for a free port.
        if (options.port < 0 || options.port > 65535) return Fail("--port out of range");
    }
    if (args.options.count("--base-url")) options.baseUrl = args.options.at("--base-url");
    options.allowPrivateFetch = args.options.count("--allow-private-fetch") > 0;
    options.quiet = args.options.count("--quiet") > 0;

    std::string error;
    Config config;
    Store store;
    if (!OpenStore(data, store, config, error)) return Fail(error);

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the
    // server; the worker threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must happen before any thread starts, so every later thread inherits the block and only the
    // waiter's sigwait takes these signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    HttpService service(DataPaths(data), config, store, options);
    if (!service.Bind(error)) return Fail(error);
    // Written after Bind, so with --port 0 the file holds the port that was actually taken.
    if (args.options.count("--port-file")) {
        if (!WriteFileAtomic(args.options.at("--port-file"),
                             std::to_string(service.Port()) + "\n", error))
            return Fail(error);
    }
    if (!options.quiet) {
        std::cerr << "kestrix-server listening on " << options.host << ":" << service.Port()
                  << (options.allowPrivateFetch ? " (private addresses may be fetched)" : "")
                  << "\n";
    }
    // The waiter blocks in sigwait until SIGINT or SIGTERM arrives, then calls Stop on the
    // service.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        service.Stop();
    });
    // Blocks this thread for the whole run of the service.
    bool ok = service.Listen();
    // Wake the waiter when the loop ended on its own.
    if (waiter.joinable()) {
        // Sends SIGTERM straight to the waiter, so its sigwait returns and join can finish even
        // when no signal came from outside.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    return ok ? 0 : Fail("the server stopped with an error");
}

}  // namespace

// With fewer than two arguments after the program name, the usage text is shown. libsodium and
// curl are set up before any command runs, and curl's global state is released after the
// dispatched command returns.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << kUsage;
        // "kestrix-server --help" exits with 0; "kestrix-server init" without a folder exits with
        // 2.
        return argc == 2 && (std::strcmp(argv[1], "--help") == 0) ? 0 : 2;
    }
    if (!InitCrypto()) return Fail("libsodium cannot start");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string command = argv[1];
    fs::path data = argv[2];
    Args args;
    std::string error;
    // One option list serves every command, and it is checked before the command name, so an
    // unknown option fails even alongside an unknown command.
    if (!ParseArgs(argc, argv, 3,
                   {"--password-file", "--base-url", "--host", "--port", "--port-file"},
                   {"--password-stdin", "--allow-private-fetch", "--quiet"}, args, error))
        return Fail(error);
    int rc;
    if (command == "init") {
        rc = Init(data);
    } else if (command == "add-account") {
        rc = AddAccount(data, args, true);
    } else if (command == "set-password") {
        rc = AddAccount(data, args, false);
    } else if (command == "set-site") {
        rc = SetSite(data, args);
    } else if (command == "set-hints") {
        rc = SetHints(data, args);
    } else if (command == "publish-engines") {
        rc = Publish(data, args);
    } else if (command == "serve") {
        rc = Serve(data, args);
    } else {
        std::cerr << kUsage;
        rc = 2;
    }
    curl_global_cleanup();
    return rc;
}
