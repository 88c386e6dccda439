/*
 * Reads and writes a byte string shared with the owning object through Target, keeping its own
 * position. Write and SetSize set Target::dirty so the owner can tell that the property changed.
 * Commit has nothing to do because the bytes already live in the target.
 */
#include "platform/mapi/mapi_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/mapi/mapi_tags.h"

namespace mapi {

Stream::Stream(std::shared_ptr<Target> target, bool writable) : m_target(std::move(target)), m_writable(writable) {}

HRESULT Stream::Read(void* buffer, uint32_t size, uint32_t* read) {
    if (!buffer && size != 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    const std::string& bytes = m_target->bytes;
    uint32_t n = 0;
    // A position at or past the end reads 0 bytes and still returns S_OK.
    if (m_position < bytes.size()) {
        n = static_cast<uint32_t>(std::min<uint64_t>(size, bytes.size() - m_position));
        std::memcpy(buffer, bytes.data() + m_position, n);
        m_position += n;
    }
    if (read) {
        *read = n;
    }
    return S_OK;
}

HRESULT Stream::Write(const void* buffer, uint32_t size, uint32_t* written) {
    if (!m_writable) {
        return MAPI_E_NO_ACCESS;
    }
    if (!buffer && size != 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    std::string& bytes = m_target->bytes;
    // Writing past the end zero-fills the gap: with size 4, Seek to 6 and Write 2 bytes, the size
    // becomes 8 and bytes 4 and 5 are zero.
    if (m_position + size > bytes.size()) {
        bytes.resize(m_position + size);
    }
    if (size != 0) {
        std::memcpy(bytes.data() + m_position, buffer, size);
    }
    m_position += size;
    // Set even by a zero-length write.
    m_target->dirty = true;
    if (written) {
        *written = size;
    }
    return S_OK;
}

HRESULT Stream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
    int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(m_target->bytes.size());
            break;
        default:
            return MAPI_E_INVALID_PARAMETER;
    }
    // Seeking past the end is allowed; only negative positions are rejected.
    if (base + offset < 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    m_position = static_cast<uint64_t>(base + offset);
    if (position) {
        *position = m_position;
    }
    return S_OK;
}

HRESULT Stream::SetSize(uint64_t size) {
    if (!m_writable) {
        return MAPI_E_NO_ACCESS;
    }
    // The position is not changed, so it may now lie beyond the end.
    m_target->bytes.resize(size);
    m_target->dirty = true;
    return S_OK;
}

HRESULT Stream::Commit(uint32_t) {
    return S_OK;
}

}  // namespace mapi
