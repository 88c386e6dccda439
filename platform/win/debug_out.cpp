/*
 * Sends debug text to the innermost active capture and, when the ZEL_DEBUG environment variable is
 * exactly "1", to stderr. DebugOutF and DebugOutTagged format printf-style and pass the result to
 * DebugOut. DebugCapture objects form a stack through g_capture and m_outer, and one mutex guards
 * that pointer and every capture's lines.
 */
#include "platform/win/debug_out.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
DebugCapture* g_capture = nullptr;

bool debugEnabled() {
    // The variable is read once, on the first call, so later changes to it have no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("ZEL_DEBUG");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

}  // namespace

void DebugOut(std::string_view text) {
    std::lock_guard lock(g_mutex);
    if (g_capture != nullptr) {
        g_capture->m_lines.emplace_back(text);
    }
    if (debugEnabled()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void DebugOutF(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf uses up args, so a copy is kept for a second pass when the text reaches 512 bytes;
    // n is the full length without the terminator.
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        DebugOut(std::string_view(small, n));
        return;
    }
    // One extra byte holds the terminator that vsnprintf writes; the resize below drops it.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(n);
    DebugOut(big);
}

void DebugOutTagged(const char* tag, const char* format, ...) {
    char message[kTaggedMessageMax + 1];
    va_list args;
    va_start(args, format);
    // Longer messages are cut at kTaggedMessageMax characters; on a formatting error the raw
    // format is logged after "LOGERROR::".
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string line = std::string("[") + tag + "]";
    if (n < 0) {
        line += "LOGERROR::";
        line += format;
    } else {
        line.append(message, std::min<size_t>(static_cast<size_t>(n), kTaggedMessageMax));
    }
    // A newline is added only when the line does not already end with one.
    if (line.back() != '\n')
        line += '\n';
    DebugOut(line);
}

DebugCapture::DebugCapture() {
    std::lock_guard lock(g_mutex);
    m_outer = g_capture;
    g_capture = this;
}

DebugCapture::~DebugCapture() {
    std::lock_guard lock(g_mutex);
    // Captures are scoped objects, so they end in reverse order of their start.
    g_capture = m_outer;
}

std::string DebugCapture::text() const {
    std::lock_guard lock(g_mutex);
    std::string all;
    for (const auto& line : m_lines) {
        all += line;
    }
    return all;
}

bool DebugCapture::contains(std::string_view needle) const {
    return text().find(needle) != std::string::npos;
}

}  // namespace platform
