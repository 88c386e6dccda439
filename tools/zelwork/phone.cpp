/*
 * Builds phone configurations and runs each phone's line jobs. Attach opens the line before
 * constructing, so every Phone has a line. The constructor starts the worker, which takes queued
 * jobs in order and runs them on the line until it is stopping with an empty queue.
 */
#include "tools/zelwork/phone.h"

#include "tools/zelwork/model_catalogue.h"

namespace zelwork {

PhoneConfig DefaultPhoneConfig(const LineSpec& line) {
    PhoneConfig c;
    c.line = line;
    c.identity = "SyncML-Email";
    c.properties = {
        {"IMEI", "350000000000042"},
        {"Model Name", ModelCatalogue::kSimulatedModel},
        {"Name", ModelCatalogue::kSimulatedModel},
        {"TYPE", "PHONE"},
        {"Application.EmailSync", "true"},
        {"Application.EmailSyncType", c.identity},
        {"TXMTU", "65535"},
    };
    return c;
}

platform::Status ApplyPhoneSetting(const std::string& setting, PhoneConfig* config) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0)
        return platform::Status::Error("\"" + setting + "\" is not NAME=VALUE");
    const std::string name = setting.substr(0, eq);
    const std::string value = setting.substr(eq + 1);
    if (name == "identity") {
        // The property follows the identity only while it still equals the old identity. An
        // Application.EmailSyncType given before identity=... therefore stays, and one given after
        // it replaces the value anyway.
        if (config->properties["Application.EmailSyncType"] == config->identity)
            config->properties["Application.EmailSyncType"] = value;
        config->identity = value;
    } else {
        config->properties[name] = value;
    }
    return platform::Status::Ok();
}

platform::Status Phone::Attach(int32_t connectionId, PhoneConfig config, std::unique_ptr<Phone>* out) {
    std::unique_ptr<PhoneLine> line;
    if (platform::Status s = PhoneLine::Open(config.line, &line); !s)
        return s;
    out->reset(new Phone(connectionId, std::move(config), std::move(line)));
    return platform::Status::Ok();
}

Phone::Phone(int32_t id, PhoneConfig config, std::unique_ptr<PhoneLine> line)
    : m_id(id), m_config(std::move(config)), m_line(std::move(line)), m_worker([this] { run(); }) {}

// Order matters: clearing the lock and shutting the line down first makes queued jobs fail at once
// instead of blocking. Only then is the worker told to stop and joined.
Phone::~Phone() {
    m_lock.Clear();
    m_line->Shutdown();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void Phone::Submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

const std::string* Phone::property(const std::string& name) const {
    const auto it = m_config.properties.find(name);
    return it == m_config.properties.end() ? nullptr : &it->second;
}

void Phone::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;  // stopping, and every caller has had its answer
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the mutex, so Submit never waits behind a job that is blocked on
        // the line.
        job(*m_line);
    }
}

}  // namespace zelwork
