// Round trip (encode then decode) of 100,000 invoice-like rows of 30 fields through the packet
// codec, through QJsonDocument, and through bare CBOR values: the codec should be well ahead of
// JSON and close to the bare floor.

#include "bench/packet/baselines.h"
#include "bench/packet/invoice_rows.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace nfe::data;
using nfe::bench::invoiceRows;

namespace {

constexpr int rowCount = 100'000;

const DataPacket& sample() {
    static const DataPacket packet = invoiceRows(rowCount);
    return packet;
}

template <QByteArray (*encode)(const DataPacket&), DataPacket (*decode)(const QByteArray&)>
void roundTrip(benchmark::State& state) {
    const DataPacket& packet = sample();
    // Checked once, untimed: a baseline that lost data would not be a baseline.
    if (decode(encode(packet)) != packet) {
        state.SkipWithError("round trip changed the packet");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = encode(packet);
        bytes = encoded.size();
        benchmark::DoNotOptimize(decode(encoded));
    }
    state.counters["bytes"] = double(bytes);
    state.counters["rows/s"] =
        benchmark::Counter(double(rowCount), benchmark::Counter::kIsIterationInvariantRate);
}

QByteArray encodeCodec(const DataPacket& p) {
    return encodePacket(p);
}
DataPacket decodeCodec(const QByteArray& b) {
    return decodePacket(b);
}

struct Seconds {
    double real = 0;
    double cpu = 0;
};

// Keeps each benchmark's times per iteration so the ratios can be printed after the table. Both
// clocks are kept: on a shared machine the CPU time is the steadier of the two.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = {run.real_accumulated_time / double(run.iterations),
                                                 run.cpu_accumulated_time / double(run.iterations)};
        }
    }
    std::map<std::string, Seconds> seconds;
};

void printRatios(const char* clock, double codec, double json, double bare) {
    std::printf(
        "%s: codec %.1f ms, JSON %.1f ms, bare CBOR %.1f ms; JSON / codec = %.2fx (target >= 5x), "
        "codec / bare CBOR = %.2fx (target <= 2x)\n",
        clock, codec * 1e3, json * 1e3, bare * 1e3, json / codec, codec / bare);
}

} // namespace

BENCHMARK(roundTrip<encodeCodec, decodeCodec>)
    ->Name("packet_codec")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(roundTrip<nfe::bench::encodeJson, nfe::bench::decodeJson>)
    ->Name("json_baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(roundTrip<nfe::bench::encodeBareCbor, nfe::bench::decodeBareCbor>)
    ->Name("bare_cbor_floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& s = reporter.seconds;
    const auto codec = s.find("packet_codec/real_time");
    const auto json = s.find("json_baseline/real_time");
    const auto bare = s.find("bare_cbor_floor/real_time");
    if (codec != s.end() && json != s.end() && bare != s.end()) {
        std::printf("\nround trip of %d rows x 30 fields\n", rowCount);
        printRatios("real time", codec->second.real, json->second.real, bare->second.real);
        printRatios("CPU time ", codec->second.cpu, json->second.cpu, bare->second.cpu);
    }
    benchmark::Shutdown();
    return 0;
}
