/*
 * Moves one open message between memory and its Maildir file. ensureEnvelope loads headers,
 * recipients and attachment descriptions through the store, and ensureContent adds bodies and
 * attachment data on top of them. save renames the file when only flags changed, or else rebuilds
 * and rewrites the whole message. After any write the model drops its loaded state and rereads the
 * envelope, so `file`, `key` and the props match the disk. The key saved with the envelope lets
 * the later content load detect a file replaced in between.
 */
#include "platform/mapi/message_model.h"

#include <algorithm>

namespace mapi::detail {

void MessageModel::applyEnvelope(const Envelope& e) {
    // Starts from empty so nothing from an earlier load or unsaved edit survives a reload.
    props = PropBag{};
    recipients.clear();
    attachments.clear();
    // Splits the nanosecond mtime into seconds and remainder: 1500000000123 ns gives 1500 s and
    // 123 ns.
    const FileTime mtime = FileTimeFromUnix(key.mtimeNs / 1000000000LL, key.mtimeNs % 1000000000LL);
    if (e.hasSubject) {
        props.set(PropValue::String(PR_SUBJECT, e.subject), false);
    }
    if (e.hasFrom) {
        // A sender with no display name shows its address as the name.
        const std::string name = e.fromName.empty() ? e.fromAddress : e.fromName;
        props.set(PropValue::String(PR_SENDER_NAME, name), false);
        props.set(PropValue::String(PR_SENDER_EMAIL_ADDRESS, e.fromAddress), false);
        props.set(PropValue::String(PR_SENDER_ADDRTYPE, "SMTP"), false);
        props.set(PropValue::String(PR_SENT_REPRESENTING_NAME, name), false);
        props.set(PropValue::String(PR_SENT_REPRESENTING_EMAIL_ADDRESS, e.fromAddress), false);
        props.set(PropValue::String(PR_SENT_REPRESENTING_ADDRTYPE, "SMTP"), false);
    }
    if (!e.messageId.empty()) {
        props.set(PropValue::String(PR_INTERNET_MESSAGE_ID, e.messageId), false);
    }
    if (e.submitTime) {
        props.set(PropValue::Time(PR_CLIENT_SUBMIT_TIME, e.submitTime), false);
    }
    // Without a received time in the headers, the file's mtime stands in as delivery time.
    props.set(PropValue::Time(PR_MESSAGE_DELIVERY_TIME, e.receivedTime ? e.receivedTime : mtime), false);
    props.set(PropValue::Time(PR_CREATION_TIME, mtime), false);
    props.set(PropValue::Time(PR_LAST_MODIFICATION_TIME, mtime), false);
    // Clamped to fit the 32-bit property: a 3 GiB file reports 2147483647.
    props.set(PropValue::Long(PR_MESSAGE_SIZE, static_cast<int32_t>(std::min<uint64_t>(key.size, INT32_MAX))), false);
    props.set(PropValue::String(PR_MESSAGE_CLASS, "IPM.Note"), false);
    props.set(PropValue::Long(PR_INTERNET_CPID, kCpidUtf8), false);
    hasPlain = e.hasPlain;
    hasHtml = e.hasHtml;
    for (size_t i = 0; i < e.recipients.size(); ++i) {
        const RecipientInfo& r = e.recipients[i];
        auto row = std::make_shared<PropBag>();
        row->set(PropValue::Long(PR_ROWID, static_cast<int32_t>(i)), false);
        row->set(PropValue::Long(PR_RECIPIENT_TYPE, r.type), false);
        row->set(PropValue::String(PR_DISPLAY_NAME, r.name.empty() ? r.address : r.name), false);
        row->set(PropValue::String(PR_EMAIL_ADDRESS, r.address), false);
        row->set(PropValue::String(PR_ADDRTYPE, "SMTP"), false);
        recipients.push_back(std::move(row));
    }
    for (size_t i = 0; i < e.attachments.size(); ++i) {
        const AttachmentInfo& a = e.attachments[i];
        auto model = std::make_shared<AttachModel>();
        model->number = static_cast<int32_t>(i);
        model->committed = true;
        // Links the attachment to its position in the parsed content, which ensureContent uses to
        // hand it its data.
        model->fileIndex = i;
        model->props.set(PropValue::Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE), false);
        model->props.set(PropValue::Long(PR_ATTACH_SIZE, static_cast<int32_t>(a.size)), false);
        model->props.set(PropValue::String(PR_ATTACH_LONG_FILENAME, a.fileName), false);
        model->props.set(PropValue::String(PR_ATTACH_MIME_TAG, a.mimeTag), false);
        if (!a.contentId.empty()) {
            model->props.set(PropValue::String(PR_ATTACH_CONTENT_ID, a.contentId), false);
        }
        model->props.set(PropValue::Long(PR_RENDERING_POSITION, -1), false);
        attachments.push_back(std::move(model));
    }
    // New attachments are numbered after the stored ones.
    nextAttachNumber = static_cast<int32_t>(e.attachments.size());
    recipientsDirty = false;
    attachmentsDirty = false;
    envelopeLoaded = true;
    contentLoaded = false;
}

HRESULT MessageModel::ensureEnvelope() {
    if (envelopeLoaded) {
        return S_OK;
    }
    // A message never saved has nothing on disk; marking both parts loaded keeps ensureContent
    // from reading through an absent `file`.
    if (!file) {
        envelopeLoaded = true;
        contentLoaded = true;
        return S_OK;
    }
    Envelope envelope;
    // The fresh key is used at most once and is cleared before the read, so a failed read still
    // forces a new stat next time.
    const bool fresh = keyFresh;
    keyFresh = false;
    if (HRESULT hr = store->readEnvelope(*file, envelope, key, fresh); FAILED(hr)) {
        return hr;
    }
    applyEnvelope(envelope);
    return S_OK;
}

HRESULT MessageModel::ensureContent() {
    if (HRESULT hr = ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    if (contentLoaded) {
        return S_OK;
    }
    Envelope envelope;
    MessageContent content;
    FileKey now;
    if (HRESULT hr = store->readContent(*file, envelope, content, now); FAILED(hr)) {
        return hr;
    }
    // `key` is the one the envelope was loaded with; a different key now means bodies would not
    // match the properties already shown.
    if (!(now == key)) {
        return MAPI_E_OBJECT_CHANGED;  // replaced by another program since it was opened
    }
    // Bodies already set in memory are kept; only missing ones are filled from the file.
    if (envelope.hasPlain && !props.has(PR_BODY)) {
        props.stream(PR_BODY, true)->bytes = std::move(content.plain);
    }
    if (envelope.hasHtml && !props.has(PR_BODY_HTML)) {
        props.stream(PR_BODY_HTML, true)->bytes = std::move(content.html);
    }
    for (const auto& a : attachments) {
        // Attachments created in memory have no fileIndex, and an index past the parsed data is
        // skipped rather than read.
        if (a->fileIndex && *a->fileIndex < content.attachmentData.size() && !a->props.has(PR_ATTACH_DATA_BIN)) {
            a->props.stream(PR_ATTACH_DATA_BIN, true)->bytes = std::move(content.attachmentData[*a->fileIndex]);
        }
    }
    contentLoaded = true;
    return S_OK;
}

bool MessageModel::contentDirty() const {
    if (props.dirty() || recipientsDirty || attachmentsDirty) {
        return true;
    }
    for (const auto& r : recipients) {
        if (r->dirty())
            return true;
    }
    for (const auto& a : attachments) {
        if (a->committed && a->props.dirty())
            return true;
    }
    return false;
}

namespace {

std::string text(const PropBag& bag, PropTag tag) {
    const auto v = bag.get(tag);
    return v ? v->asString() : std::string();
}

}  // namespace

HRESULT MessageModel::save() {
    // When only flags changed, a rename is enough and the content is not rebuilt. A message with
    // no file always takes the full write below.
    if (file && !contentDirty()) {
        if (!flagsDirty) {
            return S_OK;
        }
        MessageFile renamed;
        if (HRESULT hr = store->setFlags(*file, flags, renamed); FAILED(hr)) {
            return hr;
        }
        file = renamed;
        keyFresh = false;
        flagsDirty = false;
        envelopeLoaded = false;  // the key changed with the rename
        return ensureEnvelope();
    }
    if (HRESULT hr = ensureContent(); FAILED(hr)) {
        return hr;
    }
    OutgoingMessage out;
    if (const auto s = props.get(PR_SUBJECT)) {
        out.subject = s->asString();
    }
    out.fromName = text(props, PR_SENDER_NAME);
    out.fromAddress = text(props, PR_SENDER_EMAIL_ADDRESS);
    // The sent-representing pair is used only when both sender fields are empty.
    if (out.fromAddress.empty() && out.fromName.empty()) {
        out.fromName = text(props, PR_SENT_REPRESENTING_NAME);
        out.fromAddress = text(props, PR_SENT_REPRESENTING_EMAIL_ADDRESS);
    }
    out.messageId = text(props, PR_INTERNET_MESSAGE_ID);
    if (const auto t = props.get(PR_CLIENT_SUBMIT_TIME)) {
        out.submitTime = t->asTime();
    }
    if (const auto t = props.get(PR_MESSAGE_DELIVERY_TIME)) {
        out.deliveryTime = t->asTime();
    }
    for (const auto& row : recipients) {
        RecipientInfo r;
        const auto type = row->get(PR_RECIPIENT_TYPE);
        r.type = type ? type->asLong() : MAPI_TO;
        r.name = text(*row, PR_DISPLAY_NAME);
        r.address = text(*row, PR_EMAIL_ADDRESS);
        if (r.address.empty() && r.name.find('@') != std::string::npos) {
            r.address = r.name;
        }
        if (r.name == r.address) {
            r.name.clear();
        }
        out.recipients.push_back(std::move(r));
    }
    if (props.has(PR_BODY)) {
        out.plain = props.stream(PR_BODY, false)->bytes;
    }
    if (props.has(PR_BODY_HTML)) {
        out.html = props.stream(PR_BODY_HTML, false)->bytes;
    }
    for (const auto& a : attachments) {
        if (!a->committed) {
            continue;
        }
        const auto method = a->props.get(PR_ATTACH_METHOD);
        // An attachment with no method property counts as by value.
        if (method && method->asLong() != ATTACH_BY_VALUE) {
            continue;  // only attachments by value have data to store
        }
        OutgoingAttachment o;
        o.fileName = text(a->props, PR_ATTACH_LONG_FILENAME);
        if (o.fileName.empty()) {
            o.fileName = text(a->props, PR_ATTACH_FILENAME);
        }
        o.mimeTag = text(a->props, PR_ATTACH_MIME_TAG);
        o.contentId = text(a->props, PR_ATTACH_CONTENT_ID);
        if (auto data = a->props.stream(PR_ATTACH_DATA_BIN, false)) {
            o.data = data->bytes;
        }
        out.attachments.push_back(std::move(o));
    }
    const std::string bytes = BuildMessage(out, unique);
    MessageFile written;
    // Null on the first save, so the store writes a new file instead of replacing one.
    const MessageFile* replacing = file ? &*file : nullptr;
    if (HRESULT hr = store->writeMessage(dir, unique, flags, bytes, replacing, written); FAILED(hr)) {
        return hr;
    }
    file = written;
    keyFresh = false;
    flagsDirty = false;
    // Read back what is now on disk, so the open message shows exactly what a later open does.
    envelopeLoaded = false;
    contentLoaded = false;
    return ensureEnvelope();
}

HRESULT MessageModel::setFlag(char letter, bool on, bool immediate) {
    // Only an actual change marks the flags dirty; setting a flag already present returns at once.
    const bool was = hasFlag(letter);
    if (on && !was) {
        flags += letter;
    } else if (!on && was) {
        flags.erase(std::remove(flags.begin(), flags.end(), letter), flags.end());
    } else {
        return S_OK;
    }
    // Keeps the letters sorted as file names carry them: adding 'F' to "S" gives "FS".
    std::sort(flags.begin(), flags.end());
    flagsDirty = true;
    // With other edits pending the flag waits for the next full save; otherwise save takes its
    // rename-only path.
    if (immediate && file && !contentDirty()) {
        return save();
    }
    return S_OK;
}

}  // namespace mapi::detail
