// kestrix-enginedb: builds engines.dat from JSON and shows a database as JSON.
//
//   kestrix-enginedb compile in.json out.dat
//   kestrix-enginedb dump in.dat

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "enginedb/EngineJson.h"

namespace {

int Usage() {
    std::cerr << "usage: kestrix-enginedb compile in.json out.dat\n"
                 "       kestrix-enginedb dump in.dat\n";
    return 2;
}

int Compile(const std::string& in, const std::string& out) {
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::cerr << "kestrix-enginedb: cannot open " << in << "\n";
        return 1;
    }
    const std::string json((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<kestrix::Engine> engines;
    std::string error;
    if (!kestrix::EnginesFromJson(json, engines, error)) {
        std::cerr << "kestrix-enginedb: " << in << ": " << error << "\n";
        return 1;
    }
    if (!kestrix::WriteEngineDatabase(out, engines, error)) {
        std::cerr << "kestrix-enginedb: " << error << "\n";
        return 1;
    }
    std::cerr << "kestrix-enginedb: wrote " << engines.size() << " entries to " << out << "\n";
    return 0;
}

int Dump(const std::string& in) {
    std::vector<kestrix::Engine> engines;
    std::string error;
    if (!kestrix::LoadEngineDatabase(in, engines, error)) {
        std::cerr << "kestrix-enginedb: " << error << "\n";
        return 1;
    }
    bool lossy = false;
    std::cout << kestrix::EnginesToJson(engines, &lossy);
    if (lossy)
        std::cerr << "kestrix-enginedb: some texts are not UTF-8; their bad bytes are shown as "
                     "U+FFFD\n";
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "compile" && argc == 4)
        return Compile(argv[2], argv[3]);
    if (command == "dump" && argc == 3)
        return Dump(argv[2]);
    return Usage();
}
