/*
 * Implements a MAPI message over a shared MessageModel, which loads a Maildir message in two
 * stages: an envelope and the full content. Each method asks the model for the stage it needs
 * before reading or changing it. Attachment and recipient tables need only the envelope, while
 * bodies, new attachments and recipient changes need the content. Changes stay in the model until
 * SaveChanges calls save. Tables and Attach objects capture the same model, so they keep working
 * after the Message is released, and an attachment's changes reach the same message.
 */
#include "platform/mapi/mapi_message.h"

#include <algorithm>

#include "platform/mapi/mapi_attach.h"
#include "platform/mapi/message_model.h"

namespace mapi {

using detail::AttachModel;
using detail::MessageModel;
using detail::PropBag;

namespace {

// Properties a caller may not set: they describe the file, not the message.
bool readOnlyMessageProp(PropTag tag) {
    // SetProps skips these without error, just as it skips PT_ERROR values.
    switch (PROP_ID(tag)) {
        case PROP_ID(PR_ENTRYID):
        case PROP_ID(PR_PARENT_ENTRYID):
        case PROP_ID(PR_STORE_ENTRYID):
        case PROP_ID(PR_OBJECT_TYPE):
        case PROP_ID(PR_MESSAGE_SIZE):
        case PROP_ID(PR_HASATTACH):
        case PROP_ID(PR_CREATION_TIME):
        case PROP_ID(PR_LAST_MODIFICATION_TIME):
            return true;
        default:
            return false;
    }
}

// These four come from the model's store, directory and unique name alone, so reading them never
// opens the file; every other tag loads the envelope first.
bool needsEnvelope(PropTag tag) {
    switch (PROP_ID(tag)) {
        case PROP_ID(PR_ENTRYID):
        case PROP_ID(PR_PARENT_ENTRYID):
        case PROP_ID(PR_STORE_ENTRYID):
        case PROP_ID(PR_OBJECT_TYPE):
            return false;
        default:
            return true;
    }
}

// The list of bags is fixed when the table is made, but the bags are shared, so a row shows its
// recipient as it is when read. Absent columns become NOT_FOUND errors, keeping one value per
// column.
Table::RowSource bagRows(std::vector<std::shared_ptr<PropBag>> rows) {
    return [rows = std::move(rows)](size_t index, const PropTagArray& columns, Row& row) {
        for (PropTag tag : columns) {
            const auto v = rows[index]->get(tag);
            row.push_back(v ? *v : PropValue::Error(tag, MAPI_E_NOT_FOUND));
        }
    };
}

}  // namespace

Message::Message(std::shared_ptr<MessageModel> model) : m_model(std::move(model)) {}
Message::~Message() = default;

// Returns one value per tag, in order. Any tag without a value gets a PT_ERROR value and makes the
// result MAPI_W_ERRORS_RETURNED, but the call itself does not fail.
HRESULT Message::GetProps(const PropTagArray& tags, uint32_t, PropValues& values) {
    values.clear();
    MessageModel& m = *m_model;
    bool anyError = false;
    for (PropTag tag : tags) {
        std::optional<PropValue> v;
        HRESULT why = MAPI_E_NOT_FOUND;
        if (needsEnvelope(tag)) {
            why = m.ensureEnvelope();
        }
        // An envelope failure other than MAPI_E_NOT_FOUND becomes this tag's error. The loop moves
        // on, and the next tag calls ensureEnvelope again.
        if (FAILED(why) && why != MAPI_E_NOT_FOUND) {
            // the file could not be read: report it for this property
        } else {
            // Reset so that a tag left without a value reports NOT_FOUND rather than the
            // envelope's result.
            why = MAPI_E_NOT_FOUND;
            switch (PROP_ID(tag)) {
                case PROP_ID(PR_ENTRYID):
                    v = PropValue::Binary(tag, m.store->entryId(detail::EntryKind::kMessage, m.unique));
                    break;
                case PROP_ID(PR_PARENT_ENTRYID):
                    v = PropValue::Binary(tag,
                                          m.store->entryId(detail::EntryKind::kFolder, m.store->folderIdOfDir(m.dir)));
                    break;
                case PROP_ID(PR_STORE_ENTRYID):
                    v = PropValue::Binary(tag, m.store->storeEntryId);
                    break;
                case PROP_ID(PR_OBJECT_TYPE):
                    v = PropValue::Long(tag, MAPI_MESSAGE);
                    break;
                case PROP_ID(PR_MESSAGE_FLAGS): {
                    // Example: a read message with no file and one committed attachment gives
                    // MSGFLAG_READ | MSGFLAG_UNSENT | MSGFLAG_HASATTACH. Uncommitted attachments
                    // are not counted.
                    int32_t flags = m.read() ? MSGFLAG_READ : 0;
                    if (!m.file)
                        flags |= MSGFLAG_UNSENT;
                    for (const auto& a : m.attachments) {
                        if (a->committed)
                            flags |= MSGFLAG_HASATTACH;
                    }
                    v = PropValue::Long(tag, flags);
                    break;
                }
                // Maildir flag letters map as 'F' flagged, 'R' replied, 'P' passed. With none set,
                // the first two read 0 and PR_LAST_VERB_EXECUTED is NOT_FOUND.
                case PROP_ID(PR_FLAG_STATUS):
                    v = PropValue::Long(tag, m.hasFlag('F') ? FOLLOWUP_FLAGGED : 0);
                    break;
                case PROP_ID(PR_MSG_STATUS):
                    v = PropValue::Long(tag, m.hasFlag('R') ? MSGSTATUS_ANSWERED : 0);
                    break;
                case PROP_ID(PR_LAST_VERB_EXECUTED):
                    if (m.hasFlag('P'))
                        v = PropValue::Long(tag, EXCHIVERB_FORWARD);
                    break;
                case PROP_ID(PR_HASATTACH): {
                    bool has = false;
                    for (const auto& a : m.attachments)
                        has = has || a->committed;
                    v = PropValue::Bool(tag, has);
                    break;
                }
                case PROP_ID(PR_BODY):
                case PROP_ID(PR_BODY_HTML): {
                    // A body is loaded only when it is not already in the bag and the file is
                    // known to hold it. So a message with no HTML part reports NOT_FOUND without
                    // reading the content, and a load failure becomes this tag's error.
                    const bool stored = PROP_ID(tag) == PROP_ID(PR_BODY) ? m.hasPlain : m.hasHtml;
                    if (!m.props.has(tag) && stored) {
                        if (HRESULT hr = m.ensureContent(); FAILED(hr)) {
                            why = hr;
                            break;
                        }
                    }
                    v = m.props.get(tag);
                    break;
                }
                default:
                    v = m.props.get(tag);
                    break;
            }
        }
        if (v) {
            values.push_back(std::move(*v));
        } else {
            values.push_back(PropValue::Error(tag, why));
            anyError = true;
        }
    }
    return anyError ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// The envelope must load first, and if it fails nothing is set. Values are then applied in order,
// skipping PT_ERROR values and read-only tags.
HRESULT Message::SetProps(const PropValues& values) {
    MessageModel& m = *m_model;
    if (HRESULT hr = m.ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    for (const PropValue& v : values) {
        if (v.isError() || readOnlyMessageProp(v.tag())) {
            continue;  // as MAPI does: the others are still set
        }
        // The flags live in the file's name: setting them only marks (cannot fail).
        switch (PROP_ID(v.tag())) {
            // Only MSGFLAG_READ maps to a letter ('S'); other bits of PR_MESSAGE_FLAGS are
            // dropped.
            case PROP_ID(PR_MESSAGE_FLAGS):
                (void)m.setFlag('S', (v.asLong() & MSGFLAG_READ) != 0, false);
                continue;
            // The value must equal FOLLOWUP_FLAGGED exactly to set 'F'; any other value clears it.
            case PROP_ID(PR_FLAG_STATUS):
                (void)m.setFlag('F', v.asLong() == FOLLOWUP_FLAGGED, false);
                continue;
            // A bit test, so other MSG_STATUS bits alongside MSGSTATUS_ANSWERED still set 'R'.
            case PROP_ID(PR_MSG_STATUS):
                (void)m.setFlag('R', (v.asLong() & MSGSTATUS_ANSWERED) != 0, false);
                continue;
            case PROP_ID(PR_LAST_VERB_EXECUTED):
                (void)m.setFlag('P', v.asLong() == EXCHIVERB_FORWARD, false);
                continue;
            default:
                break;
        }
        // A new message has no file, so there is nothing to load. A load failure returns at once,
        // with earlier values already set in the model.
        if (PropBag::isLarge(v.tag()) && m.file) {
            // Changing one body rewrites the file with the other one too: load both first.
            if (HRESULT hr = m.ensureContent(); FAILED(hr)) {
                return hr;
            }
        }
        m.props.set(v);
    }
    return S_OK;
}

// Everything changed since loading is written by the model's save in one step.
HRESULT Message::SaveChanges(uint32_t) {
    return m_model->save();
}

// Only the two bodies open as streams. The content is loaded first, so the stream starts from the
// stored body.
HRESULT Message::OpenProperty(PropTag tag, uint32_t, uint32_t flags, std::unique_ptr<Stream>& stream) {
    if (PROP_ID(tag) != PROP_ID(PR_BODY) && PROP_ID(tag) != PROP_ID(PR_BODY_HTML)) {
        return MAPI_E_NO_SUPPORT;
    }
    MessageModel& m = *m_model;
    if (HRESULT hr = m.ensureContent(); FAILED(hr)) {
        return hr;
    }
    const bool create = (flags & MAPI_CREATE) != 0;
    // With MAPI_CREATE the bag adds the property when it is absent; without it, a body the message
    // lacks gives MAPI_E_NOT_FOUND.
    auto target = m.props.stream(tag, create);
    if (!target) {
        return MAPI_E_NOT_FOUND;
    }
    // Creating truncates any existing body and marks it dirty, so save writes it even if nothing
    // is written to the stream.
    if (create) {
        target->bytes.clear();
        target->dirty = true;
    }
    // The stream allows writes only when MAPI_MODIFY was passed.
    stream = std::make_unique<Stream>(target, (flags & MAPI_MODIFY) != 0);
    return S_OK;
}

HRESULT Message::GetAttachmentTable(uint32_t, std::unique_ptr<Table>& table) {
    if (HRESULT hr = m_model->ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    // Only committed attachments are listed, and the row list is fixed when the table is made.
    std::vector<std::shared_ptr<AttachModel>> rows;
    for (const auto& a : m_model->attachments) {
        if (a->committed)
            rows.push_back(a);
    }
    auto model = m_model;
    table =
        std::make_unique<Table>(rows.size(),
                                PropTagArray{PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_SIZE, PR_ATTACH_LONG_FILENAME,
                                             PR_ATTACH_MIME_TAG, PR_ATTACH_CONTENT_ID, PR_RENDERING_POSITION},
                                [model, rows](size_t index, const PropTagArray& columns, Row& row) {
                                    // Each row reads through an Attach that shares the model, so
                                    // it sees the attachment's current properties.
                                    Attach view(model, rows[index]);
                                    (void)view.GetProps(columns, 0, row);  // missing columns are PT_ERROR values
                                });
    return S_OK;
}

HRESULT Message::OpenAttach(int32_t attachNum, uint32_t, std::unique_ptr<Attach>& attach) {
    if (HRESULT hr = m_model->ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    // Matches any attachment of the model by number, committed or not.
    for (const auto& a : m_model->attachments) {
        if (a->number == attachNum) {
            attach = std::make_unique<Attach>(m_model, a);
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

HRESULT Message::CreateAttach(uint32_t, int32_t& attachNum, std::unique_ptr<Attach>& attach) {
    MessageModel& m = *m_model;
    // Adding an attachment rewrites the message with everything it already has.
    if (HRESULT hr = m.ensureContent(); FAILED(hr)) {
        return hr;
    }
    auto a = std::make_shared<AttachModel>();
    // The number comes from a counter that only grows, so each attachment created here gets a
    // number this model has not handed out before.
    a->number = m.nextAttachNumber++;
    a->props.set(PropValue::Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE), false);
    m.attachments.push_back(a);
    attachNum = a->number;
    attach = std::make_unique<Attach>(m_model, a);
    return S_OK;
}

HRESULT Message::GetRecipientTable(uint32_t, std::unique_ptr<Table>& table) {
    if (HRESULT hr = m_model->ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    table = std::make_unique<Table>(
        m_model->recipients.size(),
        PropTagArray{PR_ROWID, PR_RECIPIENT_TYPE, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE},
        bagRows(m_model->recipients));
    return S_OK;
}

// MODRECIP_MODIFY and MODRECIP_REMOVE address existing rows by PR_ROWID. Without them the entries
// are added, and the whole list is replaced first unless MODRECIP_ADD is given.
HRESULT Message::ModifyRecipients(uint32_t flags, const AdrList& list) {
    MessageModel& m = *m_model;
    if (HRESULT hr = m.ensureContent(); FAILED(hr)) {
        return hr;
    }
    auto rowOf = [](const PropValues& entry) -> std::optional<int32_t> {
        const PropValue* id = FindProp(entry, PR_ROWID);
        return id ? std::optional<int32_t>(id->asLong()) : std::nullopt;
    };
    auto makeRow = [](const PropValues& entry) {
        auto row = std::make_shared<PropBag>();
        for (const PropValue& v : entry) {
            if (!v.isError())
                row->set(v);
        }
        return row;
    };
    if (flags & (MODRECIP_MODIFY | MODRECIP_REMOVE)) {
        for (const PropValues& entry : list) {
            const auto id = rowOf(entry);
            // Processing stops at the first entry without a PR_ROWID or with no matching row, and
            // entries before it remain applied.
            if (!id) {
                return MAPI_E_INVALID_PARAMETER;
            }
            auto it = std::find_if(m.recipients.begin(), m.recipients.end(), [&](const auto& r) {
                const auto rid = r->get(PR_ROWID);
                return rid && rid->asLong() == *id;
            });
            if (it == m.recipients.end()) {
                return MAPI_E_NOT_FOUND;
            }
            // A modified row is replaced by the entry's non-error values, not merged with the old
            // row.
            if (flags & MODRECIP_REMOVE) {
                m.recipients.erase(it);
            } else {
                *it = makeRow(entry);
            }
        }
    } else {
        if (!(flags & MODRECIP_ADD)) {
            m.recipients.clear();
        }
        // New row ids follow the highest id present. Example: rows with ids 0 and 3 give next = 4,
        // so two new entries get 4 and 5; an empty list starts at 0. Any PR_ROWID already in an
        // incoming entry is overwritten.
        int32_t next = 0;
        for (const auto& r : m.recipients) {
            const auto rid = r->get(PR_ROWID);
            next = std::max(next, rid ? rid->asLong() + 1 : 0);
        }
        for (const PropValues& entry : list) {
            auto row = makeRow(entry);
            row->set(PropValue::Long(PR_ROWID, next++));
            m.recipients.push_back(std::move(row));
        }
    }
    m.recipientsDirty = true;
    return S_OK;
}

// CLEAR_READ_FLAG marks the message unread, and any other flags mark it read.
HRESULT Message::SetReadFlag(uint32_t flags) {
    if (HRESULT hr = m_model->ensureEnvelope(); FAILED(hr)) {
        return hr;
    }
    return m_model->setRead((flags & CLEAR_READ_FLAG) == 0, true);
}

}  // namespace mapi
