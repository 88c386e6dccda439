// CMailManager: the e-mail data source's access to the mail store. Logs on, finds the folder
// configured as the synchronisation root, lists folders and messages (through the user's
// filter), reads a message into its MIME text, and writes, moves and deletes messages and
// folders from what the phone sent.
//
// GUIDs are the upper-case hex of the store's entry identifiers; a parent GUID "/" stands for
// the root folder everywhere. Change keys: a message's last-modification time (local,
// "%04d%02d%02d:%02d%02d%02d"), a folder's display name.
//
// Ownership: owned by CEmailInterface; borrows the CEMailFilter given to the constructor for
// its whole life. A message is rendered for the phone in memory; the one file it keeps in the
// data directory (CUtility::GetFileDirectory) is the record of what the phone holds
// (SentRenderings). Threads: the session's thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mailstore/coupler/idb_action.h"
#include "mailstore/mail/mail_records.h"
#include "mailstore/mail/mail_store_context.h"
#include "mailstore/mail/sent_renderings.h"

class CEMailFilter;
class CFilterInterface;
class MIMEBody;

namespace mapi {
class Folder;
class Message;
}  // namespace mapi

// A folder met while listing: what the duplicate check of folders compares.
struct KnownFolder {
    std::string parentGuid;
    std::string name;
    std::string guid;
};

class CMailManager {
public:
    // How many rows of a message's recipient table the phone is given.
    static constexpr size_t kMaxRecipients = 20;

    explicit CMailManager(CEMailFilter* filter);
    ~CMailManager();
    CMailManager(const CMailManager&) = delete;
    CMailManager& operator=(const CMailManager&) = delete;

    void SetDefaultFolder(const std::string& rootPath);
    // How the mail store's files are reached from the next LogOn on (borrowed for the
    // manager's life; null: platform::DefaultFileSystem()).
    void SetFileSystem(platform::FileSystem* fileSystem) {
        m_pFileSystem = fileSystem;
        m_context.m_session.SetFileSystem(fileSystem);
    }

    // Logs on and searches `rootPath` ("Inbox\Work") in every store. 0 when the session cannot
    // be opened; else 1, with *root = (1, GUID, display name) of the root folder, or left empty
    // when no folder matches (the session then lists nothing).
    int LogOn(DB_ITEM_INFO_* root, const std::string& rootPath);
    // Ends the session and empties both known lists. Always 1.
    int LogOff();

    // Appends the folders, then the messages the filter admits, of `parentGuid`. The first
    // listing of a folder since LogOn also clears its Maildir tmp/ of stray files (see
    // stale_tmp_files.h). `filter`
    // decides on each message (the context's filter when null). 1 on success; 0 when the
    // folder cannot be opened or listed (LastError says why): a listing that fails is never
    // taken as an empty folder. Nothing is listed while no root was found.
    int GetSubFolder(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items, CFilterInterface* filter);

    // The known-folder record of `guid` as a new FOLDER; null when not listed.
    std::unique_ptr<FOLDER> GetFolderFromID(const std::string& guid);
    // Reads the message `guid` and its MIME text (rendered in memory); null when it cannot be
    // opened or rendered. The text is
    // remembered as held by the phone (see SentRenderings).
    std::unique_ptr<INBOX> GetMailDataFromID(const std::string& guid);
    std::string GetRootEntryID() const;

    // Subject, sender and date from the headers of `mimeText`; 0 when it cannot be parsed.
    int ParseMimeHeaderForDuplChk(const std::string& mimeText, INBOX* inbox);

    // Messages. Nonzero on success. Add: *guid and *value of the new message. A Replace whose
    // MIME text is one the phone got from this store (or gave it) carries no new content: only
    // the message's flags change and its file keeps every byte of its content. Otherwise the
    // message is rewritten from the phone's text, keeping what the phone never had: recipients
    // after the first kMaxRecipients and attachments (the store only adds to those).
    int AddMailItem(INBOX* inbox, const std::string& parentGuid, std::string* guid, std::string* value);
    int ReplaceMailItem(INBOX* inbox, const std::string& parentGuid, const std::string& guid, std::string* value);
    int DeleteMailItem(const std::string& parentGuid, const std::string& guid);
    int MoveMailItem(const std::string& oldParentGuid, const std::string& guid, const std::string& newParentGuid,
                     std::string* newGuid, std::string* value);

    // Folders. Nonzero on success, as for messages. Add: *guid and *value (the name) of the new
    // folder; Replace renames; Delete takes the folder with everything in it; Move keeps the
    // folder's identifier.
    int AddMailFolder(FOLDER* folder, const std::string& parentGuid, std::string* guid, std::string* value);
    int ReplaceMailFolder(FOLDER* folder, const std::string& parentGuid, const std::string& guid, std::string* value);
    int DeleteMailFolder(const std::string& parentGuid, const std::string& guid);
    int MoveMailFolder(const std::string& oldParentGuid, const std::string& guid, const std::string& newParentGuid,
                       std::string* newGuid, std::string* value);

    // Deletes every folder and message of the root folder. Nonzero on success.
    int DeleteAll();

    // Group commit of the phone's changes: every message written so far reaches the disk, and
    // from now on a written message waits (whole, readable here) for the next call, so one
    // flush pass serves all the items of a SyncML message. Messages that never see a commit
    // are dropped with the session. Nonzero on success.
    int CommitWrites();

    // Why the last listing failed, in words (which folder, what the store said); empty while
    // none failed since LogOn.
    const std::string& LastError() const { return m_strLastError; }

    const std::vector<KnownFolder>& KnownFolders() const { return m_folders; }
    // The messages listed since LogOn, with what the duplicate check compares (subject, sender,
    // delivery time). Built on first use from the listed entries: only a slow session with
    // phone Adds needs them, so an unchanged session does not pay for reading them.
    const std::vector<INBOX>& KnownMessages();
    // The known messages of folder `parentGuid` with subject `subject` (both compared exactly),
    // in the order of KnownMessages: the candidates of the duplicate check, found without a
    // walk over every message (a slow session asks once for each of the phone's messages).
    std::vector<const INBOX*> KnownMessagesWithSubject(const std::string& parentGuid, const std::string& subject);

    // Set by the data source before listing: 1 during a slow sync. The known messages are
    // remembered whatever it says (see GetSubFolder).
    int m_nSlowSync = 0;

private:
    // The folder operations in the store's codes (S_OK on success), logged where they fail.
    mapi::HRESULT addFolder(FOLDER* folder, const std::string& parentGuid, std::string* guid, std::string* value);
    mapi::HRESULT renameFolder(FOLDER* folder, const std::string& guid, std::string* value);
    mapi::HRESULT deleteFolder(const std::string& parentGuid, const std::string& guid);
    mapi::HRESULT moveFolder(const std::string& oldParentGuid, const std::string& guid,
                             const std::string& newParentGuid, std::string* newGuid, std::string* value);
    // Entry identifier bytes of a GUID ("/" = the root); nullopt for malformed or empty ones.
    std::optional<std::string> folderEntry(const std::string& guid) const;
    mapi::HRESULT reopenStore();
    bool m_bGroupWrites = false;  // CommitWrites was called: message writes wait for the next
    mapi::HRESULT openFolder(const std::string& guid, std::unique_ptr<mapi::Folder>& folder);
    bool searchRootPath(mapi::Folder& parent, int depth, const std::string& matched);
    // False when the folder's messages cannot be listed (LastError says why).
    bool listMessages(const std::string& parentGuid, mapi::Folder& folder, std::vector<DB_ITEM_INFO_>* items,
                      CFilterInterface* filter);
    // Keeps the reason a listing of `folder` failed with `hr`; returns 0 for GetSubFolder.
    int listingFailed(mapi::Folder& folder, mapi::HRESULT hr, const char* what);
    void readRecipients(mapi::Message& message, MIMEBody& body);
    void readAttachments(mapi::Message& message, MIMEBody& body);
    int writeMessage(INBOX* inbox, const std::string& parentGuid, const std::string* guid, std::string* newGuid,
                     std::string* value);
    // Whether `mimeText` is content message `guid` already has: remembered, or equal to the
    // message rendered now (a record lost with a crash, or from before it was kept).
    bool holdsContent(const std::string& guid, const std::string& mimeText);
    int applyPhoneFlags(const INBOX& inbox, mapi::Message& message, std::string* value);

    // A message that passed the filter in a listing; the parts of INBOX known at that time.
    struct ListedMessage {
        std::string parentGuid;
        std::string entryId;  // binary entry identifier
        std::string guid;
        std::string value;
    };

    std::vector<KnownFolder> m_folders;
    std::vector<ListedMessage> m_listed;
    std::vector<INBOX> m_messages;  // m_listed read out by KnownMessages, in the same order
    // Positions in m_messages by parent GUID + '\0' + subject, ascending; built with it.
    std::unordered_map<std::string, std::vector<size_t>> m_messagesBySubject;
    bool m_messagesBuilt = false;
    std::string m_strLastError;
    bool m_rootListed = false;                      // the root folder was listed since LogOn
    platform::FileSystem* m_pFileSystem = nullptr;  // borrowed; null: platform::DefaultFileSystem()
    std::filesystem::path m_maildir;                // the Maildir the session of LogOn opened
    std::unordered_set<std::string> m_swept;        // folder directories whose tmp/ was cleared since LogOn
    MailStoreContext m_context;
    SentRenderings m_sent;
};
