/*
 * Gives a session profile its defaults and moves its e-mail filter values and own credential in
 * and out of storage. The constructor fills every scalar field; LoadSyncSetting and
 * SaveSyncSetting read and write the three filter strings, in one fixed order, as archive strings
 * in a file of the common data directory; LoadOwnCredential looks the credential up in the
 * registry.
 */
#include "syncml/engine/device_profile.h"

#include <filesystem>
#include <optional>

#include "include/archive.h"
#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"
#include "platform/win/registry.h"

namespace {

constexpr const char* kDefaultFilterValue1 = "500";
constexpr const char* kDefaultFilterValue2 = "30";
constexpr const char* kDefaultFilterValue3 = "500";

// A phone's e-mail is at most a few megabytes; anything announced above this is refused.
constexpr int64_t kDefaultMaxIncomingObjectSize = 64 * 1024 * 1024;
constexpr int32_t kDefaultMaxChangesPerMessage = 10;

std::filesystem::path filterFilePath() {
    return std::filesystem::path(CUtility::GetFileDirectory()) / kEmailSyncFilterFileName;
}

}  // namespace

// The fields not named here, such as the credentials and nonces, start empty.
CDeviceProfile::CDeviceProfile()
    : m_strServerLocURI("http://localhost/Sync"),
      m_strRemoteLocURI("IMEI:000000000000000"),
      m_cAuthType(kAuthBasic),
      m_cReserved(0),
      m_nMaxMsgSize(522240),
      m_nVersion(kSyncMLVersion12),
      m_nFlag1(1),
      m_bWBXML(1),
      m_bAlert222(1),
      m_bLargeObject(1),
      m_bServerAlertFirst(1),
      m_nFlag2(0),
      m_nMaxIncomingObjectSize(kDefaultMaxIncomingObjectSize),
      m_nMaxChangesPerMessage(kDefaultMaxChangesPerMessage) {}

CDeviceProfile::~CDeviceProfile() = default;

bool CDeviceProfile::LoadSyncSetting() {
    std::string bytes;
    // A file that cannot be read counts as none: every value takes its default and the result is
    // true.
    if (!platform::ReadWholeFile(filterFilePath(), bytes).ok()) {
        m_strFilterValue1 = kDefaultFilterValue1;
        m_strFilterValue2 = kDefaultFilterValue2;
        m_strFilterValue3 = kDefaultFilterValue3;
        return true;
    }
    // Parallel arrays: slot i of `defaults` belongs to slot i of `targets`.
    std::string* const targets[] = {&m_strFilterValue1, &m_strFilterValue2, &m_strFilterValue3};
    const char* const defaults[] = {kDefaultFilterValue1, kDefaultFilterValue2, kDefaultFilterValue3};
    zel::ArchiveReader reader(bytes);
    size_t read = 0;
    try {
        // `read` counts complete strings. Example: a file holding two strings then ending gives
        // read = 2, so the third value becomes "500" and the result is false.
        for (; read < 3; ++read) {
            *targets[read] = reader.readString();
        }
    } catch (const zel::ArchiveEof&) {
        // A truncated file: keep what was read, the rest takes its default below.
    }
    for (size_t i = read; i < 3; ++i) {
        *targets[i] = defaults[i];
    }
    return read == 3;
}

bool CDeviceProfile::SaveSyncSetting() {
    std::string bytes;
    zel::ArchiveWriter writer(bytes);
    writer.writeString(m_strFilterValue1);
    writer.writeString(m_strFilterValue2);
    writer.writeString(m_strFilterValue3);
    // The strings are written in the order LoadSyncSetting reads them; changing one order breaks
    // files made by the other.
    return platform::WriteFileAtomically(filterFilePath(), bytes).ok();
}

bool CDeviceProfile::LoadOwnCredential() {
    // The per-user hive is asked first, so its value wins over the machine's; a key without the
    // value falls through to the next hive.
    for (platform::Hive hive : {platform::Hive::kCurrentUser, platform::Hive::kLocalMachine}) {
        if (auto key = platform::RegistryKey::Open(hive, "Software\\Orvane\\Zelwork")) {
            if (std::optional<std::string> value = key->readString("SyncMLCredential")) {
                m_strOwnCredential = *value;
                return true;
            }
        }
    }
    return false;
}
