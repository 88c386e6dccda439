// A stream over one large property (PR_BODY, PR_BODY_HTML, PR_ATTACH_DATA_BIN), read or written
// in pieces as the mail manager does. Writes go straight into the property of the object that
// opened the stream; that object's SaveChanges makes them permanent (and SaveChanges of the
// message, for an attachment).
//
// Ownership: the caller owns the stream; the stream shares the property's storage with its
// object, so either may be released first. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mapi/mapi_codes.h"

namespace mapi {

class Stream {
public:
    // Where the bytes live and who to tell about writes; shared with the owning object.
    struct Target {
        std::string bytes;
        bool dirty = false;
    };

    Stream(std::shared_ptr<Target> target, bool writable);

    // Copies up to `size` bytes from the position into `buffer`; `read` (optional) gets the
    // count, 0 at the end. Always S_OK for a valid buffer.
    HRESULT Read(void* buffer, uint32_t size, uint32_t* read);
    // Writes at the position, growing the property as needed. MAPI_E_NO_ACCESS when the stream
    // was opened read-only.
    HRESULT Write(const void* buffer, uint32_t size, uint32_t* written);
    // origin STREAM_SEEK_SET / _CUR / _END; the new position (optional) in `position`.
    HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* position);
    // Truncates or extends the property to `size` bytes.
    HRESULT SetSize(uint64_t size);
    // Nothing to do: writes are already in the property. S_OK.
    HRESULT Commit(uint32_t flags = 0);
    uint64_t size() const { return m_target->bytes.size(); }

private:
    std::shared_ptr<Target> m_target;
    bool m_writable;
    uint64_t m_position = 0;
};

}  // namespace mapi
