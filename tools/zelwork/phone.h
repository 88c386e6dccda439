// Phone: one phone the connection manager holds: its line, its connection properties and
// identity string, who holds it (PortLock), and a worker thread of its own that does the line's
// blocking reads and writes, one after another in the order asked.
//
// Ownership: the host's server owns its phones; destroying one detaches it: the line is broken
// off, the jobs still queued run (and fail at once) so every caller gets its answer, and the
// worker ends.
// Threads: the server's thread makes, uses and destroys it; jobs run on the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/status.h"
#include "tools/zelwork/phone_line.h"
#include "tools/zelwork/port_lock.h"

namespace zelwork {

struct PhoneConfig {
    LineSpec line;
    // The connection's properties by name, as the port's GetProperty and the device list
    // answer them.
    std::map<std::string, std::string> properties;
    // The connection's identity string (what "Application.EmailSyncType" is compared with).
    std::string identity;
};

// A phone on `line` with the simulated phone's properties: "IMEI", "Model Name" and "Name"
// (ZX-1), "TYPE" ("PHONE"), "Application.EmailSync" ("true"), "Application.EmailSyncType" (the
// identity string, "SyncML-Email") and "TXMTU" ("65535").
PhoneConfig DefaultPhoneConfig(const LineSpec& line);
// Applies one "NAME=VALUE" setting: "identity=TEXT" sets the identity string (and
// "Application.EmailSyncType" with it unless that was set), anything else a property.
platform::Status ApplyPhoneSetting(const std::string& setting, PhoneConfig* config);

class Phone {
public:
    using Job = std::function<void(PhoneLine& line)>;

    // Opens the line and starts the worker.
    static platform::Status Attach(int32_t connectionId, PhoneConfig config, std::unique_ptr<Phone>* out);
    ~Phone();
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    // Queues `job` for the worker.
    void Submit(Job job);

    int32_t connectionId() const { return m_id; }
    const PhoneConfig& config() const { return m_config; }
    // The property `name`, or nullptr.
    const std::string* property(const std::string& name) const;
    PortLock& lock() { return m_lock; }

private:
    Phone(int32_t id, PhoneConfig config, std::unique_ptr<PhoneLine> line);
    void run();

    const int32_t m_id;
    const PhoneConfig m_config;
    std::unique_ptr<PhoneLine> m_line;
    PortLock m_lock;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;  // last: starts once everything above is there
};

}  // namespace zelwork
