/*
 * RunPhoneSession builds a whole session afresh on each call. A port from the factory is bound to
 * the phone and carries the OBEX session used by the engine's transport. For each planned store, a
 * filter, an e-mail source and a coupler are created and registered with the engine before
 * SyncProcess runs. These objects stay alive in vectors until the engine returns, and then each
 * source's last error is collected in plan order. HostPhonePort only forwards to its CmAdaptor.
 */
#include "mailsync/session/phone_session.h"

#include <cstdlib>
#include <limits>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/email/email_interface.h"
#include "mailstore/folders/email_filter.h"
#include "platform/obex/obex_session.h"
#include "platform/obex/obex_sync_transport.h"
#include "platform/suite/cm_adaptor.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"

namespace saltmarsh {
namespace {

class HostPhonePort : public IPhonePort {
public:
    int Write(const uint8_t* data, uint32_t length) override { return m_adaptor.Write(data, length); }
    int Read(uint8_t* buffer, uint32_t length) override { return m_adaptor.Read(buffer, length); }
    int Bind(int32_t connectionId) override { return m_adaptor.Bind(connectionId); }
    int GetProperty(const std::string& name, std::string* value) override { return m_adaptor.GetProperty(name, value); }

private:
    platform::suite::CmAdaptor m_adaptor;
};

// Values above the int32 range become INT32_MAX instead of wrapping: 3,000,000,000 gives
// 2,147,483,647.
int32_t clampedInt(int64_t value) {
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

PhonePortFactory HostPhonePorts() {
    return [] { return std::unique_ptr<IPhonePort>(std::make_unique<HostPhonePort>()); };
}

PhoneSessionOutcome RunPhoneSession(const SessionPlan& session, const FilterLimits& limits, CDeviceProfile& profile,
                                    CSyncResult& result, SyncProgress& progress, const PhonePortFactory& ports) {
    PhoneSessionOutcome outcome;
    CKeelson12 engine;
    platform::obex::ObexSession obex;
    platform::obex::ObexSyncTransport transport(obex);
    std::unique_ptr<IPhonePort> port = ports();
    // Without a port or a binding, every store of the plan gets the same error and `result` stays
    // 0, so the caller sees a failed session without the engine having run.
    if (!port || port->Bind(session.phone.connectionId) == 0) {
        outcome.storeErrors.assign(session.stores.size(), "the phone's connection cannot be reached");
        return outcome;
    }
    std::string txmtu;
    if (port->GetProperty("TXMTU", &txmtu) != 0) {
        obex.SetMaxPacketSize(platform::suite::PacketSizeOf(txmtu));
    }
    obex.SetTransport(port.get());

    engine.RegisterCommunicaton(&transport);
    engine.SetDeviceProfile(&profile);
    engine.RegisterSyncResult(&result);
    engine.SetSyncType(SYNC_TWO_WAY);
    result.setCurrentPhone(session.phone.modelName);

    const size_t count = session.stores.size();
    // Sized once up front, so the &filters[i] pointers handed to the sources are never moved by
    // later growth.
    std::vector<CEMailFilter> filters(count);
    std::vector<std::unique_ptr<CEmailInterface>> sources;
    std::vector<std::unique_ptr<CDbCoupler>> couplers;
    for (size_t i = 0; i < count; ++i) {
        const StorePlan& store = session.stores[i];
        filters[i].m_nSizeLimit = clampedInt(limits.firstSizeBytes);
        filters[i].m_nDays = clampedInt(limits.days);
        filters[i].m_nAttachLimit = clampedInt(limits.secondSizeBytes);
        auto source = std::make_unique<CEmailInterface>();
        source->m_pFilterInterface = &filters[i];
        source->SetLocURI(store.pcPath, 1);
        auto coupler = std::make_unique<CDbCoupler>();
        coupler->SetDeviceProfile(&profile, store.pcPath);
        coupler->SetDbAction(source.get());
        (void)engine.RegisterSyncItem(coupler.get(), nullptr, store.pcPath, store.phoneUri);
        sources.push_back(std::move(source));
        couplers.push_back(std::move(coupler));
    }

    // The stopper captures this call's local engine, so it is cleared right after SyncProcess
    // returns; a later stop reaches nothing.
    progress.setStopper([&engine] { engine.StopCommunication(); });
    outcome.result = engine.SyncProcess();
    progress.setStopper(nullptr);
    for (const auto& source : sources) {
        outcome.storeErrors.push_back(source->LastError());
    }
    return outcome;
}

}  // namespace saltmarsh
