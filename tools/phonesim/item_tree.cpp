/*
 * Keeps the items by LUID in m_items, with a second index m_byName by (parent, name) that put and
 * erase keep in step through unname. Paths are built by walking parent links upward, and folders
 * are found by walking names downward, both capped by kMaxDepth. put and erase bump the
 * generation, and they and setFlags record the LUID in touched.
 */
#include "tools/phonesim/item_tree.h"

#include <algorithm>
#include <cctype>

namespace phonesim {

// The order is fixed: a message that is only read and flagged gives "10001".
std::string flagBits(const MessageFlags& flags) {
    std::string bits;
    for (bool b : {flags.read, flags.forwarded, flags.replied, flags.deleted, flags.flagged}) {
        bits += b ? '1' : '0';
    }
    return bits;
}

// Only the character '1' sets a flag and any other clears it; characters past the fifth are
// ignored, so "11" sets read and forwarded and leaves the other three as they were.
void setFlagBits(MessageFlags& flags, const std::string& bits) {
    bool* fields[] = {&flags.read, &flags.forwarded, &flags.replied, &flags.deleted, &flags.flagged};
    for (size_t i = 0; i < 5 && i < bits.size(); ++i) {
        *fields[i] = bits[i] == '1';
    }
}

// At least one character must come before ".eml", so ".eml" alone is not a message name; the last
// four characters are compared in lower case.
bool endsWithEml(const std::string& name) {
    if (name.size() < 5) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".eml";
}

const ItemTree::Entry* ItemTree::find(const std::string& luid) const {
    const auto it = m_items.find(luid);
    return it == m_items.end() ? nullptr : &it->second;
}

bool ItemTree::isFolder(const std::string& luid) const {
    const Entry* entry = find(luid);
    return entry != nullptr && entry->kind == ItemKind::kFolder;
}

// The old name is dropped first so that a rename or move leaves no stale (parent, name) entry; an
// item that already held the new name loses its entry to this one.
void ItemTree::put(const std::string& luid, Entry entry) {
    ++m_generation;
    const auto it = m_items.find(luid);
    if (it != m_items.end()) {
        unname(luid, it->second);
    }
    m_byName[{entry.parent, entry.name}] = luid;
    m_items[luid] = std::move(entry);
    m_touched.insert(luid);
}

// An unknown LUID still bumps the generation and is marked touched. The item's children stay as
// they are.
void ItemTree::erase(const std::string& luid) {
    ++m_generation;
    const auto it = m_items.find(luid);
    if (it != m_items.end()) {
        unname(luid, it->second);
        m_items.erase(it);
    }
    m_touched.insert(luid);
}

// Unlike put and erase, this leaves the generation as it is.
void ItemTree::setFlags(const std::string& luid, const MessageFlags& flags) {
    m_items.at(luid).flags = flags;
    m_touched.insert(luid);
}

// The entry is removed only while it still points at this LUID, since another item may have taken
// over the same parent and name.
void ItemTree::unname(const std::string& luid, const Entry& entry) {
    const auto named = m_byName.find({entry.parent, entry.name});
    if (named != m_byName.end() && named->second == luid) {
        m_byName.erase(named);
    }
}

void ItemTree::reserveLuidsBelow(uint64_t next) {
    // Never lowers the counter, so LUIDs already handed out are not reused.
    m_nextLuid = std::max(m_nextLuid, next);
}

// Collects the names up to an item with an empty parent, then joins them from the top: "Work" in
// "Inbox" gives "Inbox/Work". A missing ancestor, or a chain of more than 65 items, gives an empty
// path.
std::string ItemTree::pathOf(const std::string& luid) const {
    std::vector<const std::string*> names;
    std::string at = luid;
    for (int depth = 0; !at.empty(); ++depth) {
        const auto it = m_items.find(at);
        if (it == m_items.end() || depth > kMaxDepth) {
            return {};
        }
        names.push_back(&it->second.name);
        at = it->second.parent;
    }
    std::string path;
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        if (!path.empty()) {
            path += '/';
        }
        path += **n;
    }
    return path;
}

StoreItem ItemTree::itemOf(const std::string& luid) const {
    const Entry& entry = m_items.at(luid);
    StoreItem item;
    item.luid = luid;
    item.kind = entry.kind;
    item.parentLuid = entry.parent;
    item.name = entry.name;
    item.path = pathOf(luid);
    item.flags = entry.flags;
    return item;
}

// Resolves one segment per step with childNamed, starting at the top, and each segment must name a
// folder: "Inbox/Work" looks up "Inbox" under "", then "Work" under that folder's LUID. More than
// 65 segments give an empty result.
std::string ItemTree::folderLuid(const std::string& path) const {
    std::string at;
    size_t start = 0;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        const size_t slash = path.find('/', start);
        at = childNamed(at, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (at.empty() || m_items.at(at).kind != ItemKind::kFolder) {
            return {};
        }
        if (slash == std::string::npos) {
            return at;
        }
        start = slash + 1;
    }
    return {};
}

std::string ItemTree::childNamed(const std::string& parent, const std::string& name) const {
    const auto it = m_byName.find({parent, name});
    return it == m_byName.end() ? std::string() : it->second;
}

std::vector<std::string> ItemTree::childrenOf(const std::string& parent) const {
    std::vector<std::string> out;
    // m_byName is ordered by parent, then name, so a parent's children form one run starting at
    // (parent, "") and come out in name order.
    for (auto it = m_byName.lower_bound({parent, std::string()}); it != m_byName.end() && it->first.first == parent;
         ++it) {
        out.push_back(it->second);
    }
    return out;
}

void ItemTree::walk(const std::string& parent, const std::function<void(const std::string&)>& visit, int depth) const {
    if (depth > kMaxDepth) {
        return;
    }
    for (const std::string& child : childrenOf(parent)) {
        visit(child);
        // Only folders are descended into, and the depth check stops the walk below 64 levels.
        if (m_items.at(child).kind == ItemKind::kFolder) {
            walk(child, visit, depth + 1);
        }
    }
}

// Counts up the parent chain and stops at an unknown LUID, returning the count so far; the result
// is never more than kMaxDepth + 1.
int ItemTree::depthOf(const std::string& luid) const {
    int depth = 0;
    for (std::string at = luid; !at.empty() && depth <= kMaxDepth; ++depth) {
        const auto it = m_items.find(at);
        if (it == m_items.end()) {
            break;
        }
        at = it->second.parent;
    }
    return depth;
}

}  // namespace phonesim
