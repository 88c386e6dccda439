/*
 * Appends folder records to the owning list, skipping null pointers.
 */
#include "mailstore/folders/email_folder_list.h"

void EMailFolderList::Add(std::unique_ptr<EMailFolder> folder) {
    if (folder) {
        m_folders.push_back(std::move(folder));
    }
}
