// One in-process session, engine against the scripted phone: 1,000 PC-side Adds of 5 KB and
// 1,000 phone-side Adds. Reports messages and items per second and the peak heap the session
// adds on top of what the test fixtures hold before it starts.
//
// Run: build/release/bin/bench_syncml_session
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "syncml/engine/keelson12.h"
#include "syncml/testing/memory_storage.h"
#include "syncml/testing/scripted_phone.h"

// --- heap accounting: every malloc of the process goes through here ---
extern "C" {
// glibc's own allocator entry points: the replacements below call these, so taking over malloc
// does not recurse into itself.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
// g_current holds the usable bytes live now, and g_peak the highest value seen since BM_Session
// last reset it.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Counts malloc_usable_size, so allocator rounding is included. fetch_add returns the old total,
// so the delta is added again; e.g. 1,000 live plus a 48-byte block gives now = 1,048, and the
// compare-exchange loop retries until the peak is at least that.
void account(void* p, long long sign) {
    if (p == nullptr)
        return;
    const long long now = g_current.fetch_add(sign * static_cast<long long>(malloc_usable_size(p))) +
                          sign * static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    account(p, 1);
    return p;
}
void* calloc(size_t n, size_t m) {
    void* p = __libc_calloc(n, m);
    account(p, 1);
    return p;
}
void* realloc(void* old, size_t n) {
    // The old block's size is taken off before realloc may free it; if realloc fails, the old
    // block survives and its size is added back.
    account(old, -1);
    void* p = __libc_realloc(old, n);
    account(p != nullptr ? p : old, 1);
    return p;
}
void free(void* p) {
    account(p, -1);
    __libc_free(p);
}
// aligned_alloc and posix_memalign both funnel here, so each aligned block is counted once.
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    account(p, 1);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    *out = memalign(alignment, n);
    return *out != nullptr ? 0 : 12;
}
}

using namespace keelson::testing;

namespace {

// 1,000 items each way at 5 KB; at 80 Adds per message the phone sends 13 Sync messages, 12 full
// and one with 40.
constexpr int kItems = 1000;
constexpr size_t kItemSize = 5 * 1024;
constexpr int kPhoneAddsPerMessage = 80;

// A store that forgets what the phone adds, so only the session's own memory is measured.
class ForgetfulStorage : public MemoryStorage {
public:
    // Hands out "g1", "g2" and so on without keeping the data; BM_Session checks m_added against
    // kItems. SetMap likewise records nothing.
    int AddItem(const std::string&, const std::string&, const uint8_t*, size_t, std::string* newGuid) override {
        *newGuid = "g" + std::to_string(++m_added);
        return 201;
    }
    int SetMap(const std::string&, const std::string&) override { return 1; }
    int m_added = 0;
};

struct PhoneState {
    int addsSent = 0;
    // One 5 KB body shared by every phone Add.
    std::string object = std::string(kItemSize, 'm');
};

PhoneReply phoneStep(ScriptedPhone& p, PhoneState& state) {
    PhoneMessage m = p.message();
    // The opening exchange: the engine has sent exactly one message and no Adds have gone out yet,
    // so the phone acknowledges it and alerts ./Email.
    if (p.sent().size() == 1 && state.addsSent == 0) {
        acknowledgeAll(p.lastSent(), m);
        m.alert(200, "./Email", "Email", "00000000T000000Z", "N1").final();
        return PhoneReply::of(m);
    }
    // After the opening exchange every reply acknowledges the engine's last message. Adds go out
    // in batches, and only the batch that reaches kItems is marked final. After that, each reply
    // maps the GUIDs that acknowledgeAll returned and closes with Final when the engine's last
    // message was final, else with alert code 222.
    const std::vector<std::string> guids = acknowledgeAll(p.lastSent(), m);
    if (state.addsSent < kItems) {
        m.sync("./Email", "Email");
        for (int i = 0; i < kPhoneAddsPerMessage && state.addsSent < kItems; ++i, ++state.addsSent) {
            m.add("P" + std::to_string(state.addsSent), state.object);
        }
        m.endSync().final(state.addsSent >= kItems);
        return PhoneReply::of(m);
    }
    if (!guids.empty()) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const std::string& g : guids)
            pairs.emplace_back("L" + g, g);
        m.map("./Email", "Email", pairs);
    }
    if (p.lastSent().final) {
        m.final();
    } else {
        m.alertCode(222);
    }
    return PhoneReply::of(m);
}

// Setup runs with timing paused: a phone keeping two history entries, a store with 1,000 pending 5
// KB adds, and 400 scripted steps. The heap baseline is taken after setup, so the peak excludes
// these fixtures.
void BM_Session(benchmark::State& state) {
    long long messages = 0;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<CDeviceProfile>();
        auto phone = std::make_unique<ScriptedPhone>();
        phone->historyLimit = 2;
        auto store = std::make_unique<ForgetfulStorage>();
        for (int i = 0; i < kItems; ++i) {
            store->changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G" + std::to_string(i), kItemSize));
        }
        auto phoneState = std::make_shared<PhoneState>();
        // Every step shares one PhoneState through the shared_ptr, so each call carries on from
        // the counts the last call left.
        for (int i = 0; i < 400; ++i) {
            phone->then([phoneState](ScriptedPhone& p) { return phoneStep(p, *phoneState); });
        }
        auto engine = std::make_unique<CKeelson12>();
        engine->SetDeviceProfile(profile.get());
        engine->RegisterCommunicaton(phone.get());
        engine->RegisterSyncItem(store.get(), nullptr, "./Email", "Email");
        // Resetting the peak to the live total makes g_peak minus baseline the session's own
        // growth.
        const long long baseline = g_current.load();
        g_peak.store(baseline);
        state.ResumeTiming();

        const int ok = engine->SyncProcess();

        state.PauseTiming();
        if (ok != 1 || store->m_added != kItems)
            state.SkipWithError("the session did not complete");
        // Overwritten each iteration, so the reported peak is the last iteration's.
        peak = g_peak.load() - baseline;
        messages += phone->count("Send") + phone->count("Receive");
        // The engine is destroyed while timing is paused, keeping its teardown out of the
        // measurement and ahead of the profile, phone and store it was given.
        engine.reset();
        state.ResumeTiming();
    }
    // messages is summed over all iterations, and kIsRate divides it by the total time.
    state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
    state.counters["items_per_s"] = benchmark::Counter(
        static_cast<double>(2 * kItems) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_alloc_bytes"] = static_cast<double>(peak);
}

// Three fixed iterations in wall-clock time, since the session's cost is mostly real work and
// repeated runs are expensive.
BENCHMARK(BM_Session)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
