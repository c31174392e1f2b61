// Load and save of a submission log of 100,000 rows.
//
//   csv_bench --generate=PATH      writes the log file used here and exits
//   csv_bench [--csv_file=PATH]    times it (a file of its own when no path is
//                                  given); Google Benchmark flags apply
//
// bench/csv_compare.sh runs this beside Python's csv module on the same file.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/store/Mlb2.h"
#include "core/store/Records.h"

namespace {

// Row count of every generated log; BM_LoadAndSave multiplies its iterations by this for the
// items-per-second figure, so a --csv_file with a different row count skews that rate.
constexpr long kRows = 100000;
// Path read by every benchmark; main sets it from --csv_file, or to a log generated in a fresh
// temp folder, before any benchmark runs.
std::string gCsvFile;
// Target of the save benchmarks; main sets it to the input path plus ".out" and deletes it after
// the run.
std::string gOutFile;

kestrix::TMlb2 MakeLog(long rows) {
    static const char* const kStatus[] = {"Success",      "Failed",       "Not found", "Forbidden",
                                          "Server Error", "System error", "Validate"};
    kestrix::TMlb2 log;
    for (const auto& field : kestrix::LogTableFields()) {
        log.AddField(field);
    }
    for (long i = 0; i < rows; ++i) {
        log.AddRow();
        // Selects the last row, the one AddRow just added, so the SetValue calls below fill it and
        // not an earlier row.
        log.GoToRow(log.RowCount());
        log.SetValue("URL", "www.site" + std::to_string(i % 40) + ".example.com/products/page" +
                                std::to_string(i % 9) + ".html");
        std::string engine = "Engine " + std::to_string(i % 2500) + " Web Directory";
        // Every 97th engine name (i = 0, 97, 194, ...) gets embedded double quotes, so some values
        // carry quote characters through save and load.
        if (i % 97 == 0) {
            engine += " \"Best\" Links, Inc.";
        }
        log.SetValue("Engine", engine);
        // Month part runs 1..12 and day part 1..28.
        log.SetValue("Submitted",
                     std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/2026");
        log.SetValue("Status", kStatus[i % 7]);
        log.SetValue("Nbsubmit", std::to_string(1 + i % 13));
        log.SetValue("Nbsuccess", std::to_string(i % 5));
    }
    return log;
}

void BM_LoadAndSave(benchmark::State& state) {
    for (auto _ : state) {
        kestrix::TMlb2 t;
        // Save is skipped when load fails; either failure stops the benchmark with an error
        // instead of timing partial work.
        if (!t.LoadFromFile(gCsvFile) || !t.SaveToFile(gOutFile)) {
            state.SkipWithError("file error");
            break;
        }
        benchmark::DoNotOptimize(t.RowCount());
    }
    // Items are rows, so the report reads as rows loaded and saved per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadAndSave)->Unit(benchmark::kMillisecond);

// Times load alone; a new table per iteration means each load starts empty.
void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        kestrix::TMlb2 t;
        t.LoadFromFile(gCsvFile);
        benchmark::DoNotOptimize(t.RowCount());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Loads once outside the loop, so only SaveToFile is timed, rewriting gOutFile on every iteration.
void BM_Save(benchmark::State& state) {
    kestrix::TMlb2 t;
    t.LoadFromFile(gCsvFile);
    for (auto _ : state) {
        t.SaveToFile(gOutFile);
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Finding one engine's row in the log, as the engine list does per engine.
void BM_SeekEngine(benchmark::State& state) {
    kestrix::TMlb2 t;
    t.LoadFromFile(gCsvFile);
    for (auto _ : state) {
        // Restarts from row 1 on every iteration so each one scans the same span.
        t.GoToRow(1);
        t.InitSearch(kestrix::TMlb2::Forward);
        bool found = false;
        // In the generated log the name matches rows with i = 2499, 4999, ...; the first of them
        // already has the wanted URL (2499 % 40 = 19, 2499 % 9 = 6), so the loop breaks there.
        while (t.Seek("Engine", "=", "Engine 2499 Web Directory")) {
            if (t.Value("URL") == "www.site19.example.com/products/page6.html") {
                found = true;
                break;
            }
        }
        // Pairs with InitSearch and is reached on the break path too.
        t.EndSearch();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SeekEngine)->Unit(benchmark::kMicrosecond);

// Finds the first "name=value" argument, stores the text after '=' and removes that argument by
// shifting later ones down, so benchmark::Initialize never sees it; a bare "name" without '=' is
// not taken and value stays unchanged.
bool TakeFlag(int& argc, char** argv, const char* name, std::string& value) {
    const size_t len = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') {
            value = argv[i] + len + 1;
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string generate;
    // --generate writes the file and exits before any benchmark setup.
    if (TakeFlag(argc, argv, "--generate", generate)) {
        kestrix::TMlb2 log = MakeLog(kRows);
        if (!log.SaveToFile(generate)) {
            std::fprintf(stderr, "%s\n", log.LastFileError().c_str());
            return 1;
        }
        return 0;
    }

    std::string tempDir;
    // Without --csv_file, mkdtemp replaces the six X with a unique name and creates that folder,
    // and a generated log is written into it.
    if (!TakeFlag(argc, argv, "--csv_file", gCsvFile)) {
        char tmpl[] = "/tmp/kestrix-csv-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        tempDir = tmpl;
        gCsvFile = tempDir + "/log.csv";
        kestrix::TMlb2 log = MakeLog(kRows);
        if (!log.SaveToFile(gCsvFile)) {
            std::fprintf(stderr, "%s\n", log.LastFileError().c_str());
            return 1;
        }
    }
    gOutFile = gCsvFile + ".out";

    // Our own flags were already removed by TakeFlag, so anything left that Google Benchmark does
    // not know ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Only the generated input and its folder are removed; a file given with --csv_file is kept.
    std::remove(gOutFile.c_str());
    if (!tempDir.empty()) {
        std::remove(gCsvFile.c_str());
        rmdir(tempDir.c_str());
    }
    return 0;
}
