/*
 * Attach exposes one attachment's property bag, with its number and object type computed and its
 * size derived from the data when not stored. Attachment data that still lives in the message file
 * is loaded on demand. GetProps, SetProps and OpenProperty call the message's ensureContent before
 * touching PR_ATTACH_DATA_BIN of such an attachment. SaveChanges only marks the attachment
 * committed and the message's attachments dirty.
 */
#include "platform/mapi/mapi_attach.h"

#include "platform/mapi/message_model.h"

namespace mapi {

Attach::Attach(std::shared_ptr<detail::MessageModel> message, std::shared_ptr<detail::AttachModel> attach)
    : m_message(std::move(message)), m_attach(std::move(attach)) {}

HRESULT Attach::GetProps(const PropTagArray& tags, uint32_t, PropValues& values) {
    values.clear();
    bool anyError = false;
    detail::PropBag& bag = m_attach->props;
    for (PropTag tag : tags) {
        std::optional<PropValue> v;
        HRESULT why = MAPI_E_NOT_FOUND;
        // Matching on PROP_ID lets a tag of any property type reach its case.
        switch (PROP_ID(tag)) {
            case PROP_ID(PR_ATTACH_NUM):
                v = PropValue::Long(tag, m_attach->number);
                break;
            case PROP_ID(PR_OBJECT_TYPE):
                v = PropValue::Long(tag, MAPI_ATTACH);
                break;
            case PROP_ID(PR_ATTACH_FILENAME):
                v = bag.get(tag);
                if (!v) {
                    // When no short file name is stored, the long file name's value is returned
                    // instead.
                    v = bag.get(PR_ATTACH_LONG_FILENAME);
                }
                break;
            case PROP_ID(PR_ATTACH_SIZE):
                v = bag.get(tag);
                if (!v) {
                    // The size is computed from the stored data stream without creating one; when
                    // neither exists, the tag reports MAPI_E_NOT_FOUND.
                    if (auto data = bag.stream(PR_ATTACH_DATA_BIN, false)) {
                        v = PropValue::Long(tag, static_cast<int32_t>(data->bytes.size()));
                    }
                }
                break;
            case PROP_ID(PR_ATTACH_DATA_BIN):
                if (m_attach->fileIndex && !bag.has(tag)) {
                    // Content is loaded only while the data is still missing; `why` keeps a failed
                    // load's code so it is reported instead of MAPI_E_NOT_FOUND.
                    why = m_message->ensureContent();
                }
                v = bag.get(tag);
                break;
            default:
                v = bag.get(tag);
                break;
        }
        if (v) {
            values.push_back(std::move(*v));
        } else {
            // Every requested tag gets one value in order; for example, tags {A, B} with B missing
            // give {A's value, error B} and MAPI_W_ERRORS_RETURNED.
            values.push_back(PropValue::Error(tag, FAILED(why) ? why : MAPI_E_NOT_FOUND));
            anyError = true;
        }
    }
    return anyError ? MAPI_W_ERRORS_RETURNED : S_OK;
}

HRESULT Attach::SetProps(const PropValues& values) {
    for (const PropValue& v : values) {
        // Error values and the two computed properties are skipped without any error.
        if (v.isError() || PROP_ID(v.tag()) == PROP_ID(PR_ATTACH_NUM) || PROP_ID(v.tag()) == PROP_ID(PR_OBJECT_TYPE)) {
            continue;
        }
        if (PROP_ID(v.tag()) == PROP_ID(PR_ATTACH_DATA_BIN) && m_attach->fileIndex) {
            // A load failure stops the loop, leaving the values before it already set.
            if (HRESULT hr = m_message->ensureContent(); FAILED(hr)) {
                return hr;
            }
        }
        m_attach->props.set(v);
    }
    return S_OK;
}

HRESULT Attach::SaveChanges(uint32_t) {
    // Only the first SaveChanges marks the message's attachments dirty; later calls change
    // nothing.
    if (!m_attach->committed) {
        m_attach->committed = true;
        m_message->attachmentsDirty = true;
    }
    return S_OK;
}

HRESULT Attach::OpenProperty(PropTag tag, uint32_t, uint32_t flags, std::unique_ptr<Stream>& stream) {
    if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_BIN)) {
        return MAPI_E_NO_SUPPORT;
    }
    if (m_attach->fileIndex) {
        if (HRESULT hr = m_message->ensureContent(); FAILED(hr)) {
            return hr;
        }
    }
    const bool create = (flags & MAPI_CREATE) != 0;
    auto target = m_attach->props.stream(tag, create);
    if (!target) {
        return MAPI_E_NOT_FOUND;
    }
    if (create) {
        // With MAPI_CREATE the stream starts empty and is marked dirty, even when data was already
        // there.
        target->bytes.clear();
        target->dirty = true;
    }
    // The stream may be written only when MAPI_MODIFY is given.
    stream = std::make_unique<Stream>(target, (flags & MAPI_MODIFY) != 0);
    return S_OK;
}

}  // namespace mapi
