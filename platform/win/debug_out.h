// Debugger output: the only diagnostics channel of the system (there is no log file).
// Silent unless the environment has ZEL_DEBUG=1, then written to stderr. Tests capture it.
// Never pass a password, token, session secret or credential: redact before calling.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Thread-safe. `text` is written as it stands (callers add their own line ends).
void DebugOut(std::string_view text);

// printf-style convenience for the many formatted debugger texts.
void DebugOutF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The tagged line of the windowless programs: "[<tag>]<message>", the message formatted into at
// most kTaggedMessageMax characters (cut there), a line feed added when it does not end with
// one. When the format cannot be applied, "[<tag>]LOGERROR::<format>" instead.
inline constexpr size_t kTaggedMessageMax = 1024;
void DebugOutTagged(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While an instance lives, every DebugOut text is also appended to it (whatever ZEL_DEBUG
// says). Captures nest; the innermost one receives. Thread-safe.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Everything captured so far, in order, joined.
    std::string text() const;
    bool contains(std::string_view needle) const;

private:
    friend void DebugOut(std::string_view);
    DebugCapture* m_outer;
    std::vector<std::string> m_lines;
};

}  // namespace platform
