// A list of folder records that owns its elements: the result container of
// EMailFolderTree::FindDefaultEMFolder. Single-threaded.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "mailstore/folders/email_folder.h"

class EMailFolderList {
public:
    // Takes ownership; null is ignored.
    void Add(std::unique_ptr<EMailFolder> folder);
    size_t GetCount() const { return m_folders.size(); }
    // REQUIRES: index < GetCount(). The list keeps ownership.
    const EMailFolder& GetAt(size_t index) const { return *m_folders[index]; }
    void RemoveAll() { m_folders.clear(); }

private:
    std::vector<std::unique_ptr<EMailFolder>> m_folders;
};
