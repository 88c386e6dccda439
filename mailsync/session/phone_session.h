// One e-mail session with one connected phone, assembled as the program assembles it: the
// engine, an OBEX session with the SyncML sync transport over a CmAdaptor bound to the phone's
// connection (its "TXMTU" as the OBEX packet size), and per planned store a CEmailInterface
// with the filter limits, a CEMailFilter and a CDbCoupler registered with the engine (local URI
// the PC folder path, remote URI the phone folder URI). Every object lives for the session only.
//
// Ownership: borrows everything it is handed for the call. Threads: the sync worker; the
// engine's stop reaches it from the user-interface thread through SyncProgress's stopper.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailsync/core/sync_plan.h"
#include "mailsync/core/sync_progress.h"
#include "mailsync/core/sync_result.h"
#include "platform/obex/iobex_transport.h"

class CDeviceProfile;

namespace saltmarsh {

// The byte stream to one phone and its connection's properties: CmAdaptor in the program.
class IPhonePort : public IObexTransport {
public:
    // 1 when bound to `connectionId`.
    virtual int Bind(int32_t connectionId) = 0;
    virtual int GetProperty(const std::string& name, std::string* value) = 0;
};

using PhonePortFactory = std::function<std::unique_ptr<IPhonePort>()>;
// The program's: a CmAdaptor reaching the host's connection manager on the session bus.
PhonePortFactory HostPhonePorts();

struct PhoneSessionOutcome {
    int result = 0;                        // the engine's SyncProcess: 1 success, 0 failure
    std::vector<std::string> storeErrors;  // per store of the plan: why the PC side failed, or empty
};

// Runs the session. `result` and `progress` take the items as they are stored; the progress's
// stopper reaches this session's engine while it runs.
PhoneSessionOutcome RunPhoneSession(const SessionPlan& session, const FilterLimits& limits, CDeviceProfile& profile,
                                    CSyncResult& result, SyncProgress& progress, const PhonePortFactory& ports);

}  // namespace saltmarsh
