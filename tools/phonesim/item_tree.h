// ItemTree: the phone store's folders and messages in memory, by LUID, with the look-ups every
// part of the store needs: a child by its parent and name, an item's path, its depth, a walk
// over a subtree. It counts the changes made to it (generation(), which also counts the message
// contents written through the store) and keeps the LUIDs changed since the index last took
// them (touched()), so that a journal record holds only those.
//
// Ownership: a plain value owned by the store; it touches no file. Threads: one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/phonesim/phone_store.h"

namespace phonesim {

// Deeper nesting is refused: every path is rebuilt by walking up the parents.
inline constexpr int kMaxDepth = 64;
// Folders of the store are made as the user's own: the umask decides who else may look.
inline constexpr uint32_t kFolderPermissions = 0777;

// The five flags as "0"/"1" characters (read, forwarded, replied, deleted, flagged): the form
// the index keeps and the content hash covers.
std::string flagBits(const MessageFlags& flags);
// Sets the flags from that form; characters missing at the end leave their flags as they are.
void setFlagBits(MessageFlags& flags, const std::string& bits);
// A message's file name: something, then ".eml" in any case.
bool endsWithEml(const std::string& name);

class ItemTree {
public:
    struct Entry {
        ItemKind kind = ItemKind::kMessage;
        std::string parent;  // empty: directly under the store folder
        std::string name;
        MessageFlags flags;  // messages only
    };

    // Every item by LUID.
    const std::map<std::string, Entry>& items() const { return m_items; }
    // Null when unknown; valid until the next change.
    const Entry* find(const std::string& luid) const;
    // REQUIRES: `luid` is known.
    const Entry& at(const std::string& luid) const { return m_items.at(luid); }
    bool isFolder(const std::string& luid) const;

    // Adds or replaces an item (a rename or a move is a replacement).
    void put(const std::string& luid, Entry entry);
    void erase(const std::string& luid);
    // A message's flags. REQUIRES: `luid` is known.
    void setFlags(const std::string& luid, const MessageFlags& flags);
    // A message's content changed (its entry did not).
    void noteContentChange() { ++m_generation; }

    // A fresh LUID, never handed out before.
    std::string newLuid() { return std::to_string(m_nextLuid++); }
    uint64_t nextLuid() const { return m_nextLuid; }
    // LUIDs below `next` are taken (by the index, or by items it holds).
    void reserveLuidsBelow(uint64_t next);

    uint64_t generation() const { return m_generation; }
    const std::set<std::string>& touched() const { return m_touched; }
    void clearTouched() { m_touched.clear(); }

    // Relative path of an item ("Inbox/Work"); empty when its parent chain is broken or too
    // deep.
    std::string pathOf(const std::string& luid) const;
    // The item as listed. REQUIRES: `luid` is known.
    StoreItem itemOf(const std::string& luid) const;
    // The LUID of the folder at `path`; empty when there is none.
    std::string folderLuid(const std::string& path) const;
    // The LUID of the item `name` in `parent`; empty when there is none.
    std::string childNamed(const std::string& parent, const std::string& name) const;
    // The items in `parent`, by name.
    std::vector<std::string> childrenOf(const std::string& parent) const;
    // Every item below `parent`, depth-first, parents before their children, siblings by name.
    void walk(const std::string& parent, const std::function<void(const std::string&)>& visit, int depth = 0) const;
    // The number of items from `luid` up to the top, itself included (0 for an empty LUID); an
    // unknown LUID ends the count.
    int depthOf(const std::string& luid) const;

private:
    void unname(const std::string& luid, const Entry& entry);

    std::map<std::string, Entry> m_items;  // by LUID
    // Folder or message by (parent LUID, name), kept with m_items by put() and erase().
    std::map<std::pair<std::string, std::string>, std::string> m_byName;
    uint64_t m_nextLuid = 1;
    uint64_t m_generation = 0;
    std::set<std::string> m_touched;
};

}  // namespace phonesim
