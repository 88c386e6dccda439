// Result of an operation inside our own layers: success, or a failure with a reason.
// Interfaces that the system description fixes keep their own result codes; this type is for
// the platform layers and tools underneath them.
//
// "Not found" is a failure of its own kind (notFound()), never confused with a file that exists
// but cannot be read: callers that treat a missing file as "nothing yet" must still fail on
// every other error. Its reason starts with "not found".
#pragma once

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status Ok() { return {}; }
    // `sysError` is the errno behind the failure when there is one (0 otherwise).
    static Status Error(std::string reason, int sysError = 0) {
        return Status(Kind::kFailed, std::move(reason), sysError);
    }
    static Status NotFound(std::string reason) { return Status(Kind::kNotFound, std::move(reason), kNoEntry); }

    bool ok() const { return m_kind == Kind::kOk; }
    explicit operator bool() const { return ok(); }
    bool notFound() const { return m_kind == Kind::kNotFound; }
    // The errno behind a failure, when it came from a system call; 0 otherwise.
    int sysError() const { return m_sysError; }
    // Empty on success.
    const std::string& reason() const { return m_reason; }

private:
    static constexpr int kNoEntry = 2;  // ENOENT, without pulling <cerrno> into every user
    enum class Kind { kOk, kNotFound, kFailed };
    Status(Kind kind, std::string reason, int sysError)
        : m_kind(kind), m_sysError(sysError), m_reason(std::move(reason)) {}
    Kind m_kind = Kind::kOk;
    int m_sysError = 0;
    std::string m_reason;
};

}  // namespace platform
