// The dataset against plain containers holding the same rows, measured in one run. Each pair is
// named <Case>_Ours / <Case>_Baseline; the program ends with their ratios, taken on CPU time so a
// busy shared machine does not decide them.

#include "platform/data/dataset.h"

#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace nfe::data;

namespace {

using Row = std::vector<QVariant>;

const QString& text(const QVariant& v) {
    return *static_cast<const QString*>(v.constData());
}

// Invoice keys in random order: 50 branches, launch numbers unique within the table.
std::vector<Row> invoiceRows(int count) {
    QRandomGenerator rng(42);
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(1 + rng.bounded(50)).rightJustified(4, u'0'),
                        QString::number(i).rightJustified(10, u'0'),
                        double(rng.bounded(100000)) / 100});
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    return rows;
}

DataPacket invoicePacket(const std::vector<Row>& rows) {
    DataPacket p;
    p.fields = {{"CDFILIAL", FieldKind::String, 4},
                {"NRLANCTONF", FieldKind::String, 10},
                {"VRNOTAFISC", FieldKind::Float, 0}};
    p.rows.reserve(qsizetype(rows.size()));
    for (const Row& r : rows)
        p.rows.append(PacketRow{RowState::Unchanged, QList<QVariant>(r.begin(), r.end()), {}});
    return p;
}

struct InvoiceTable {
    std::vector<Row> rows;
    TClientDataSet ds{"cdsRomaneioNF"};
};

InvoiceTable& table(int count) {
    static std::map<int, std::unique_ptr<InvoiceTable>> tables;
    auto& t = tables[count];
    if (!t) {
        t = std::make_unique<InvoiceTable>();
        t->rows = invoiceRows(count);
        t->ds.SetData(invoicePacket(t->rows));
    }
    return *t;
}

bool keyLess(const Row& a, const Row& b) {
    const int c = QString::compare(text(a[0]), text(b[0]));
    return c != 0 ? c < 0 : QString::compare(text(a[1]), text(b[1])) < 0;
}

void Locate_Ours(benchmark::State& state) {
    InvoiceTable& t = table(int(state.range(0)));
    t.ds.SetIndexFieldNames("CDFILIAL;NRLANCTONF");
    size_t i = 0;
    for (auto _ : state) {
        const Row& key = t.rows[(i += 7919) % t.rows.size()];
        benchmark::DoNotOptimize(t.ds.Locate("CDFILIAL;NRLANCTONF", QVariantList{key[0], key[1]}));
    }
}

void Locate_Baseline(benchmark::State& state) {
    InvoiceTable& t = table(int(state.range(0)));
    std::vector<Row> sorted = t.rows;
    std::sort(sorted.begin(), sorted.end(), keyLess);
    size_t i = 0;
    for (auto _ : state) {
        const Row& key = t.rows[(i += 7919) % t.rows.size()];
        benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), key, keyLess));
    }
}

void SortTwoFields_Ours(benchmark::State& state) {
    InvoiceTable& t = table(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        t.ds.SetIndexFieldNames("");
        state.ResumeTiming();
        t.ds.SetIndexFieldNames("CDFILIAL;NRLANCTONF");
    }
}

void SortTwoFields_Baseline(benchmark::State& state) {
    InvoiceTable& t = table(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Row> rows = t.rows;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), keyLess);
        benchmark::DoNotOptimize(rows.data());
    }
}

// 30 columns as an invoice item has them: texts, values, counts and dates.
constexpr int kColumns = 30;

TFieldType columnType(int c) {
    return c < 12 ? ftString : c < 24 ? ftFloat : c < 27 ? ftInteger : ftDateTime;
}

Row sampleValues(int row) {
    Row values(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        switch (columnType(c)) {
        case FieldKind::String:
            values[size_t(c)] = QString("T%1-%2").arg(c).arg(row % 1000);
            break;
        case FieldKind::Float:
            values[size_t(c)] = row * 0.5 + c;
            break;
        case FieldKind::Integer:
            values[size_t(c)] = qint64(row + c);
            break;
        default:
            values[size_t(c)] = QDateTime(QDate(2026, 1, 1 + c % 28), QTime(0, 0));
            break;
        }
    }
    return values;
}

std::vector<Row> sampleRows() {
    std::vector<Row> rows;
    for (int i = 0; i < 64; ++i)
        rows.push_back(sampleValues(i));
    return rows;
}

void AppendPost_Ours(benchmark::State& state) {
    const std::vector<Row> samples = sampleRows();
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = std::make_unique<TClientDataSet>("cdsItemProduto");
        std::vector<TField*> fields;
        for (int c = 0; c < kColumns; ++c)
            fields.push_back(&ds->AddField(QString("CAMPO%1").arg(c), columnType(c), 20));
        ds->CreateDataSet();
        state.ResumeTiming();
        for (int r = 0; r < count; ++r) {
            const Row& values = samples[size_t(r) % samples.size()];
            ds->Append();
            for (int c = 0; c < kColumns; ++c)
                fields[size_t(c)]->SetValue(values[size_t(c)]);
            ds->Post();
        }
        benchmark::DoNotOptimize(ds->ChangeCount());
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
}

void AppendPost_Baseline(benchmark::State& state) {
    const std::vector<Row> samples = sampleRows();
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::vector<Row> rows;
        for (int r = 0; r < count; ++r) {
            const Row& values = samples[size_t(r) % samples.size()];
            Row row(kColumns);
            for (int c = 0; c < kColumns; ++c)
                row[size_t(c)] = values[size_t(c)];
            rows.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
}

BENCHMARK(Locate_Ours)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Locate_Baseline)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortTwoFields_Ours)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortTwoFields_Baseline)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendPost_Ours)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AppendPost_Baseline)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps every result so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the mean stands for the case.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatios(const std::map<std::string, double>& times) {
    std::printf("\n%-36s %14s %14s %8s\n", "case (CPU time)", "ours", "baseline", "ratio");
    for (const auto& [name, ours] : times) {
        const auto at = name.find("_Ours");
        if (at == std::string::npos)
            continue;
        std::string baseline = name;
        baseline.replace(at, 5, "_Baseline");
        if (auto it = times.find(baseline); it != times.end())
            std::printf("%-36s %14.3f %14.3f %8.2f\n", name.c_str(), ours, it->second,
                        ours / it->second);
    }
    const auto small = times.find("Locate_Ours/100000"), large = times.find("Locate_Ours/1000000");
    if (small != times.end() && large != times.end())
        std::printf("Locate growth from 100,000 to 1,000,000 rows: %.2fx\n",
                    large->second / small->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.times);
    benchmark::Shutdown();
    return 0;
}
