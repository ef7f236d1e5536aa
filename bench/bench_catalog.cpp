// Catalog decoding, index building and per-keystroke search over synthetic
// catalogs of 10k to 1M skills.
//
//   bench_catalog                         Google Benchmark cases
//   bench_catalog --memory COUNT          resident memory of a decoded catalog plus its index
//   bench_catalog --keystrokes COUNT      per-keystroke search times: median, 99th percentile

#include "BenchSupport.h"

#include "CatalogDecoder.h"
#include "SkillSearchIndex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <map>

using namespace velmora;

namespace {

// The skill counts every registered case runs at, in this order. The largest count generates its
// catalog folder on first use.
const int kSizes[] = {10000, 50000, 100000, 200000, 1000000};

struct Loaded {
    QByteArray bytes;
    QList<Skill> skills;
    SkillSearchIndexPtr index;
};

// The first call for a count reads, decodes and indexes its catalog and keeps it for the life of
// the process. Later calls return the same object, since std::map references stay valid as other
// counts are added. This keeps decoding out of the search timings, but every cached count stays
// resident. Both results are unwrapped with value() and are expected to hold one.
const Loaded& loaded(int count) {
    static std::map<int, Loaded> cache;
    auto it = cache.find(count);
    if (it != cache.end()) return it->second;
    Loaded l;
    l.bytes = bench::readCatalogFile(count, "skills.json");
    l.skills = catalog::decodeSkills(l.bytes).value();
    l.index = SkillSearchIndex::build(l.skills).value();
    return cache.emplace(count, std::move(l)).first->second;
}

// The file is read once, before timing. Only decoding is timed, and SetBytesProcessed reports
// throughput in bytes of JSON per second.
void BM_Decode(benchmark::State& state) {
    const QByteArray bytes = bench::readCatalogFile(int(state.range(0)), "skills.json");
    for (auto _ : state) {
        auto decoded = catalog::decodeSkills(bytes);
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();  // freeing the list is not part of decoding
        { auto drop = std::move(decoded); }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// Builds a fresh index from the cached list in each iteration. The previous index is destroyed
// while timing is paused.
void BM_BuildIndex(benchmark::State& state) {
    const Loaded& l = loaded(int(state.range(0)));
    for (auto _ : state) {
        auto index = SkillSearchIndex::build(l.skills);
        benchmark::DoNotOptimize(index);
        state.PauseTiming();
        { auto drop = std::move(index); }
        state.ResumeTiming();
    }
}

// Searches every query of the set once, adding each time in milliseconds: the
// whole ranked list, or (limit >= 0) only its best records, as the panel asks.
void searchEveryQuery(const Loaded& l, const QStringList& queries, std::vector<double>& samples,
                      qsizetype limit = -1) {
    // Each query is timed alone, so one call adds one sample per query: 66 with the current set.
    for (const QString& q : queries) {
        QElapsedTimer t;
        t.start();
        auto results = limit < 0 ? l.index->search(q, l.skills) : l.index->search(q, l.skills, limit);
        benchmark::DoNotOptimize(results);
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
}

// Samples pile up over every iteration the library chooses to run, and the counters summarise all
// of them. Peak RSS is the whole process's high-water mark, which includes the catalogs cached by
// earlier cases.
void BM_SearchKeystroke(benchmark::State& state) {
    const Loaded& l = loaded(int(state.range(0)));
    const QStringList queries = bench::keystrokeQueries();
    std::vector<double> samples;
    for (auto _ : state) searchEveryQuery(l, queries, samples);
    const auto d = bench::distribution(samples);
    state.counters["median_ms"] = d.median;
    state.counters["p99_ms"] = d.p99;
    state.counters["max_ms"] = d.max;
    state.counters["peak_rss_MiB"] = double(bench::peakRssKiB()) / 1024.0;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
}

// Decode and build each run for at least one second of timing. The search case uses the library's
// default minimum.
BENCHMARK(BM_Decode)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BuildIndex)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchKeystroke)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Meant to run as its own process, so catalogs of other sizes do not inflate the figures. This
// first read also generates the folder if needed, and it happens before the baseline is taken.
int memoryReport(int count) {
    const QByteArray bytesOnDisk = bench::readCatalogFile(count, "skills.json");
    const qint64 fileSize = bytesOnDisk.size();
    // Measured in this fresh process: resident memory before reading, then with
    // the decoded list and its index held (the file's bytes released).
    const long before = bench::currentRssKiB();
    QList<Skill> skills;
    SkillSearchIndexPtr index;
    {
        QByteArray bytes = bench::readCatalogFile(count, "skills.json");
        skills = catalog::decodeSkills(bytes).value();
    }
    // The inner buffer is released at the end of the block, so decoded − before measures the list
    // without the file's bytes.
    const long decoded = bench::currentRssKiB();
    index = SkillSearchIndex::build(skills).value();
    const long indexed = bench::currentRssKiB();
    const double fileMiB = double(fileSize) / (1024.0 * 1024.0);
    // Divides held memory by file size: a 100 MiB file whose list and index take 250 MiB prints
    // 2.50 x.
    const double heldMiB = double(indexed - before) / 1024.0;
    std::printf("skills: %d\nfile: %.1f MiB\ndecoded list: %.1f MiB\nindex: %.1f MiB\nlist + index: %.1f MiB (%.2f x the file)\npeak RSS: %.1f MiB\n",
                count, fileMiB, double(decoded - before) / 1024.0, double(indexed - decoded) / 1024.0, heldMiB,
                heldMiB / fileMiB, double(bench::peakRssKiB()) / 1024.0);
    return 0;
}

int keystrokeReport(int count) {
    const Loaded& l = loaded(count);
    const QStringList queries = bench::keystrokeQueries();
    // Makes two passes, the whole ranked list and then only the best 150. Each pass runs 20 rounds
    // of the query set, giving 1,320 samples.
    for (const qsizetype limit : {qsizetype(-1), qsizetype(150)}) {
        std::vector<double> samples;
        for (int round = 0; round < 20; ++round) searchEveryQuery(l, queries, samples, limit);
        const auto d = bench::distribution(samples);
        std::printf("skills: %d, keystrokes: %zu, %s\nmedian: %.3f ms\np99: %.3f ms\nmax: %.3f ms\n", count,
                    samples.size(), limit < 0 ? "whole ranked list" : "best 150 (what the panel shows)", d.median,
                    d.p99, d.max);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both report modes need exactly two arguments and return before Google Benchmark sees the
    // arguments. atoi turns a non-numeric COUNT into 0.
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memoryReport(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--keystrokes") == 0) return keystrokeReport(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
