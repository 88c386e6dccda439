// The message as the mail store hands it over for the phone: header fields, the plain and HTML
// bodies and the attachments saved as data files; and the writer of its ".eml" MIME file.
//
// The mail manager fills the public fields, then calls WriteToFile or Render once. Single-threaded: one
// MIMEBody belongs to one thread.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailstore/mime/mime_address.h"
#include "mailstore/mime/mime_text.h"
#include "platform/win/atomic_file.h"
#include "platform/win/status.h"

// One attachment the mail store hands over: saved as a data file, or held in memory (data).
struct MIMEAttachment {
    std::string fileName;             // the attachment's long file name
    std::filesystem::path savedPath;  // its data file; the name written is the part after the
                                      // last path separator. Deleted by WriteToFile / Render.
    std::string mimeType;             // e.g. "image/png"
    std::string contentId;            // empty: an ordinary attachment; set: an inline one
    // The data itself, when the mail store hands it over in memory: then no data file is read
    // or deleted, and savedPath only gives the name written.
    std::optional<std::string> data = std::nullopt;
};

class MIMEBody {
public:
    // The outer boundary of every multipart message written here; the nested containers use
    // it with its last character replaced (see NestedBoundary).
    static constexpr std::string_view kBoundary = "----=_NextPart_000_0006_01C6C1F2.A945D410";
    // The date written for a message without a submit time.
    static constexpr std::string_view kFixedDate = "Thu, 04 Jan 2007 10:54:16 +0900";

    // Built by BuildHeader (and WriteToFile): the header block including its empty line.
    std::string m_strHeader;
    MIMEText m_plainBody;  // UTF-8
    MIMEText m_htmlBody;   // UTF-8 (converted from the message's code page by the mail store)
    std::vector<MIMEAttachment> m_attachments;
    MIMEAddress m_from;  // left out when both parts are empty
    std::vector<MIMEAddress> m_to;
    std::vector<MIMEAddress> m_cc;
    std::vector<MIMEAddress> m_bcc;
    std::string m_strSubject;  // UTF-8, written as an encoded word
    std::string m_strDate;     // the Date value, see FormatDate; left out when empty
    // Kept for the mail store; the writer does not read them.
    int m_nCodePage = 0;
    long m_nSize = 0;
    std::time_t m_receivedTime = 0;
    std::time_t m_creationTime = 0;

    // "=?utf-8?b?" + Base64 of the UTF-8 text (one line) + "?=".
    static std::string EncodeWord(std::string_view utf8);
    // The name as an encoded word, a space and the address in angle brackets; only "<address>"
    // without a name, only the encoded name without an address, empty when both are empty.
    static std::string FormatEntry(const MIMEAddress& entry);
    // "Sun, 07 Jan 2007 09:05:03 +0100": the submit time in local time with the local zone
    // offset; kFixedDate when there is no submit time.
    static std::string FormatDate(std::optional<std::time_t> submitTime);
    // `boundary` with its last character replaced by `digit` ('1' or '2'), or by 'A' / 'B'
    // when it already is that digit.
    static std::string NestedBoundary(std::string_view boundary, char digit);

    // Builds m_strHeader: From, To, Cc, Bcc, Subject, Date, MIME-Version and the content type
    // chosen from the bodies and attachments; returns it.
    const std::string& BuildHeader();

    // Writes the whole MIME text to `emlPath` (replacing any file there) atomically, then
    // deletes the attachments' saved data files (also when writing fails). On failure no file
    // is left at `emlPath`, the step's text went to the debugger output and is the reason.
    // An attachment whose data file cannot be read is left out without failing the message.
    // The file is written through `fs` (borrowed for the call).
    platform::Status WriteToFile(const std::filesystem::path& emlPath,
                                 platform::FileSystem& fs = platform::DefaultFileSystem());
    // The same MIME text built in memory into *mimeText (left alone on failure), with no ".eml"
    // file; the saved data files are deleted as by WriteToFile.
    platform::Status Render(std::string* mimeText);

    // Where the writer puts the text: the ".eml" file or memory.
    class Sink {
    public:
        virtual ~Sink() = default;
        [[nodiscard]] virtual platform::Status write(std::string_view bytes) = 0;
    };

private:
    // The header block and the body, through `file`.
    platform::Status writeMessage(Sink& file);
    bool hasInline() const;
    bool hasOrdinary() const;
    platform::Status WriteOnlyBodyPlainTextToFile(Sink& file, std::string_view contentType,
                                                  std::string_view transferEncoding);
    platform::Status WriteMultipartMixedBodyToFile(Sink& file, const std::string& boundary);
    platform::Status WriteMultipartRelatedBodyToFile(Sink& file, const std::string& boundary);
    platform::Status WriteBodiesToFile(Sink& file, const std::string& boundary);
    platform::Status WriteRelatedDataToFile(Sink& file, const std::string& boundary);
    platform::Status WriteAttachmentsToFile(Sink& file, const std::string& boundary);
    void deleteSavedFiles() const;
};
