// The property interface every object of the store shares (store, folder, message,
// attachment): read values, set values, make changes permanent, open a large value as a stream.
#pragma once

#include <memory>

#include "platform/mapi/mapi_stream.h"
#include "platform/mapi/prop_value.h"

namespace mapi {

class MapiProp {
public:
    virtual ~MapiProp() = default;

    virtual ObjectType objectType() const = 0;

    // One value per tag, in order. A property the object lacks comes back as a PT_ERROR value
    // (MAPI_E_NOT_FOUND) and the result is then MAPI_W_ERRORS_RETURNED; otherwise S_OK.
    virtual HRESULT GetProps(const PropTagArray& tags, uint32_t flags, PropValues& values) = 0;
    // Sets values (messages and attachments: until SaveChanges; folders: a new PR_DISPLAY_NAME
    // renames at once). MAPI_E_NO_ACCESS for objects or properties that cannot change.
    virtual HRESULT SetProps(const PropValues& values) = 0;
    // Makes changes permanent (KEEP_OPEN_*, FORCE_SAVE accepted). S_OK when nothing changed.
    virtual HRESULT SaveChanges(uint32_t flags) = 0;
    // Opens PR_BODY, PR_BODY_HTML or PR_ATTACH_DATA_BIN as a stream. Flags MAPI_MODIFY allows
    // writing; MAPI_CREATE (with MAPI_MODIFY) starts from an empty value.
    // MAPI_E_NOT_FOUND when the property is absent and MAPI_CREATE not given;
    // MAPI_E_NO_SUPPORT for other properties.
    virtual HRESULT OpenProperty(PropTag tag, uint32_t interfaceOptions, uint32_t flags,
                                 std::unique_ptr<Stream>& stream);
};

// One property: S_OK with the value, or the error the object gave for it.
HRESULT HrGetOneProp(MapiProp& object, PropTag tag, PropValue& value);
HRESULT HrSetOneProp(MapiProp& object, const PropValue& value);

}  // namespace mapi
