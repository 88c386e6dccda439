/*
 * Keeps a mutex-guarded list of live message strings. Each string adds itself when built and
 * removes itself when destroyed, and the manager's destructor deletes whatever is still listed.
 * The m_clearing flag lets those deletions run outside the lock: each deleted string's destructor
 * calls remove, which must then leave the list alone.
 */
#include "clientcommon/message_string.h"

#include <algorithm>

namespace clientcommon {

CMessageStringManager& CMessageStringManager::Instance() {
    static CMessageStringManager manager;
    return manager;
}

CMessageStringManager::~CMessageStringManager() {
    std::vector<CMessageString*> list;
    {
        std::lock_guard lock(m_mutex);
        m_clearing = true;
        // Swapping empties m_list under the lock, so the deletions below never walk a list that
        // remove could change.
        list.swap(m_list);
    }
    for (CMessageString* s : list) {
        delete s;
    }
    std::lock_guard lock(m_mutex);
    m_clearing = false;
}

size_t CMessageStringManager::size() const {
    std::lock_guard lock(m_mutex);
    return m_list.size();
}

bool CMessageStringManager::contains(const CMessageString* s) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_list.begin(), m_list.end(), s) != m_list.end();
}

void CMessageStringManager::add(CMessageString* s) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_list.begin(), m_list.end(), s) == m_list.end()) {
        m_list.push_back(s);
    }
}

void CMessageStringManager::remove(CMessageString* s) {
    std::lock_guard lock(m_mutex);
    if (m_clearing) {
        return;  // the manager is deleting its list; it no longer holds this entry
    }
    m_list.erase(std::remove(m_list.begin(), m_list.end(), s), m_list.end());
}

CMessageString::CMessageString(std::string_view text, CMessageStringManager& manager)
    : m_manager(manager), m_text(text) {
    m_manager.add(this);
}

CMessageString::~CMessageString() {
    m_manager.remove(this);
}

}  // namespace clientcommon
