/*
 * Checks SyncHdr credentials per client address, with growing waits after repeated refusals, and
 * builds the challenge reply. Check refuses a throttled address unchecked, then tries the
 * credential against each given nonce through checkPhoneCredential; refused records the failure
 * and sets the wait. ChallengeReply builds a one-Status message from the incoming header and
 * encodes it, and any allocation or encoding failure yields an empty string. Every access to the
 * failure table is under m_mutex.
 */
#include "tools/zelsync/login_gate.h"

#include <algorithm>
#include <utility>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_text.h"
#include "syncml/engine/session_auth.h"

namespace {

// Copies the string's bytes by length, so no terminator is needed.
SmlPcdataPtr_t pcdata(const std::string& text) {
    return smlBytes2Pcdata(SML_PCDATA_STRING, text.data(), static_cast<long>(text.size()));
}

// Type and format keep AuthElement's defaults when the Cred carries no Meta.
AuthElement credentialOf(const SmlCred_t& cred) {
    AuthElement element;
    element.present = true;
    if (const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(cred.meta)) {
        element.type = smllib::pcdataText(meta->type);
        element.format = smllib::pcdataText(meta->format);
    }
    element.data = smllib::pcdataText(cred.data);
    return element;
}

}  // namespace

LoginGate::LoginGate(LoginGateOptions options, std::shared_ptr<SessionClock> clock)
    : m_options(std::move(options)), m_clock(clock != nullptr ? std::move(clock) : SessionClock::Steady()) {}

LoginResult LoginGate::Check(const SmlSyncHdr_t& header, const std::string& remoteAddr,
                             const std::vector<std::string>& nonces) {
    std::lock_guard lock(m_mutex);
    const SessionClock::TimePoint now = m_clock->Now();
    if (auto it = m_failures.find(remoteAddr); it != m_failures.end() && now < it->second.waitUntil) {
        // Rounded up: 1.2 s still to wait is reported as 2 s, so a retry after that time is not
        // throttled again.
        const auto wait = std::chrono::ceil<std::chrono::seconds>(it->second.waitUntil - now);
        return LoginResult{LoginOutcome::kThrottled, {}, wait};
    }
    // A missing Cred is not counted as a refusal.
    if (header.cred == nullptr)
        return LoginResult{LoginOutcome::kMissing, {}, {}};
    const AuthElement cred = credentialOf(*header.cred);
    CDeviceProfile profile;
    profile.m_cAuthType = m_options.authType;
    profile.m_strClientCredential = m_options.credential;
    // With an empty nonces list nothing is tried and the credential is refused. 212 is the status
    // the engine gives an accepted credential.
    for (const std::string& nonce : nonces) {
        profile.m_strNonce = nonce;
        if (checkPhoneCredential(cred, profile) == 212) {
            m_failures.erase(remoteAddr);
            return LoginResult{LoginOutcome::kAccepted, nonce, {}};
        }
    }
    refused(remoteAddr, now);
    return LoginResult{LoginOutcome::kRefused, {}, {}};
}

void LoginGate::refused(const std::string& remoteAddr, SessionClock::TimePoint now) {
    // Only a new address evicts; one already in the table is updated in place. The entry whose
    // last refusal is oldest goes.
    if (m_failures.size() >= m_options.maxAddresses && m_failures.find(remoteAddr) == m_failures.end()) {
        // Forget the address refused longest ago rather than grow without bound.
        auto oldest = std::min_element(m_failures.begin(), m_failures.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        m_failures.erase(oldest);
    }
    Failures& failures = m_failures[remoteAddr];
    ++failures.count;
    failures.last = now;
    // With freeFailures 5, refusals 1 to 5 cost nothing, the 6th waits 1 s, the 7th 2 s, the 8th 4
    // s, the 11th 32 s, and from the 12th on the 60 s cap applies.
    const int beyond = failures.count - m_options.freeFailures;
    if (beyond > 0) {
        const std::chrono::seconds delay =
            beyond > 30 ? m_options.maxDelay : std::min(m_options.maxDelay, std::chrono::seconds(1LL << (beyond - 1)));
        failures.waitUntil = now + delay;
    }
}

std::string LoginGate::ChallengeReply(const SmlSyncHdr_t& header, int code, const std::string& nonce,
                                      SmlEncoding_t encoding) const {
    SmlMessage reply;
    SmlSyncHdrPtr_t hdr = smlAllocSyncHdr();
    reply.header = hdr;
    if (hdr == nullptr)
        return std::string();
    // A 1.1 client is answered in 1.1; any other version gets 1.2.
    const std::string version = smllib::pcdataText(header.version) == "1.1" ? "1.1" : "1.2";
    hdr->version = pcdata(version);
    hdr->proto = pcdata("SyncML/" + version);
    hdr->sessionID = pcdata(smllib::pcdataText(header.sessionID));
    hdr->msgID = pcdata("1");
    hdr->target = smlAllocTarget();
    hdr->source = smlAllocSource();
    if (hdr->target == nullptr || hdr->source == nullptr)
        return std::string();
    // Target and source are swapped, so the reply goes back to the client's source.
    hdr->target->locURI = pcdata(smllib::locUri(header.source));
    hdr->source->locURI = pcdata(smllib::locUri(header.target));

    SmlStatusPtr_t status = smlAllocStatus();
    if (status == nullptr)
        return std::string();
    reply.add(SML_PE_STATUS, status);
    status->cmdID = pcdata("1");
    // MsgRef of the client's message with CmdRef 0 points this Status at the client's SyncHdr.
    status->msgRef = pcdata(smllib::pcdataText(header.msgID));
    status->cmdRef = pcdata("0");
    status->cmd = pcdata("SyncHdr");
    status->targetRefList = smlAllocTargetRefList();
    status->sourceRefList = smlAllocSourceRefList();
    status->chal = smlAllocChal();
    SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
    if (status->targetRefList == nullptr || status->sourceRefList == nullptr || status->chal == nullptr ||
        meta == nullptr) {
        // meta is not attached to the status yet, so it is freed here.
        smlFreeMetinfMetinf(meta);
        return std::string();
    }
    status->targetRefList->targetRef = pcdata(smllib::locUri(header.target));
    status->sourceRefList->sourceRef = pcdata(smllib::locUri(header.source));
    status->chal->meta = smlMetInf2Pcdata(meta);  // frees meta when it fails
    if (status->chal->meta == nullptr)
        return std::string();
    const bool md5 = m_options.authType == kAuthMD5;
    meta->type = pcdata(md5 ? kAuthTypeMD5 : kAuthTypeBasic);
    meta->format = pcdata(kFormatB64);
    // Only an MD5 challenge carries the nonce the client must use next.
    if (md5)
        meta->nextnonce = pcdata(nonce);
    status->data = pcdata(std::to_string(code));
    reply.final = true;

    std::string bytes;
    if (smlEncodeMessage(reply, encoding, bytes) != SML_ERR_OK)
        return std::string();
    return bytes;
}
