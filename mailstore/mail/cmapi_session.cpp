/*
 * Pairs MAPIInitialize with MAPIUninitialize by tracking m_bInitialised, so LogOn, LogOff and the
 * destructor each leave nothing initialised when they fail or end.
 */
#include "mailstore/mail/cmapi_session.h"

#include "mailstore/mail/mapi_error_log.h"

CMAPISession::~CMAPISession() {
    LogOff(mapi::LOGOFF_ORDERLY);
}

mapi::HRESULT CMAPISession::LogOn(uint32_t flags) {
    // Ending any earlier session first keeps a repeated LogOn from initialising twice.
    LogOff(mapi::LOGOFF_ORDERLY);
    if (mapi::HRESULT hr = LogMapiError(mapi::MAPIInitialize(nullptr)); mapi::FAILED(hr))
        return hr;
    // The flag is set before the logon, so the failure branch and LogOff know that an uninitialise
    // is owed.
    m_bInitialised = true;
    if (mapi::HRESULT hr = LogMapiError(mapi::MAPILogonEx(0, nullptr, nullptr, flags, m_pSession, m_pFileSystem));
        mapi::FAILED(hr) || m_pSession == nullptr) {
        m_pSession.reset();
        mapi::MAPIUninitialize();
        m_bInitialised = false;
        return mapi::FAILED(hr) ? hr : mapi::MAPI_E_LOGON_FAILED;
    }
    m_bLoggedOn = true;
    return mapi::S_OK;
}

void CMAPISession::LogOff(uint32_t flags) {
    if (m_pSession != nullptr) {
        // The session ends whatever Logoff says; a failure only shows in the debugger.
        (void)LogMapiError(m_pSession->Logoff(0, flags, 0));
        m_pSession.reset();
    }
    m_bLoggedOn = false;
    if (m_bInitialised) {
        mapi::MAPIUninitialize();
        m_bInitialised = false;
    }
}
