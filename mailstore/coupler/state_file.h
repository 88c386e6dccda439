// The state file: the state tree (the data source as the phone last saw it) as one node record
// for the root, then its children's records, depth-first, in array order:
//
//     id (archive string), value (archive string), isFolder (int32), child count (int32),
//     children...
//
// No header. Integers are 32-bit little-endian; strings are archive strings (include/archive.h).
// Threads: plain functions of their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mailstore/coupler/db_tree_item.h"
#include "platform/win/status.h"

class StateFile {
public:
    // Deepest nesting the reader accepts below the root. Mail folder trees are a handful of
    // levels deep; a deeper file is damaged and is read only down to this depth.
    static constexpr size_t kMaxDepth = 512;

    // The bytes of the tree under `root` (root record included).
    static std::string Encode(const CDbTreeItem& root);

    // Reads a state file into `root`: the root's id, value and flag, and its children appended
    // to root.children (the caller clears them first if it wants only the file's). A node joins
    // the tree once its id, value, flag and child count are read, so a file that ends early or
    // nests deeper than kMaxDepth keeps everything before the damage and the result says where
    // reading stopped. Memory stays proportional to `bytes`.
    [[nodiscard]] static platform::Status Decode(std::string_view bytes, CDbTreeItem& root);
};
