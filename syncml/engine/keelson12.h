// CKeelson12: runs one SyncML 1.2 data-synchronisation session with a phone, the PC acting as
// the SyncML server. The caller registers a transport, one to fifteen stores, a result sink and
// a device profile, then calls SyncProcess, which blocks until the session ends.
//
// Ownership: nothing registered is owned; everything must outlive the engine object. One
// object runs exactly one session; afterwards it is only destroyed.
// Threads: every call but StopCommunication comes from one thread (the one that runs
// SyncProcess); StopCommunication may be called from any thread at any time.
#pragma once

#include <string>

#include "syncml/engine/package_processor.h"

class CKeelson12 : public CPackageProcessor {
public:
    CKeelson12();
    ~CKeelson12() override;

    // Borrows the transport of the session.
    void RegisterCommunicaton(ISyncTransport* transport);
    // Appends a store (index = registration order); `localUri` is the PC's database URI the phone
    // addresses, `remoteUri` the phone's (UTF-8). Returns 1, or 0 without any change when fifteen
    // stores are registered already. `progress` is kept and never called.
    int RegisterSyncItem(ISyncStorage* storage, IStorageProgress* progress, const std::string& localUri,
                         const std::string& remoteUri);
    // Borrows the sink of per-item results (may stay unset).
    void RegisterSyncResult(ISyncResult* result);
    // Borrows the profile; required before SyncProcess (its MaxMsgSize sizes the buffers). The
    // engine writes the phone's LocURI, the auth type and the nonce into it.
    void SetDeviceProfile(CDeviceProfile* profile);
    // The sync type the session starts with; the phone's Alert replaces it.
    void SetSyncType(SYNC_SYNC_TYPE syncType);

    // Runs the session. 1 when it completed; 0 on any failure or a stop (the stores' anchors are
    // then reset so the next session falls back to a slow sync). The transport is always closed.
    int SyncProcess();
    // Asks the running session to stop at its next step. Safe from any thread.
    void StopCommunication();

private:
    int fail();
    bool stopped() const { return stopRequested.load() != 0; }
    bool receive();
    bool send();
    // Decides after each phone message of the exchange: true when the PC's next change package
    // goes out (the session then awaits the phone's Statuses for it); false when a suspension
    // or a resumption has ended the PC's sending.
    bool changePackageFollows();

    uint32_t m_receiveLength = 0;
    bool m_receivedUnprocessed = false;
    bool m_ran = false;
};
