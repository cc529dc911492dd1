// The hot pieces of a scan, one at a time: taking a record apart, the number
// text of the status rows, drawing the rows into the screen model, and
// turning the model's differences into a terminal frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "scan/match_list.h"
#include "scan/scan.h"
#include "scan/status_screen.h"
#include "scan/user_record.h"
#include "scan/user_record_maker.h"
#include "text/format_number.h"

using namespace kudomatic;

namespace {

// One block of records as a board holds them: names and cities of mixed
// lengths, leftover bytes after the NULs, levels spread over a few values.
std::vector<char> recordBlock(size_t records) {
    std::vector<char> block;
    block.reserve(records * recordSize);
    for (size_t i = 0; i < records; ++i) {
        std::string name = "User Number " + std::to_string(i);
        std::string city = std::string("Springfield, ST ") + std::to_string(i % 977);
        std::string record = makeRecord(name.substr(0, 5 + i % 25), city.substr(0, 3 + i % 27), int16_t(10 * (i % 7)));
        block.insert(block.end(), record.begin(), record.end());
    }
    return block;
}

void extractRecords(benchmark::State& state) {
    const size_t records = 4096;
    std::vector<char> block = recordBlock(records);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i < records; ++i) {
            UserRecord record;
            extractRecord(block.data() + i * recordSize, record);
            sum += record.name.size() + record.city.size() + uint16_t(record.securityLevel);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(records * recordSize));
}
BENCHMARK(extractRecords);

void formatCount(benchmark::State& state) {
    float count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(count));
        count += 1;
        if (count > 1e6f) count = 0;
    }
}
BENCHMARK(formatCount);

void formatRecordCount(benchmark::State& state) {
    float count = 1000000.0f / 3.0f;  // a fraction: every digit is worked out
    for (auto _ : state) benchmark::DoNotOptimize(formatNumber(count));
}
BENCHMARK(formatRecordCount);

void formatPercentage(benchmark::State& state) {
    int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(value));
        value = int16_t((value + 1) % 101);
    }
}
BENCHMARK(formatPercentage);

// One matched user into both match-list files, in a scratch directory; the
// files are made anew every so often, as a scan of that many users would.
void appendMatches(benchmark::State& state) {
    char scratch[] = "/tmp/kudo-bench-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const int perScan = 300000;
    int done = 0;
    auto lists = std::make_unique<MatchListFiles>();
    startMatchListFiles(*lists);
    for (auto _ : state) {
        appendMatch(*lists, "USER 0000123", "CITY 456, STATE");
        if (++done == perScan) {
            state.PauseTiming();
            closeMatchListFiles(*lists);
            lists = std::make_unique<MatchListFiles>();
            startMatchListFiles(*lists);
            done = 0;
            state.ResumeTiming();
        }
    }
    closeMatchListFiles(*lists);
    removeMatchListFiles(*lists);
    if (chdir("/") != 0 || rmdir(scratch) != 0) state.SkipWithError("scratch directory left behind");
}
BENCHMARK(appendMatches);

ScanTotals sampleTotals(uint32_t done) {
    ScanTotals totals;
    totals.sizeInBytes = uint64_t(1000000) * recordSize;
    totals.totalUsers = 1000000;
    totals.recordsDone = done;
    totals.found1 = done / 10;
    totals.found2 = done / 7;
    totals.found3 = done / 20;
    return totals;
}

// What one record's redraw cost when the rows were drawn for every record.
void drawStatusRows(benchmark::State& state) {
    Console console;
    uint32_t done = 0;
    for (auto _ : state) {
        showStatusRows(console, sampleTotals(done));
        benchmark::DoNotOptimize(console.cells[9][40]);
        done = (done + 1) % 1000000;
    }
}
BENCHMARK(drawStatusRows);

void printItem(benchmark::State& state) {
    Console console;
    for (auto _ : state) {
        setColor(console, Colour::lightMagenta, Colour::black);
        locate(console, 10, 43);
        printLine(console, "% of Users:");
        benchmark::DoNotOptimize(console.cells[9][43]);
    }
}
BENCHMARK(printItem);

// One frame of a running scan: the status rows changed since the last one,
// their differences written to a terminal (here the null device).
void sendStatusFrame(benchmark::State& state) {
    Terminal terminal;
    terminal.outputFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    terminal.outputIsTerminal = true;
    Console console;
    console.terminal = &terminal;
    showSearchLabels(console);
    showNow(console);
    uint32_t done = 0;
    for (auto _ : state) {
        done = (done + 4096) % 1000000;
        showStatusRows(console, sampleTotals(done));
        showNow(console);
    }
    state.counters["bytes/frame"] =
        benchmark::Counter(double(terminal.state.bytesSent), benchmark::Counter::kAvgIterations);
    ::close(terminal.outputFd);
}
BENCHMARK(sendStatusFrame);

// The check a scan makes after every block when no frame is due.
void askFrameDue(benchmark::State& state) {
    Terminal terminal;
    terminal.outputFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    terminal.outputIsTerminal = true;
    Console console;
    console.terminal = &terminal;
    showNow(console);
    for (auto _ : state) benchmark::DoNotOptimize(frameDueNow(console));
    ::close(terminal.outputFd);
}
BENCHMARK(askFrameDue);

}  // namespace

BENCHMARK_MAIN();
