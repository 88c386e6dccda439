// A text body of a message (the plain or the HTML body) and its quoted-printable form.
// A value type; holds UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

class MIMEText {
public:
    MIMEText() = default;
    explicit MIMEText(std::string bytes) : m_bytes(std::move(bytes)) {}

    const std::string& bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }
    void assign(std::string bytes) { m_bytes = std::move(bytes); }

    // Quoted-printable in text mode (line ends kept as CR LF, lines within 76 characters).
    // False when the encoder fails; the failure is written to the debugger output.
    [[nodiscard]] bool quotedPrintable(std::string& out) const;

private:
    std::string m_bytes;
};
