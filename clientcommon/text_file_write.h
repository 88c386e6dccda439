// CTextFileWrite: writes UTF-8 text in a chosen encoding with that encoding's byte-order mark.
//
// The file is replaced atomically (platform/win/atomic_file.h): what is written goes to a
// temporary file beside the target, and Close() renames it into place. Until then, and for
// ever when writing failed, the old file stays as it was -- a crash or a full disk never
// leaves a half-written list.
//
// Threads: one object, one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "clientcommon/text_file_base.h"

namespace platform {
class AtomicFileWriter;
}

namespace TEXT_FILE_ENCODER {

class CTextFileWrite : public CTextFileBase {
public:
    // Starts the new content of `path` with the byte-order mark of `encoding` (none for ASCII).
    CTextFileWrite(const std::filesystem::path& path, TEXTENCODING encoding);
    // Closes (commits) when Close was not called.
    ~CTextFileWrite() override;
    CTextFileWrite(const CTextFileWrite&) = delete;
    CTextFileWrite& operator=(const CTextFileWrite&) = delete;

    // Appends UTF-8 `text` converted to the file's encoding.
    void Write(std::string_view text);
    // Appends CR LF.
    void WriteEndl();

    // Flushes and puts the file in place. False when anything failed since construction
    // (the old file is then untouched). Idempotent.
    bool Close();

private:
    void flush();

    std::unique_ptr<platform::AtomicFileWriter> m_writer;
    bool m_failed = false;
    bool m_closed = false;
    bool m_result = false;
};

}  // namespace TEXT_FILE_ENCODER
