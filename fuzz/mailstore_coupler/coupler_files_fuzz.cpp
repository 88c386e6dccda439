// The state file and change-log file loaders on arbitrary bytes: no crash, memory bounded by
// the input, and whatever was read before damage is kept and survives a write and re-read. A
// change log the check calls whole reads whole, and every written one is whole.
// The first byte picks the loader; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "mailstore/coupler/changelog_file.h"
#include "mailstore/coupler/state_file.h"

namespace {

size_t countNodes(CDbTreeItem& root) {
    size_t nodes = 0;
    root.ForEachDescendant([&](CDbTreeItem&) { ++nodes; });
    return nodes;
}

void fuzzState(std::string_view bytes) {
    CDbTreeItem root("/", "", 1);
    (void)StateFile::Decode(bytes, root);  // damage only ends the read
    // Every node costs at least ten bytes of input (two one-byte strings and two integers).
    if (countNodes(root) > bytes.size() / 10) {
        std::abort();
    }
    // What was kept writes back and reads again unchanged.
    const std::string written = StateFile::Encode(root);
    CDbTreeItem again("", "", 0);
    if (!StateFile::Decode(written, again).ok() || StateFile::Encode(again) != written) {
        std::abort();
    }
}

void fuzzChangelog(std::string_view bytes) {
    std::string last;
    std::string next;
    ChangelogMap entries;
    const bool whole = ChangelogFile::Check(bytes).ok();
    const bool decoded = ChangelogFile::Decode(bytes, last, next, [&](std::unique_ptr<CChangelogItem> entry) {
        if (entry->type != SYNC_CHANGELOG_NONE) {
            std::abort();
        }
        const std::string guid = entry->guid;
        entries.set(guid, std::move(entry));
    }).ok();
    if (whole && !decoded) {
        std::abort();  // what the check calls whole must read whole
    }
    if (entries.size() > bytes.size() / 16) {
        std::abort();
    }
    const std::string written = ChangelogFile::Encode(last, next, entries);
    std::string last2;
    std::string next2;
    size_t count = 0;
    if (!ChangelogFile::Decode(written, last2, next2, [&](std::unique_ptr<CChangelogItem>) { ++count; }).ok() ||
        last2 != last || next2 != next || count != entries.size() || !ChangelogFile::Check(written).ok()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        fuzzChangelog(bytes);
    } else {
        fuzzState(bytes);
    }
    return 0;
}
