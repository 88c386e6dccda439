// Change detection of the DB coupler at two sizes: 100,000 items in 2,000 folders against
// 10,000 items in 200 folders, the same shape scaled down. Timed: building the change log
// (reading the change-log and state files, comparing the trees) and the pending list, after
// 1% of the items changed since the last session; and the same for a first slow sync, where
// every folder is an add and the folder order is at its busiest. The printed ratio is the cost
// of the big tree over the small one (close to linear: at most 12). For scale, the same ratio
// of a plain std::unordered_map filled with as many heap entries: what this machine's caches and
// memory make of ten times the data before any of our code runs.
// Run: build/release/bin/bench_coupler
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_main.h"
#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/testing/scoped_root.h"

namespace {

// Folders hang below a random earlier folder (a few levels deep); items spread evenly.
void buildStore(MemoryDbAction& source, int items, int folders) {
    std::mt19937 rng(7);
    std::vector<std::string> folderIds{source.RootGuid()};
    for (int f = 0; f < folders; ++f) {
        const std::string& parent = folderIds[rng() % std::min<size_t>(folderIds.size(), 50)];
        folderIds.push_back(source.AddFolder(parent, "F" + std::to_string(f)));
    }
    for (int i = 0; i < items; ++i) {
        source.AddMessage(folderIds[1 + i % folders], "M" + std::to_string(i), "x");
    }
}

// 1% of the items: half edited, a quarter moved, a quarter deleted.
void changeOnePercent(MemoryDbAction& source, int items, int folders) {
    std::mt19937 rng(11);
    const int changes = items / 100;
    for (int c = 0; c < changes; ++c) {
        const std::string id = "M" + std::to_string((c * 97) % items);
        if (!source.Has(id)) {
            continue;
        }
        switch (c % 4) {
            case 0:
            case 1:
                source.Touch(id);
                break;
            case 2:
                source.Relocate(id, "F" + std::to_string(rng() % folders));
                break;
            default:
                source.Remove(id);
                break;
        }
    }
}

std::unique_ptr<CDbCoupler> listedCoupler(MemoryDbAction& source, SYNC_SYNC_TYPE type) {
    auto coupler = std::make_unique<CDbCoupler>();
    coupler->SetDeviceProfile(nullptr, "Mail");
    coupler->SetDbAction(&source);
    (void)coupler->Initialize(type);
    coupler->SetDeviceID("IMEI:1");
    return coupler;
}

void twoWayAfterOnePercent(benchmark::State& state, int items, int folders) {
    platform::testing::ScopedZelRoot root;
    MemoryDbAction source("ROOT");
    buildStore(source, items, folders);
    {
        // The last session: a slow sync the phone took whole.
        auto first = listedCoupler(source, SYNC_SLOW);
        first->InitializeChangelogMap(SYNC_SLOW);
        SendAndConfirmAll(*first);
        first->SaveAnchor("S1", "C1");
    }
    changeOnePercent(source, items, folders);
    int pending = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto coupler = listedCoupler(source, SYNC_TWO_WAY);
        state.ResumeTiming();
        coupler->InitializeChangelogMap(SYNC_TWO_WAY);
        pending = coupler->GetChangelogCount();
        state.PauseTiming();
        coupler.reset();
        state.ResumeTiming();
    }
    state.counters["pending"] = pending;
}

void slowSync(benchmark::State& state, int items, int folders) {
    platform::testing::ScopedZelRoot root;
    MemoryDbAction source("ROOT");
    buildStore(source, items, folders);
    int pending = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto coupler = listedCoupler(source, SYNC_SLOW);
        state.ResumeTiming();
        coupler->InitializeChangelogMap(SYNC_SLOW);
        pending = coupler->GetChangelogCount();
        state.PauseTiming();
        coupler.reset();
        state.ResumeTiming();
    }
    state.counters["pending"] = pending;
}

struct Entry {
    std::string parentGuid, guid, luid, value;
    int type = 4, status = 0, isFolder = 0;
    std::string oldParentGuid;
};

void mapFill(benchmark::State& state, int count) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back("M" + std::to_string(i));
    }
    for (auto _ : state) {
        std::unordered_map<std::string, std::unique_ptr<Entry>> map;
        map.reserve(keys.size());
        for (const std::string& key : keys) {
            auto entry = std::make_unique<Entry>();
            entry->guid = key;
            map.emplace(key, std::move(entry));
        }
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
}

void BM_MapFill10k(benchmark::State& state) {
    mapFill(state, 10000);
}
void BM_MapFill100k(benchmark::State& state) {
    mapFill(state, 100000);
}

void BM_TwoWay10k(benchmark::State& state) {
    twoWayAfterOnePercent(state, 10000, 200);
}
void BM_TwoWay100k(benchmark::State& state) {
    twoWayAfterOnePercent(state, 100000, 2000);
}
void BM_SlowSync10k(benchmark::State& state) {
    slowSync(state, 10000, 200);
}
void BM_SlowSync100k(benchmark::State& state) {
    slowSync(state, 100000, 2000);
}

}  // namespace

BENCHMARK(BM_MapFill10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFill100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWay10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWay100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowSync10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowSync100k)->Unit(benchmark::kMillisecond);

// Rates are 1/time here, so "ours / peer" with the small tree as ours is the big tree's cost
// over the small tree's.
ZEL_BENCH_RATIO("two-way, cost 100k / cost 10k", "BM_TwoWay10k", "BM_TwoWay100k");
ZEL_BENCH_RATIO("slow sync, cost 100k / cost 10k", "BM_SlowSync10k", "BM_SlowSync100k");
ZEL_BENCH_RATIO("baseline map fill, cost 100k / cost 10k", "BM_MapFill10k", "BM_MapFill100k");

ZEL_BENCH_RATIO_MAIN();
