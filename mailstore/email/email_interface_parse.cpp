// CEmailInterface: turning the phone's objects into store records, and the duplicate check of
// a slow sync.
#include <cstring>
#include <ctime>
#include <filesystem>

#include "mailstore/email/email_interface.h"
#include "mailstore/objects/email_object.h"
#include "mailstore/objects/folder_object.h"
#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"

namespace {

// Own the parser's results so they are freed on every return of ParseDataToPims.
struct EmailObjectDeleter {
    void operator()(dataobj_email_s* e) const { EmailobjFree(e); }
};
struct FolderObjectDeleter {
    void operator()(dataobj_folder_s* f) const { folderobjFree(f); }
};

std::string valueText(const dataobj_pcdata_s* value) {
    // A null element, null content or a length of zero or less all read as empty. The text is cut
    // by length, not by a terminator.
    if (value == nullptr || value->content == nullptr || value->length <= 0)
        return {};
    return std::string(value->content, static_cast<size_t>(value->length));
}

// Set when the element is there and says "TRUE" (four characters); clear otherwise.
int flagOf(const dataobj_pcdata_s* value) {
    // Only the length is checked: "TRUE" is four characters and "FALSE" five, so an element of
    // length 4 counts as set.
    return value != nullptr && value->length == 4 ? 1 : 0;
}

std::string decodeContent(int32_t enc, const std::string& content) {
    if (enc == DATAOBJ_ENC_BASE64) {
        // Base64 yields at most three bytes per four characters; the three extra bytes cover a
        // partial final group. For example, 8 characters get a 9-byte buffer and decode to at most
        // 6 bytes.
        std::string out(content.size() / 4 * 3 + 3, '\0');
        size_t consumed = content.size();
        const size_t n =
            CUtility::Base64Decode(reinterpret_cast<uint8_t*>(out.data()), out.size(), content.data(), &consumed);
        // Trimmed to the count the decoder reports, so characters that do not decode, such as
        // "!!!!", leave an empty string.
        out.resize(n);
        return out;
    }
    if (enc == DATAOBJ_ENC_QP) {
        // Quoted-printable output is never longer than its input, so input size plus one is
        // enough. A failed decode gives an empty string.
        std::string out(content.size() + 1, '\0');
        size_t length = out.size();
        if (CUtility::QPDecode2(content.data(), content.size(), reinterpret_cast<uint8_t*>(out.data()), &length, 2) ==
            0)
            return {};
        out.resize(length);
        return out;
    }
    // Any other encoding value, or none, passes the text through unchanged.
    return content;
}

}  // namespace

void CEmailInterface::keepRefusedCopy(const std::string& mimeText) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The name carries local time to the second, for example emailFromPhone_20070104015416.eml.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string path = CUtility::GetFileDirectory() + "emailFromPhone_" + stamp + ".eml";
    (void)platform::WriteFileAtomically(path, mimeText, platform::Durability::kVisible);  // skipped when it cannot be
}

int CEmailInterface::ParseDataToPims(const std::string& mimeType, const std::string& data, PimsRecord* record) {
    // This 500 mirrors the parse failures below; the callers treat anything but 1 as failure.
    if (record == nullptr)
        return 500;
    if (mimeType == kFolderType) {
        dataobj_folder_s* parsed = nullptr;
        const int rc = folderobjParse(data.data(), data.size(), &parsed);
        // Taken over before rc is checked, so a partial parse result is freed too.
        std::unique_ptr<dataobj_folder_s, FolderObjectDeleter> folder(parsed);
        if (rc != 0 || folder == nullptr)
            return 500;
        const std::string name = valueText(folder->name);
        if (name.empty())
            return 500;
        record->folder = std::make_unique<FOLDER>();
        record->folder->name = name;
        return 1;
    }
    if (mimeType == kEmailType) {
        dataobj_email_s* parsed = nullptr;
        const int rc = EmailobjParse(data.data(), data.size(), &parsed);
        std::unique_ptr<dataobj_email_s, EmailObjectDeleter> email(parsed);
        if (rc != 0 || email == nullptr)
            return 500;
        const std::string content = valueText(email->emailitem);
        if (content.empty())
            return 500;
        auto inbox = std::make_unique<INBOX>();
        inbox->received = valueText(email->received);
        inbox->created = valueText(email->created);
        inbox->modified = valueText(email->modified);
        inbox->deleted = flagOf(email->deleted);
        inbox->flagged = flagOf(email->flagged);
        inbox->forwarded = flagOf(email->forwarded);
        inbox->read = flagOf(email->read);
        inbox->replied = flagOf(email->replied);
        inbox->mimeText = decodeContent(email->enc, content);
        if (inbox->mimeText.empty())
            return 500;  // content that does not decode is no message: never store an empty one
        record->inbox = std::move(inbox);
        return 1;
    }
    // Other MIME types succeed with an empty record; Add and Replace then answer failure because
    // no record is set.
    return 1;
}

int CEmailInterface::CompareItem(const INBOX& a, const INBOX& b) {
    // All three must match. A nonzero answer from CompareUTF8String counts as equal sender
    // addresses here.
    return a.subject == b.subject &&
                   CUtility::CompareUTF8String(a.senderAddress.c_str(), b.senderAddress.c_str(), 1024) != 0 &&
                   a.received == b.received
               ? 1
               : 0;
}

int CEmailInterface::IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data,
                                      size_t size, std::string* guid, std::string* value) {
    if (m_pMailManager == nullptr || data == nullptr)
        return 0;
    const auto* begin = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(begin, 0, size);
    const std::string text(begin, zero != nullptr ? static_cast<const char*>(zero) : begin + size);
    // "/" stands for the root, so "/" and the root's own id find the same duplicates.
    const std::string parent = parentGuid == "/" ? m_pMailManager->GetRootEntryID() : parentGuid;

    PimsRecord record;
    if (ParseDataToPims(mimeType, text, &record) != 1)
        return 0;
    if (record.inbox != nullptr) {
        INBOX& incoming = *record.inbox;
        // A zero answer from the header parse means no duplicate. The subject used below is read
        // only after this call.
        if (m_pMailManager->ParseMimeHeaderForDuplChk(incoming.mimeText, &incoming) == 0)
            return 0;
        // Only messages of the same folder with the same subject can be equal (CompareItem).
        for (const INBOX* known : m_pMailManager->KnownMessagesWithSubject(parent, incoming.subject)) {
            if (CompareItem(incoming, *known) != 0) {
                if (guid != nullptr)
                    *guid = known->guid;
                if (value != nullptr)
                    *value = known->value;
                return 1;
            }
        }
        return 0;
    }
    if (record.folder != nullptr) {
        // Folders match on parent and name together: a folder "Sub" under parent F1 gives the key
        // "F1:Sub", so the same name under another parent is no duplicate.
        const std::string key = parent + ":" + record.folder->name;
        for (const KnownFolder& known : m_pMailManager->KnownFolders()) {
            const std::string knownKey = known.parentGuid + ":" + known.name;
            if (CUtility::CompareUTF8String(key.c_str(), knownKey.c_str(), 1024) != 0) {
                if (guid != nullptr)
                    *guid = known.guid;
                // A folder's value is its name; a message's value comes from the stored entry.
                if (value != nullptr)
                    *value = known.name;
                return 1;
            }
        }
    }
    return 0;
}
