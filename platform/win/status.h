// Result of an operation inside our own layers: success, or a failure with a reason.
// Interfaces that the system description fixes keep their own result codes; this type is for
// the platform layers and tools underneath them.
#pragma once

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status Ok() { return {}; }
    static Status Error(std::string reason) { return Status(std::move(reason)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& reason() const { return m_reason; }

private:
    explicit Status(std::string reason) : m_failed(true), m_reason(std::move(reason)) {}
    bool m_failed = false;
    std::string m_reason;
};

}  // namespace platform
