// An attachment of a message (by value). Its changes become part of the message with
// SaveChanges here, and permanent with the message's SaveChanges.
//
// Ownership: the caller owns the Attach (unique_ptr); it shares the message's state, so the
// Message may be released first. One thread at a time.
#pragma once

#include <memory>

#include "platform/mapi/mapi_prop.h"

namespace mapi {

namespace detail {
struct MessageModel;
struct AttachModel;
}  // namespace detail

class Attach : public MapiProp {
public:
    Attach(std::shared_ptr<detail::MessageModel> message, std::shared_ptr<detail::AttachModel> attach);

    ObjectType objectType() const override { return MAPI_ATTACH; }
    // PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_SIZE (decoded bytes), PR_ATTACH_LONG_FILENAME
    // (stored names are made safe: one file name component, never empty), PR_ATTACH_FILENAME,
    // PR_ATTACH_MIME_TAG, PR_ATTACH_CONTENT_ID, PR_RENDERING_POSITION (-1), PR_ATTACH_DATA_BIN.
    HRESULT GetProps(const PropTagArray& tags, uint32_t flags, PropValues& values) override;
    HRESULT SetProps(const PropValues& values) override;
    HRESULT SaveChanges(uint32_t flags) override;
    // PR_ATTACH_DATA_BIN only.
    HRESULT OpenProperty(PropTag tag, uint32_t interfaceOptions, uint32_t flags,
                         std::unique_ptr<Stream>& stream) override;

private:
    std::shared_ptr<detail::MessageModel> m_message;
    std::shared_ptr<detail::AttachModel> m_attach;
};

}  // namespace mapi
