// A byte stream for the OBEX fuzz targets: reads come from the fuzz input, then the stream is
// closed; writes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/obex/iobex_transport.h"

class ReplayTransport : public IObexTransport {
public:
    ReplayTransport(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int Write(const uint8_t*, uint32_t) override { return 1; }
    int Read(uint8_t* buffer, uint32_t length) override {
        if (m_size - m_pos < length)
            return 0;
        if (length > 0)
            std::memcpy(buffer, m_data + m_pos, length);
        m_pos += length;
        return 1;
    }

private:
    const uint8_t* m_data;  // the fuzz input; outlives the transport
    size_t m_size;
    size_t m_pos = 0;
};
