// A main() for benchmark programs that compare us with a peer doing the same work in the same
// run: after the usual console table it prints, for each registered pair, our throughput as a
// ratio of the peer's (above 1.0 means we are faster).
//
//   ZEL_BENCH_RATIO("base64 encode", "BM_OurBase64Encode", "BM_PeerBase64Encode");
//   ZEL_BENCH_RATIO_MAIN();
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelbench {

struct Pair {
    std::string label;
    std::string ours;
    std::string peer;
};

inline std::vector<Pair>& pairs() {
    static std::vector<Pair> all;
    return all;
}

struct RegisterPair {
    RegisterPair(const char* label, const char* ours, const char* peer) { pairs().push_back({label, ours, peer}); }
};

// Keeps the console output and remembers each run's rate (bytes/s when set, else items/s,
// else 1/real time).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") {
                continue;
            }
            double rate = 0;
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
                rate = it->second;
            } else if (auto items = run.counters.find("items_per_second"); items != run.counters.end()) {
                rate = items->second;
            } else if (run.GetAdjustedRealTime() > 0) {
                rate = 1.0 / run.GetAdjustedRealTime();
            }
            std::string name = run.run_name.function_name;
            m_rates[name] = rate;
        }
    }

    void printRatios() const {
        std::printf("\n%-40s %10s\n", "comparison (ours / peer throughput)", "ratio");
        for (const Pair& p : pairs()) {
            auto a = m_rates.find(p.ours);
            auto b = m_rates.find(p.peer);
            if (a == m_rates.end() || b == m_rates.end() || b->second <= 0) {
                std::printf("%-40s %10s\n", p.label.c_str(), "n/a");
                continue;
            }
            std::printf("%-40s %10.2f\n", p.label.c_str(), a->second / b->second);
        }
    }

private:
    std::map<std::string, double> m_rates;
};

}  // namespace zelbench

#define ZEL_BENCH_CONCAT2(a, b) a##b
#define ZEL_BENCH_CONCAT(a, b) ZEL_BENCH_CONCAT2(a, b)
#define ZEL_BENCH_RATIO(label, ours, peer) \
    static zelbench::RegisterPair ZEL_BENCH_CONCAT(zel_ratio_, __LINE__)(label, ours, peer)

#define ZEL_BENCH_RATIO_MAIN()                        \
    int main(int argc, char** argv) {                 \
        benchmark::Initialize(&argc, argv);           \
        zelbench::RatioReporter reporter;             \
        benchmark::RunSpecifiedBenchmarks(&reporter); \
        reporter.printRatios();                       \
        benchmark::Shutdown();                        \
        return 0;                                     \
    }
