// CDeviceProfile: every setting of a SyncML session that is not a store - the SyncHdr LocURIs,
// credentials, message size, protocol version and switches - plus the three e-mail filter values
// the e-mail program keeps in "EmailSyncFilter.dat".
//
// Ownership: a plain value; the host owns the profile and the engine and storages borrow it for
// the whole session. Copy construction and assignment copy every field.
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct ServedDevInf;

// Values of CDeviceProfile::m_nVersion.
constexpr int32_t kSyncMLVersion11 = 112;  // SyncML 1.1
constexpr int32_t kSyncMLVersion12 = 120;  // SyncML 1.2 (any value but 112 means 1.2)

// Values of CDeviceProfile::m_cAuthType.
constexpr char kAuthBasic = 'B';
constexpr char kAuthMD5 = 'M';
constexpr char kAuthBasicAfter407 = 'A';  // basic credentials sent after the phone's 407

class CDeviceProfile {
public:
    CDeviceProfile();
    CDeviceProfile(const CDeviceProfile& other) = default;
    CDeviceProfile& operator=(const CDeviceProfile& other) = default;
    virtual ~CDeviceProfile();

    // Fills the three filter values from "EmailSyncFilter.dat" in the common data directory.
    // A missing or unreadable file gives "500", "30", "500". A file that ends inside a string
    // keeps the values read before the end and gives the defaults to the rest; the result is
    // then false (true otherwise, also for a missing file).
    bool LoadSyncSetting();
    // Writes the three filter values to "EmailSyncFilter.dat" (replaced atomically). When the
    // file cannot be written nothing changes on disk and the result is false.
    bool SaveSyncSetting();

    // Sets m_strOwnCredential from the host's setting "SyncMLCredential" (per-user hive, else
    // machine hive, key "Software\Orvane\Zelwork"). Leaves it unchanged when neither has it and
    // returns false then.
    bool LoadOwnCredential();

    // The fields, in their fixed order. Text is UTF-8.
    std::string m_strReserved;          // not used by the engine
    std::string m_strServerLocURI;      // Source LocURI of every PC SyncHdr
    std::string m_strRemoteLocURI;      // Target LocURI until the phone answers; then its Source
    char m_cAuthType;                   // kAuthBasic, kAuthMD5 or kAuthBasicAfter407
    char m_cReserved;                   // not used by the engine
    std::string m_strClientCredential;  // "user:password" the phone must present
    std::string m_strNonce;             // Base64 nonce for MD5 credentials
    std::string m_strOwnCredential;     // "user:password" the PC presents; a host setting
    int32_t m_nMaxMsgSize;              // message buffers, toolkit workspace, Meta MaxMsgSize
    int32_t m_nVersion;                 // kSyncMLVersion11, else SyncML 1.2
    int32_t m_nFlag1;                   // not used by the engine
    int32_t m_bWBXML;                   // 1: WBXML messages and "+wbxml" DevInf; 0: XML
    int32_t m_bAlert222;                // 1: send the pending NEXT MESSAGE alert
    int32_t m_bLargeObject;             // 1: objects may be split over several messages
    int32_t m_bServerAlertFirst;        // 1: open the session with the server-alerted message
    int32_t m_nFlag2;                   // not used by the engine
    std::string m_strFilterValue1;      // first size limit, kilobytes ("500")
    std::string m_strFilterValue2;      // day limit ("30")
    std::string m_strFilterValue3;      // second size limit, kilobytes ("500")

    // Largest object the phone may announce (Meta Size of a chunked item), in bytes. A larger
    // one is refused before anything is allocated.
    int64_t m_nMaxIncomingObjectSize;
    // RespURI of every PC SyncHdr: where the phone is to send its next message (SyncML over
    // HTTP, where the address can carry what identifies the session). Empty: none is sent.
    std::string m_strServerRespURI;
    // The nonce announced with the 212 that accepts the phone's MD5 credential (it becomes
    // m_strNonce then); empty: a fresh random one is made. A digest seen once never opens a
    // second session.
    std::string m_strNextNonce;
    // What the device information (and the Meta of the store Alerts) describe when the host
    // serves stores of its own (syncml/engine/served_dev_inf.h); null: the PC's fixed device
    // information of the e-mail session.
    std::shared_ptr<const ServedDevInf> m_pServedDevInf;
    // PC changes looked at per change message at most; the message budget bounds it as well.
    // A phone's small parser is the reason for the default; a host serving a desktop client can
    // let the budget alone decide (0: no count bound).
    int32_t m_nMaxChangesPerMessage;
};

// Name of the filter settings file in the common data directory.
inline constexpr const char* kEmailSyncFilterFileName = "EmailSyncFilter.dat";
