/*
 * Converts the coupler's change map to and from the bytes of its change-log file with the archive
 * writer and reader. Encode writes the anchors, the count and one record per entry; DecodeAnchors
 * reads only the head, Check walks the whole file without building entries, EntryCountHint bounds
 * the stored count, and Decode rebuilds entries one by one through a callback. Each reader turns
 * ArchiveEof into a failed Status naming the byte where reading stopped.
 */
#include "mailstore/coupler/changelog_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "include/archive.h"

std::string ChangelogFile::Encode(const std::string& lastAnchor, const std::string& nextAnchor,
                                  const ChangelogMap& entries) {
    std::string bytes;
    zel::ArchiveWriter writer(bytes);
    writer.writeString(lastAnchor);
    writer.writeString(nextAnchor);
    writer.writeUInt32(static_cast<uint32_t>(entries.size()));
    // The map key is not written: the record carries the entry's own guid, and that is what Decode
    // reads back.
    entries.forEach([&](const std::string& /*key*/, const std::unique_ptr<CChangelogItem>& entry) {
        // The field order here must match Decode and Check: two integers, the type, then four
        // strings.
        writer.writeInt32(entry->isFolder);
        writer.writeInt32(entry->status);
        writer.writeInt32(SYNC_CHANGELOG_NONE);
        writer.writeString(entry->parentGuid);
        writer.writeString(entry->guid);
        writer.writeString(entry->luid);
        writer.writeString(entry->value);
    });
    return bytes;
}

platform::Status ChangelogFile::DecodeAnchors(std::string_view bytes, std::string& lastAnchor,
                                              std::string& nextAnchor) {
    zel::ArchiveReader reader(bytes);
    try {
        // When the second anchor is cut short, lastAnchor has already been replaced and nextAnchor
        // keeps its old value.
        lastAnchor = reader.readString();
        nextAnchor = reader.readString();
    } catch (const zel::ArchiveEof&) {
        return platform::Status::Error("change-log head ends early at byte " + std::to_string(reader.position()));
    }
    return platform::Status::Ok();
}

platform::Status ChangelogFile::Check(std::string_view bytes) {
    zel::ArchiveReader reader(bytes);
    try {
        // Strings are stepped over rather than decoded, and each record's three integers are read
        // only to move past them.
        reader.skipString();
        reader.skipString();
        const uint32_t count = reader.readUInt32();
        for (uint32_t i = 0; i < count; ++i) {
            (void)reader.readUInt32();
            (void)reader.readUInt32();
            (void)reader.readUInt32();
            for (int field = 0; field < 4; ++field) {
                reader.skipString();
            }
        }
    } catch (const zel::ArchiveEof&) {
        return platform::Status::Error("change-log file ends early at byte " + std::to_string(reader.position()));
    }
    // A count smaller than the records present leaves bytes behind; a count of 1 followed by two
    // records fails here.
    if (!reader.atEnd()) {
        return platform::Status::Error("trailing bytes after the change log at byte " +
                                       std::to_string(reader.position()));
    }
    return platform::Status::Ok();
}

size_t ChangelogFile::EntryCountHint(std::string_view bytes) {
    // An empty marked string is the mark plus a one-byte zero length, 4 bytes, so the smallest
    // record is 12 + 16 = 28; with 100 bytes after the count and a stored count of 1000000 the
    // hint is 100 / 28 = 3.
    constexpr size_t kSmallestRecord = 3 * 4 + 4 * 4;  // three integers, four empty marked strings
    zel::ArchiveReader reader(bytes);
    try {
        (void)reader.readString();
        (void)reader.readString();
        const size_t stored = reader.readUInt32();
        return std::min(stored, (bytes.size() - reader.position()) / kSmallestRecord);
    } catch (const zel::ArchiveEof&) {
        // A head cut short leaves no room for entries.
        return 0;
    }
}

platform::Status ChangelogFile::Decode(std::string_view bytes, std::string& lastAnchor, std::string& nextAnchor,
                                       const std::function<void(std::unique_ptr<CChangelogItem>)>& onEntry) {
    zel::ArchiveReader reader(bytes);
    try {
        lastAnchor = reader.readString();
        nextAnchor = reader.readString();
        // The count comes from the file: entries are read one by one and never reserved for.
        uint32_t count = reader.readUInt32();
        for (uint32_t i = 0; i < count; ++i) {
            // A record cut short throws before onEntry, so its partly filled entry is destroyed
            // here; entries already handed over stay with the receiver.
            auto entry = std::make_unique<CChangelogItem>();
            entry->isFolder = reader.readInt32();
            entry->status = reader.readInt32();
            (void)reader.readInt32();  // the stored type: every loaded entry starts in step
            entry->type = SYNC_CHANGELOG_NONE;
            entry->parentGuid = reader.readString();
            entry->guid = reader.readString();
            entry->luid = reader.readString();
            entry->value = reader.readString();
            onEntry(std::move(entry));
        }
    } catch (const zel::ArchiveEof&) {
        return platform::Status::Error("change-log file ends early at byte " + std::to_string(reader.position()));
    }
    if (!reader.atEnd()) {
        return platform::Status::Error("trailing bytes after the change log at byte " +
                                       std::to_string(reader.position()));
    }
    return platform::Status::Ok();
}
