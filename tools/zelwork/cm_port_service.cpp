/*
 * Serves CmPort1 calls on port objects. Each call first resolves the port's phone through
 * AttachedPhones; Write and Read also require this port to hold the phone's PortLock, and Acquire
 * either takes that lock or joins its wait line. Transfers are handed to the phone's worker as
 * lambdas that copy the SuiteCall and answer it when the line is done. A wait for the lock ends
 * either through the lock's callback or through a single-shot timer on m_timers that cancels it; a
 * shared flag turns the timer into a no-op once the wait has been answered.
 */
#include "tools/zelwork/cm_port_service.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/attached_phones.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

namespace {

// A timeout above INT_MAX, such as 0xFFFFFFFF, becomes INT_MAX instead of wrapping to a negative
// int.
int clampMs(uint32_t ms) {
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

SuiteHandlerTables CmPortService::handlers() {
    return {{QLatin1String(SuiteBus::kPortInterface),
             {{QStringLiteral("Write"), HandlerOf(this, &CmPortService::write)},
              {QStringLiteral("Read"), HandlerOf(this, &CmPortService::read)},
              {QStringLiteral("Acquire"), HandlerOf(this, &CmPortService::acquire)},
              {QStringLiteral("Unacquire"), HandlerOf(this, &CmPortService::unacquire)},
              {QStringLiteral("GetProperty"), HandlerOf(this, &CmPortService::getProperty)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

Phone* CmPortService::heldPhoneOf(const SuiteCall& call) const {
    Phone* phone = m_phones.phoneOfCalled(call);
    // A null phone has already been answered by phoneOfCalled; only a phone whose lock is held by
    // another port, or by none, is answered kSuiteNotAcquired here.
    if (phone != nullptr && phone->lock().holder() != call.object->port) {
        call.answer(kSuiteNotAcquired);
        return nullptr;
    }
    return phone;
}

void CmPortService::write(const SuiteCall& call) {
    Phone* phone = heldPhoneOf(call);
    if (phone == nullptr)
        return;
    const QVariantList a = call.msg.arguments();
    const QByteArray data = a[0].toByteArray();
    const int timeout = clampMs(a[1].toUInt());
    // An oversized write is refused whole rather than split, before anything reaches the worker.
    if (static_cast<uint32_t>(data.size()) > SuiteBus::kMaxTransfer)
        return call.answer(kSuiteRefused);
    // The lambda captures the call and the data by value because it runs later on the phone's
    // worker, after this handler has returned.
    phone->Submit([call, data, timeout](PhoneLine& line) {
        const platform::Status s =
            line.Write(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), timeout);
        call.answer(s ? kSuiteOk : kSuiteLineFailed);
    });
}

void CmPortService::read(const SuiteCall& call) {
    Phone* phone = heldPhoneOf(call);
    if (phone == nullptr)
        return;
    const QVariantList a = call.msg.arguments();
    // Unlike a write, a read longer than kMaxTransfer is shortened to kMaxTransfer rather than
    // refused.
    const uint32_t length = std::min<uint32_t>(a[0].toUInt(), SuiteBus::kMaxTransfer);
    const int timeout = clampMs(a[1].toUInt());
    phone->Submit([call, length, timeout](PhoneLine& line) {
        std::vector<uint8_t> bytes;
        const PhoneLine::ReadEnd end = line.Read(length, timeout, &bytes);
        // Any end other than data or timeout counts as a failed line; whatever Read left in
        // `bytes` is answered with every result.
        const SuiteResult r = end == PhoneLine::ReadEnd::kData       ? kSuiteOk
                              : end == PhoneLine::ReadEnd::kTimedOut ? kSuiteTimedOut
                                                                     : kSuiteLineFailed;
        call.answer(r, {QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))});
    });
}

void CmPortService::acquire(const SuiteCall& call) {
    Phone* phone = m_phones.phoneOfCalled(call);
    if (phone == nullptr)
        return;
    PortLock& lock = phone->lock();
    const PortId id = call.object->port;
    const uint32_t timeoutMs = call.msg.arguments()[0].toUInt();
    // The order matters: a free lock is taken at once, a second wait by the same port is refused,
    // and only then does a zero timeout mean "do not wait".
    if (lock.TryTake(id))
        return call.answer(kSuiteOk);
    if (lock.waiting(id))
        return call.answer(kSuiteRefused);  // one wait per port at a time
    if (timeoutMs == 0)
        return call.answer(kSuiteTimedOut);
    // Set by the lock's callback, so the timer can tell whether the wait was already answered.
    auto done = std::make_shared<bool>(false);
    lock.Wait(id, [call, done](bool acquired) {
        *done = true;
        call.answer(acquired ? kSuiteOk : kSuiteTimedOut);
    });
    // The timer captures the connection id, not the Phone*, and looks the phone up again when it
    // fires; if the phone was detached in the meantime, the lookup returns null and nothing is
    // cancelled.
    const int32_t connection = call.object->connection;
    // With m_timers as the context object, Qt drops the timer if that object is destroyed first.
    QTimer::singleShot(clampMs(timeoutMs), m_timers, [this, done, id, connection] {
        if (*done)
            return;
        if (Phone* phone = m_phones.find(connection))
            phone->lock().Cancel(id);
    });
}

void CmPortService::unacquire(const SuiteCall& call) {
    // Give fails when this port does not hold the lock, and that is answered kSuiteNotAcquired.
    if (Phone* phone = m_phones.phoneOfCalled(call))
        call.answer(phone->lock().Give(call.object->port) ? kSuiteOk : kSuiteNotAcquired);
}

void CmPortService::getProperty(const SuiteCall& call) {
    if (const Phone* phone = m_phones.phoneOfCalled(call))
        AnswerPhoneProperty(call, *phone);
}

}  // namespace zelwork
