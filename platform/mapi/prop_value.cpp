/*
 * Converts between Unix time and FileTime, builds tagged PropValues and reads them back. Each
 * factory forces the tag's type to the one it stores, so a value's tag always names what it holds.
 * The accessors rely on that and answer 0, false or empty when the type differs. FindProp searches
 * a value list by exact tag.
 */
#include "platform/mapi/prop_value.h"

namespace mapi {
namespace {

// 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr int64_t kEpochDelta = 116444736000000000LL;

}  // namespace

FileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    // Example: 1 s and 500 ns after 1970 give 10000000 + 5 + kEpochDelta ticks, and any remainder
    // under 100 ns is dropped. A result below zero (before 1601) is clamped to 0.
    const int64_t ticks = seconds * 10000000LL + nanoseconds / 100 + kEpochDelta;
    return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

int64_t UnixFromFileTime(FileTime time) {
    const int64_t ticks = static_cast<int64_t>(time) - kEpochDelta;
    // Floor division, so times before 1970 round down as well.
    return ticks >= 0 ? ticks / 10000000LL : -((-ticks + 9999999LL) / 10000000LL);
}

FileTime FileTimeFromTimePoint(std::chrono::system_clock::time_point point) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
    // Both / and % truncate toward zero, so -1.5 s splits into -1 s and -500000000 ns; their sum
    // is still the exact point.
    return FileTimeFromUnix(ns / 1000000000LL, ns % 1000000000LL);
}

PropValue PropValue::Long(PropTag tag, int32_t value) {
    PropValue v;
    // CHANGE_PROP_TYPE keeps the property id and replaces whatever type the tag had.
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_LONG);
    v.m_int = value;
    return v;
}

PropValue PropValue::Bool(PropTag tag, bool value) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_BOOLEAN);
    v.m_int = value ? 1 : 0;
    return v;
}

PropValue PropValue::I8(PropTag tag, int64_t value) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_I8);
    v.m_int = value;
    return v;
}

PropValue PropValue::Time(PropTag tag, FileTime value) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_SYSTIME);
    v.m_int = static_cast<int64_t>(value);
    return v;
}

PropValue PropValue::String(PropTag tag, std::string utf8) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_STRING8);
    v.m_bytes = std::move(utf8);
    return v;
}

PropValue PropValue::Binary(PropTag tag, std::string bytes) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_BINARY);
    v.m_bytes = std::move(bytes);
    return v;
}

PropValue PropValue::Error(PropTag tag, HRESULT code) {
    PropValue v;
    v.m_tag = CHANGE_PROP_TYPE(tag, PT_ERROR);
    v.m_int = code;
    return v;
}

const std::string& PropValue::asString() const {
    static const std::string kEmpty;
    // The static empty string keeps the returned reference valid when the type does not match.
    return (type() == PT_STRING8 || type() == PT_BINARY) ? m_bytes : kEmpty;
}

const PropValue* FindProp(const PropValues& values, PropTag tag) {
    for (const PropValue& v : values) {
        // The whole tag must match, type included, so an error value (type PT_ERROR) is not found
        // by its property's normal tag. Of duplicate tags, the first wins.
        if (v.tag() == tag) {
            return &v;
        }
    }
    return nullptr;
}

}  // namespace mapi
