// The state behind one open message: its properties, recipients and attachments, loaded from
// the message file on demand (the envelope first, bodies and attachment data only when asked
// for), changed in memory, and written back as a whole by save(). Internal.
//
// Shared (shared_ptr) by the Message object and the Attach objects and streams opened from it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapi/maildir_store.h"
#include "platform/mapi/mapi_stream.h"
#include "platform/mapi/prop_bag.h"
#include "platform/mapi/prop_value.h"

namespace mapi::detail {

struct AttachModel {
    PropBag props;
    int32_t number = 0;
    bool committed = false;           // created attachments count once their SaveChanges ran
    std::optional<size_t> fileIndex;  // position in the stored file, for loading its data
};

struct MessageModel {
    std::shared_ptr<MaildirStore> store;
    std::string dir;                  // folder directory
    std::string unique;               // identity
    std::optional<MessageFile> file;  // absent until first saved
    FileKey key;
    bool keyFresh = false;  // `key` came from the stat that located `file` and was not used yet
    std::string flags;      // Maildir flag letters
    bool flagsDirty = false;
    bool envelopeLoaded = false;
    bool contentLoaded = false;
    bool hasPlain = false;  // as stored, before loading the content
    bool hasHtml = false;
    PropBag props;
    std::vector<std::shared_ptr<PropBag>> recipients;
    bool recipientsDirty = false;
    std::vector<std::shared_ptr<AttachModel>> attachments;
    bool attachmentsDirty = false;
    int32_t nextAttachNumber = 0;

    HRESULT ensureEnvelope();
    HRESULT ensureContent();
    bool contentDirty() const;
    HRESULT save();
    // Sets or clears the Maildir flag `letter` ('S' read, 'F' flagged, 'R' replied, 'P'
    // forwarded); with `immediate`, on a stored message without other changes the file is
    // renamed at once.
    HRESULT setFlag(char letter, bool on, bool immediate);
    HRESULT setRead(bool read, bool immediate) { return setFlag('S', read, immediate); }
    bool hasFlag(char letter) const { return flags.find(letter) != std::string::npos; }
    bool read() const { return hasFlag('S'); }

private:
    void applyEnvelope(const Envelope& envelope);
};

}  // namespace mapi::detail
