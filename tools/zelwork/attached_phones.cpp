/*
 * Keeps the attached phones in an ordered map from connection id to owned Phone and hands out
 * borrowed pointers into it. The suite handlers resolve the object a call is made on through
 * phoneOfCalled, which answers the call itself when that phone is gone, so a handler only has to
 * return on null.
 */
#include "tools/zelwork/attached_phones.h"

#include "tools/zelwork/suite_dispatch.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

platform::Status AttachedPhones::attach(PhoneConfig config, int32_t* id) {
    // The id is read here but advanced only after Phone::Attach succeeds, so a failed attach uses
    // no number: with 1 and 2 taken, a failure leaves the next id at 3.
    const int32_t next = m_nextConnection;
    std::unique_ptr<Phone> phone;
    if (platform::Status s = Phone::Attach(next, std::move(config), &phone); !s)
        return s;
    ++m_nextConnection;
    m_phones[next] = std::move(phone);
    *id = next;
    return platform::Status::Ok();
}

bool AttachedPhones::detach(int32_t id) {
    const auto it = m_phones.find(id);
    if (it == m_phones.end())
        return false;
    // The phone is moved out and erased before it is destroyed, so while its destructor ends waits
    // and transfers, find no longer returns it for this id.
    std::unique_ptr<Phone> phone = std::move(it->second);
    m_phones.erase(it);
    phone.reset();  // ends waits with "timed out", transfers with "line failed"
    return true;
}

Phone* AttachedPhones::find(int32_t id) const {
    const auto it = m_phones.find(id);
    return it == m_phones.end() ? nullptr : it->second.get();
}

Phone* AttachedPhones::phoneOfCalled(const SuiteCall& call) const {
    Phone* phone = find(call.object->connection);
    if (phone == nullptr)
        call.answer(kSuiteNoConnection);
    return phone;
}

// std::map keeps its keys sorted, so the ids come out in ascending order.
QList<int> AttachedPhones::ids() const {
    QList<int> ids;
    for (const auto& entry : m_phones)
        ids << entry.first;
    return ids;
}

void AnswerPhoneProperty(const SuiteCall& call, const Phone& phone) {
    const std::string* value = phone.property(call.msg.arguments().value(0).toString().toStdString());
    // A missing property still answers one string, "", so the reply keeps its "is" shape.
    call.answer(value ? kSuiteOk : kSuiteNotFound, {QString::fromStdString(value ? *value : "")});
}

}  // namespace zelwork
