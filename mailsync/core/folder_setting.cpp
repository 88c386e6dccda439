/*
 * Keeps the ordered list of folder settings and reads and writes it as "EmailSyncSetting.dat". add
 * and replace refuse a setting that pairs the same folders as another, by model name and last path
 * elements. load clears the list and notes whether the file was damaged. The first save after a
 * damaged load renames that file aside before writing the new one atomically, and refuses to write
 * when it cannot.
 */
#include "mailsync/core/folder_setting.h"

#include <array>
#include <cerrno>

#include "include/archive.h"
#include "platform/win/atomic_file.h"
#include "platform/win/file_system.h"
#include "platform/win/locations.h"

namespace saltmarsh {
namespace {

// Indexed by sync type minus one, so SyncTypeName maps 1..6 onto these names.
constexpr std::array<std::string_view, 6> kSyncTypeNames = {"Normal",         "Slow",       "One Client",
                                                            "Refresh Client", "One Server", "Refresh Server"};

// A path's element count is a 32-bit number from the file: a count beyond what the bytes left
// could hold is damage, never an allocation.
std::vector<std::string> readPath(zel::ArchiveReader& reader, size_t bytesLeft) {
    // The count is checked against the bytes left, so a damaged count can reserve no more slots
    // than there are bytes. The thrown ArchiveEof makes Decode report an early end.
    const uint32_t count = reader.readUInt32();
    if (count > bytesLeft) {
        throw zel::ArchiveEof();
    }
    std::vector<std::string> path;
    path.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        path.push_back(reader.readString());
    }
    return path;
}

void writePath(zel::ArchiveWriter& writer, const std::vector<std::string>& path) {
    writer.writeUInt32(static_cast<uint32_t>(path.size()));
    for (const std::string& element : path) {
        writer.writeString(element);
    }
}

// Example: {"Personal Folders", "Inbox"} from 0 without slash gives "Personal Folders/Inbox".
// {"Phone", "Inbox"} from 1 with slash gives "/Inbox". A path with fewer elements than `first`
// gives "".
std::string joined(const std::vector<std::string>& elements, size_t first, bool leadingSlash) {
    std::string path;
    for (size_t i = first; i < elements.size(); ++i) {
        if (leadingSlash || i > first) {
            path += '/';
        }
        path += elements[i];
    }
    return path;
}

}  // namespace

bool FolderSetting::pairsSameFoldersAs(const FolderSetting& other) const {
    // Empty paths compare as empty last elements. IMEI is not compared, so the same pairing on a
    // second phone of the same model counts as already made.
    auto lastOf = [](const std::vector<std::string>& path) { return path.empty() ? std::string() : path.back(); };
    return modelName == other.modelName && lastOf(phonePath) == lastOf(other.phonePath) &&
           lastOf(pcPath) == lastOf(other.pcPath);
}

std::string_view SyncTypeName(int32_t syncType) {
    // 0, negatives and values above 6 give an empty view.
    if (syncType < 1 || syncType > static_cast<int32_t>(kSyncTypeNames.size())) {
        return {};
    }
    return kSyncTypeNames[static_cast<size_t>(syncType - 1)];
}

std::string PcFolderPath(const FolderSetting& setting) {
    return joined(setting.pcPath, 0, false);
}

std::string PhoneFolderUri(const FolderSetting& setting) {
    return joined(setting.phonePath, 1, true);
}

bool FolderSettingList::add(FolderSetting setting) {
    for (const FolderSetting& existing : m_settings) {
        if (existing.pairsSameFoldersAs(setting)) {
            return false;
        }
    }
    m_settings.push_back(std::move(setting));
    return true;
}

bool FolderSettingList::replace(size_t index, FolderSetting setting) {
    if (index >= m_settings.size()) {
        return false;
    }
    const FolderSetting& old = m_settings[index];
    // The fields are copied before the duplicate check, so the check uses the old setting's model
    // name and any given in `setting` are overwritten.
    setting.syncType = old.syncType;
    setting.modelName = old.modelName;
    setting.imei = old.imei;
    setting.enabled = old.enabled;
    for (size_t i = 0; i < m_settings.size(); ++i) {
        // The replaced setting itself is skipped, so choosing the same folders again succeeds.
        if (i != index && m_settings[i].pairsSameFoldersAs(setting)) {
            return false;
        }
    }
    m_settings[index] = std::move(setting);
    return true;
}

void FolderSettingList::remove(size_t index) {
    // An index out of range is ignored.
    if (index < m_settings.size()) {
        m_settings.erase(m_settings.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string FolderSettingList::encode() const {
    std::string bytes;
    zel::ArchiveWriter writer(bytes);
    // The enabled flag is not written, which is why it is false after every load.
    writer.writeUInt32(static_cast<uint32_t>(m_settings.size()));
    for (const FolderSetting& setting : m_settings) {
        writer.writeString(setting.modelName);
        writer.writeString(setting.imei);
        writePath(writer, setting.pcPath);
        writePath(writer, setting.phonePath);
        writer.writeInt32(setting.syncType);
    }
    return bytes;
}

platform::Status FolderSettingList::Decode(std::string_view bytes, FolderSettingList& out) {
    // The settings are pushed only once read whole, so after a failure `out` holds exactly the
    // settings before the damage.
    out.m_settings.clear();
    zel::ArchiveReader reader(bytes);
    try {
        const uint32_t count = reader.readUInt32();
        for (uint32_t i = 0; i < count; ++i) {
            FolderSetting setting;
            setting.modelName = reader.readString();
            setting.imei = reader.readString();
            // The bytes left are recomputed for each path, so the bound shrinks as reading goes
            // on.
            setting.pcPath = readPath(reader, bytes.size() - reader.position());
            setting.phonePath = readPath(reader, bytes.size() - reader.position());
            setting.syncType = reader.readInt32();
            out.m_settings.push_back(std::move(setting));
        }
    } catch (const zel::ArchiveEof&) {
        return platform::Status::Error("the folder settings end early at byte " + std::to_string(reader.position()) +
                                       " (after " + std::to_string(out.m_settings.size()) + " settings)");
    }
    // Trailing bytes are a failure too, though every setting read stays in the list.
    if (!reader.atEnd()) {
        return platform::Status::Error("bytes after the last folder setting at byte " +
                                       std::to_string(reader.position()));
    }
    return platform::Status::Ok();
}

platform::Status FolderSettingList::load(const std::filesystem::path& file) {
    // Clearing first means a failed load never mixes with an earlier list.
    m_settings.clear();
    m_loadedDamaged = false;
    std::string bytes;
    platform::Status read = platform::ReadWholeFile(file, bytes);
    // A missing file leaves an empty list with the damage flag clear, so the next save just
    // writes.
    if (read.notFound()) {
        return platform::Status::Ok();
    }
    if (read.ok()) {
        read = Decode(bytes, *this);
    }
    // A failed read, not only a failed decode, also sets the flag; the list is then empty.
    if (!read.ok()) {
        m_loadedDamaged = true;
        return platform::Status::Error(file.string() + ": " + read.reason());
    }
    return read;
}

platform::Status FolderSettingList::save(const std::filesystem::path& file) {
    if (m_loadedDamaged) {
        // What could not be read stays on disk for a person to look at; an earlier copy kept
        // aside is never replaced.
        platform::Status kept = platform::Status::Error("every name for a kept copy is taken");
        // Tries ".damaged", then ".damaged-2" up to ".damaged-9" without replacing; only EEXIST
        // moves on to the next name. A vanished file or any other error stops the loop.
        for (int n = 1; n <= 9 && !kept.ok(); ++n) {
            std::filesystem::path aside = file;
            aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
            kept = platform::DefaultFileSystem().rename(file, aside, platform::RenameMode::kNoReplace);
            if (kept.notFound() || (!kept.ok() && kept.sysError() != EEXIST)) {
                break;
            }
        }
        // A file gone meanwhile leaves nothing to keep, so the write goes ahead. Otherwise the
        // flag stays set and the next save tries again.
        if (!kept.ok() && !kept.notFound()) {
            return platform::Status::Error("the damaged " + file.string() + " could not be kept aside (" +
                                           kept.reason() + "): not overwritten");
        }
        // Cleared only once the damaged file is moved, so later saves simply overwrite.
        m_loadedDamaged = false;
    }
    std::error_code ec;
    // Errors here are dropped; WriteFileAtomically reports any that matter.
    std::filesystem::create_directories(file.parent_path(), ec);  // a first start: no data folder yet
    return platform::WriteFileAtomically(file, encode());
}

std::filesystem::path FolderSettingsFile() {
    return platform::CommonDataDirectory() / "EmailSyncSetting.dat";
}

}  // namespace saltmarsh
