// One property value: a tag and the value its type names, or an error (PT_ERROR) saying why the
// property has none. Values are plain data; copying one copies its text or bytes.
//
// Times (PT_SYSTIME) are FileTime values: 100-nanosecond intervals since 1601-01-01 00:00 UTC,
// the unit the mail manager converts to local time for its change keys. They never depend on the
// process locale or time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/mapi_tags.h"

namespace mapi {

using FileTime = uint64_t;

// Seconds and nanoseconds since 1970-01-01 UTC → FileTime (times before 1601 clamp to 0).
FileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);
// FileTime → whole seconds since 1970-01-01 UTC (rounded down).
int64_t UnixFromFileTime(FileTime time);
FileTime FileTimeFromTimePoint(std::chrono::system_clock::time_point point);

class PropValue {
public:
    PropValue() = default;  // PT_NULL, tag 0

    static PropValue Long(PropTag tag, int32_t value);
    static PropValue Bool(PropTag tag, bool value);
    static PropValue I8(PropTag tag, int64_t value);
    static PropValue Time(PropTag tag, FileTime value);
    static PropValue String(PropTag tag, std::string utf8);
    static PropValue Binary(PropTag tag, std::string bytes);
    // The tag keeps the property id and gets type PT_ERROR.
    static PropValue Error(PropTag tag, HRESULT code);

    // ulPropTag: the property id and the type actually held (PT_ERROR for errors).
    PropTag tag() const { return m_tag; }
    uint16_t type() const { return PROP_TYPE(m_tag); }
    bool isError() const { return type() == PT_ERROR; }
    HRESULT error() const { return isError() ? static_cast<HRESULT>(m_int) : S_OK; }

    // Each accessor returns the value when the type matches, else 0 / false / empty.
    int32_t asLong() const { return type() == PT_LONG ? static_cast<int32_t>(m_int) : 0; }
    bool asBool() const { return type() == PT_BOOLEAN && m_int != 0; }
    int64_t asI8() const { return type() == PT_I8 ? m_int : 0; }
    FileTime asTime() const { return type() == PT_SYSTIME ? static_cast<FileTime>(m_int) : 0; }
    // Text of PT_STRING8 or bytes of PT_BINARY.
    const std::string& asString() const;
    const std::string& asBinary() const { return asString(); }
    // Mutable bytes of a PT_STRING8/PT_BINARY value (for streams writing into it).
    std::string& bytes() { return m_bytes; }

private:
    PropTag m_tag = PROP_TAG(PT_NULL, 0);
    int64_t m_int = 0;
    std::string m_bytes;
};

using PropValues = std::vector<PropValue>;
// A table row: one value per column, in the order of the table's columns.
using Row = std::vector<PropValue>;
using RowSet = std::vector<Row>;

// The value with that tag (exact tag) in `values`, or nullptr. Borrowed from `values`.
const PropValue* FindProp(const PropValues& values, PropTag tag);

}  // namespace mapi
