// Orders the folder changes of a pending list so that a folder stands before the folders it
// contains (its `guid` before every entry whose `parentGuid` names it), which the phone needs
// to create a folder before anything inside it.
//
// Unrelated folders keep their order: each folder comes at its own place, unless one of its
// descendants comes earlier in the list, which pulls it (and its listed ancestors, outermost
// first) forward to just before that descendant. Linear in the list length on average. A
// parent chain that loops (damaged data) is cut where it closes instead of looping forever.
#pragma once

#include <vector>

#include "include/isync_storage.h"

// Reorders `folders` in place. The entries are borrowed; only the pointers move.
void OrderParentsFirst(std::vector<CChangelogItem*>& folders);
