/*
 * Parses a mount table line by line into device, mount point and type, decoding the table's octal
 * escapes, then picks the local disks from those entries with the machine's help. LocalDisks sorts
 * by mount point before filtering. When one device is mounted at several places, the first mount
 * point in sorted order that passes every check is the one kept.
 */
#include "feedback/core/mount_table.h"

#include <algorithm>
#include <set>

namespace murmur {
namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The table writes blanks, tabs, line feeds and backslashes in names as "\ooo".
std::string decodeField(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // Three octal digits give the byte: "\040" is 4*8 = 32, a blank. A backslash followed
            // by fewer than three octal digits is copied as it is.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const std::vector<std::string_view> fields = fieldsOf(line);
        // With three or more fields, fields[0] exists and is not empty; a line whose first field
        // starts with '#' is a comment.
        if (fields.size() < 3 || fields[0][0] == '#')
            continue;
        entries.push_back({decodeField(fields[0]), decodeField(fields[1]), decodeField(fields[2])});
    }
    return entries;
}

std::vector<LocalDisk> LocalDisks(const std::vector<MountEntry>& entries, const IMachine& machine) {
    std::vector<const MountEntry*> ordered;
    for (const MountEntry& e : entries)
        ordered.push_back(&e);
    // stable_sort keeps the table's order among equal mount points.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MountEntry* a, const MountEntry* b) { return a->mountPoint < b->mountPoint; });
    std::vector<LocalDisk> disks;
    std::set<std::string> devices;
    for (const MountEntry* e : ordered) {
        // Duplicates are checked before the removable flag and the size, but a device is recorded
        // only once it is kept. So a device whose first mount point has no readable size can still
        // count at a later one.
        if (!startsWith(e->device, "/dev/") || startsWith(e->device, "/dev/loop") || devices.count(e->device) != 0)
            continue;
        if (machine.isRemovableDisk(e->device))
            continue;
        const std::optional<DiskSpace> space = machine.diskSpace(e->mountPoint);
        if (!space)
            continue;
        devices.insert(e->device);
        disks.push_back({e->mountPoint, *space});
    }
    return disks;
}

}  // namespace murmur
