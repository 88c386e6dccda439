/*
 * Objects without large properties refuse OpenProperty by default; the helpers wrap GetProps and
 * SetProps with a one-element tag or value list.
 */
#include "platform/mapi/mapi_prop.h"

namespace mapi {

HRESULT MapiProp::OpenProperty(PropTag, uint32_t, uint32_t, std::unique_ptr<Stream>&) {
    return MAPI_E_NO_SUPPORT;
}

HRESULT HrGetOneProp(MapiProp& object, PropTag tag, PropValue& value) {
    PropValues values;
    if (HRESULT hr = object.GetProps({tag}, 0, values); FAILED(hr)) {
        return hr;
    }
    if (values.size() != 1) {
        return MAPI_E_CALL_FAILED;
    }
    value = values.front();
    // A PT_ERROR value becomes the result, such as MAPI_E_NOT_FOUND for a missing property.
    return value.isError() ? value.error() : S_OK;
}

HRESULT HrSetOneProp(MapiProp& object, const PropValue& value) {
    return object.SetProps({value});
}

}  // namespace mapi
