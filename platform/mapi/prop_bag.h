// The properties of one object of a message (the message itself, a recipient row, an
// attachment) held in memory. Internal.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/mapi/mapi_stream.h"
#include "platform/mapi/prop_value.h"

namespace mapi::detail {

// Properties of one object. Large values (bodies, attachment data) live in stream targets so
// streams opened on them write straight into the object.
class PropBag {
public:
    static bool isLarge(PropTag tag);
    std::optional<PropValue> get(PropTag tag) const;
    bool has(PropTag tag) const;
    // Values set by the caller mark the bag dirty; loading does not.
    void set(const PropValue& value, bool byCaller = true);
    std::shared_ptr<Stream::Target> stream(PropTag tag, bool create);
    bool dirty() const;
    void clearDirty();

private:
    // Sorted by property id. A message carries a dozen or two properties and listing fills
    // one bag per message: a flat vector costs one allocation where a tree costs one a value.
    using Values = std::vector<std::pair<uint16_t, PropValue>>;
    Values m_values;
    // The first value whose id is not below `id`.
    Values::iterator findValue(uint16_t id);
    Values::const_iterator findValue(uint16_t id) const;
    std::map<uint16_t, std::shared_ptr<Stream::Target>> m_streams;  // by property id
    bool m_dirty = false;
};

}  // namespace mapi::detail
