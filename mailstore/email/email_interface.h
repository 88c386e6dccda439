// CEmailInterface: the e-mail data source under a CDbCoupler. It lists and changes the mail
// store through its CMailManager and translates between the store's messages and folders and
// the SyncML e-mail and folder objects ("application/vnd.omads-email+xml",
// "application/vnd.omads-folder+xml").
//
// Ownership: the host creates it, sets m_pFilterInterface (its CEMailFilter, borrowed for the
// session) and the location, and hands it to the coupler. SetItemConfig creates the owned mail
// manager; the destructor logs it off. Threads: the session's thread only.
#pragma once

#include <memory>
#include <string>

#include "mailstore/coupler/idb_action.h"
#include "mailstore/mail/mail_manager.h"
#include "mailstore/mail/mail_records.h"

// What ParseDataToPims made of an incoming object: a message or a folder (or neither).
struct PimsRecord {
    std::unique_ptr<INBOX> inbox;
    std::unique_ptr<FOLDER> folder;
};

class CEmailInterface : public IDbAction {
public:
    static constexpr const char* kEmailType = "application/vnd.omads-email+xml";
    static constexpr const char* kFolderType = "application/vnd.omads-folder+xml";

    CEmailInterface() = default;
    ~CEmailInterface() override;
    CEmailInterface(const CEmailInterface&) = delete;
    CEmailInterface& operator=(const CEmailInterface&) = delete;

    // The PC-side folder path ("Mailbox/Inbox/Work": the first segment names the store side,
    // the rest is the root path) and a flag kept for the host.
    void SetLocURI(const std::string& location, int flag);
    // How the mail store's files are reached (borrowed for the data source's life; null:
    // platform::DefaultFileSystem()). Call before the session starts.
    void SetFileSystem(platform::FileSystem* fileSystem);

    // --- IDbAction ---
    void SetItemConfig(void* config) override;
    int GetRootItemInfo(DB_ITEM_INFO_* info) override;
    int GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                       CFilterInterface* filter) override;
    int GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) override;
    int Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
            std::string* newGuid, std::string* value) override;
    int Replace(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                const uint8_t* data, size_t size, std::string* value) override;
    int Delete(const std::string& parentGuid, int isFolder, const std::string& guid) override;
    std::string GetMimeType() override { return kEmailType; }
    int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* guid, std::string* value) override;
    int Move(const std::string& oldParentGuid, const std::string& newParentGuid, int isFolder, const std::string& guid,
             std::string* newGuid, std::string* newValue) override;
    void DeleteAllItem() override;
    // Nothing is filtered by field values here: fills nothing, returns 0.
    int GetFilteringValue(const std::string& guid, std::vector<CFilterCheckFieldData>* values) override;
    // The mail manager's CommitWrites (group commit of the phone's changes).
    int CommitItems() override;

    // Parses an incoming object of `mimeType` into *record: 1 when done (also for other types,
    // which give no record), 500 when the object cannot be parsed or has no content/name.
    // A message the store refuses (Add or Replace failing) has its MIME text copied to
    // "emailFromPhone_<time>.eml" in the data directory, for diagnosis; a stored one needs no
    // copy: the store holds it.
    int ParseDataToPims(const std::string& mimeType, const std::string& data, PimsRecord* record);
    // Equal subjects, sender addresses and received texts.
    int CompareItem(const INBOX& a, const INBOX& b);
    // Kept for the callers' shape: accepts its arguments and returns 1.
    int MakeSyncStandardFormat(const void* source, void* target) {
        (void)source;
        (void)target;
        return 1;
    }

    // The mail manager; null before SetItemConfig. Borrowed: owned by this data source.
    CMailManager* MailManager() const { return m_pMailManager.get(); }
    // Why the store could not be listed, in words, for the host to show; empty when it could.
    std::string LastError() const { return m_pMailManager != nullptr ? m_pMailManager->LastError() : std::string(); }

private:
    // The diagnosis copy of a refused message; a file that cannot be written is skipped.
    static void keepRefusedCopy(const std::string& mimeText);

    void* m_pConfig = nullptr;  // the host's device profile, borrowed for the session
    std::unique_ptr<CMailManager> m_pMailManager;
    std::string m_strLocation;
    platform::FileSystem* m_pFileSystem = nullptr;  // borrowed
    int m_nLocFlag = 0;
};
