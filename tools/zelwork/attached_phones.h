// AttachedPhones: the phones attached to the host, by connection id (1, 2, ..., never reused
// while the host runs). Every component the host serves reaches a phone through it.
//
// Ownership: owns its phones; detaching one destroys it (see phone.h: waits and transfers under
// way fail). A Phone* handed out is borrowed until that phone is detached.
// Threads: the host's thread only.
#pragma once

#include <QList>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/win/status.h"
#include "tools/zelwork/phone.h"

namespace zelwork {

struct SuiteCall;

class AttachedPhones {
public:
    // Opens the phone's line and lists it under the next connection id, *id.
    platform::Status attach(PhoneConfig config, int32_t* id);
    // The phone goes, as a cable pulled. False when there is no such phone.
    bool detach(int32_t id);
    // Detaches every phone.
    void clear() { m_phones.clear(); }

    // The phone of connection `id`, or null when there is none (or it went).
    Phone* find(int32_t id) const;
    // The phone of the object `call` is made on (a port or a device), or null after answering
    // the call kSuiteNoConnection.
    Phone* phoneOfCalled(const SuiteCall& call) const;
    QList<int> ids() const;
    const std::map<int32_t, std::unique_ptr<Phone>>& all() const { return m_phones; }

private:
    std::map<int32_t, std::unique_ptr<Phone>> m_phones;
    int32_t m_nextConnection = 1;
};

// Answers a GetProperty call ("s" in, "is" out) from `phone`'s connection properties: the value,
// or kSuiteNotFound and "".
void AnswerPhoneProperty(const SuiteCall& call, const Phone& phone);

}  // namespace zelwork
