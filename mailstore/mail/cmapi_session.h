// The mail manager's hold on the store session: the session and whether it is logged on.
//
// Ownership: owns its session reference; LogOff (or the destructor) ends the session and
// balances the MAPIInitialize of LogOn exactly once. One thread at a time.
#pragma once

#include <memory>

#include "platform/mapi/mapi_session.h"

class CMAPISession {
public:
    CMAPISession() = default;
    ~CMAPISession();
    CMAPISession(const CMAPISession&) = delete;
    CMAPISession& operator=(const CMAPISession&) = delete;

    // How the store's files are reached from the next LogOn on (borrowed; null:
    // platform::DefaultFileSystem()). It must outlive the session.
    void SetFileSystem(platform::FileSystem* fileSystem) { m_pFileSystem = fileSystem; }
    // MAPIInitialize, then MAPILogonEx with the default profile and `flags`. S_OK when logged
    // on; the failing call's code otherwise (nothing stays initialised then).
    mapi::HRESULT LogOn(uint32_t flags);
    // Session::Logoff with `flags`, release, MAPIUninitialize. Harmless when not logged on.
    void LogOff(uint32_t flags);

    bool IsLoggedOn() const { return m_bLoggedOn; }
    // The session; null unless logged on. Borrowed: valid until LogOff.
    mapi::Session* Get() const { return m_pSession.get(); }

private:
    std::shared_ptr<mapi::Session> m_pSession;
    bool m_bLoggedOn = false;
    bool m_bInitialised = false;
    platform::FileSystem* m_pFileSystem = nullptr;  // borrowed; null: the default
};
