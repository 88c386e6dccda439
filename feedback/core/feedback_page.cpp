/*
 * Writes a form that submits itself, plus a one-pixel picture, into a new private folder, and
 * treats the picture being opened as the sign that the browser has loaded the page. Write picks a
 * random folder name and builds a FeedbackPage that owns the folder straight away. It then writes
 * both files with writeFile and only after that starts the watch. The destructor stops the watch
 * and removes the folder. Html passes both inserted values through attribute before placing them
 * in double-quoted attributes.
 */
#include "feedback/core/feedback_page.h"

#include <random>

#include "platform/text/hex.h"
#include "platform/text/utf8.h"
#include "platform/text/xml_escape.h"
#include "platform/win/file_system.h"
#include "platform/win/locations.h"

namespace murmur {

using platform::Status;

namespace {

constexpr const char* kPicture = "loaded.gif";
// A transparent GIF of one pixel: what the page shows to tell that it was loaded.
constexpr std::string_view kPictureBytes(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);

// `text` as an attribute value in double quotes.
std::string attribute(std::string_view text) {
    std::string carried;
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        char32_t c = 0;
        // DecodeUtf8 advances pos past one sequence; on a malformed one it may leave pos where it
        // was, so the byte is stepped over below and the loop always moves on.
        const bool valid = platform::text::DecodeUtf8(text, pos, c);
        if (!valid && pos == start)
            ++pos;  // the decoder did not move: step over the bad byte
        // Characters that are kept are copied as their original bytes; anything else, including
        // each malformed step, becomes one U+FFFD. Example: "a\x01b" yields a, U+FFFD, b.
        const bool carriedAsIs = valid && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F &&
                                 c != 0xFFFE && c != 0xFFFF;
        if (carriedAsIs)
            carried.append(text.substr(start, pos - start));
        else
            platform::text::AppendUtf8(carried, 0xFFFD);
    }
    // Replacement comes before escaping, so the escaper is only given well-formed UTF-8.
    return platform::text::XmlEscaped(carried, {.attribute = true});
}

Status writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::unique_ptr<platform::WritableFile> file;
    // Mode 0600 gives the file to its owner alone.
    if (Status s = platform::DefaultFileSystem().createFile(path, platform::CreateMode::kNew, 0600, file); !s)
        return s;
    if (Status s = file->append(bytes); !s)
        return s;
    // The close's status is the result, so a failing close fails the write just as a failing
    // append does.
    return file->close();
}

}  // namespace

std::string FeedbackPage::Html(std::string_view formUrl, std::string_view message) {
    // The body's onload submits the form as soon as the page loads. The noscript button lets the
    // user send it by hand when script is off. The img fetches kPicture by a relative path, from
    // the page's own folder.
    return "<!DOCTYPE html>\n"
           "<html><head><meta charset=\"utf-8\"><title>Feedback</title></head>\n"
           "<body onload=\"document.forms[0].submit()\">\n"
           "<form method=\"post\" action=\"" +
           attribute(formUrl) +
           "\" accept-charset=\"UTF-8\" enctype=\"application/x-www-form-urlencoded\">\n"
           "<input type=\"hidden\" name=\"MESSAGE\" value=\"" +
           attribute(message) +
           "\">\n"
           "<noscript><input type=\"submit\" value=\"Send\"></noscript>\n"
           "</form>\n"
           "<img src=\"" +
           std::string(kPicture) +
           "\" alt=\"\" width=\"1\" height=\"1\">\n"
           "</body></html>\n";
}

Status FeedbackPage::Write(const std::string& formUrl, const std::string& message,
                           std::unique_ptr<FeedbackPage>* out) {
    platform::FileSystem& files = platform::DefaultFileSystem();
    std::random_device random;
    std::filesystem::path folder;
    for (int attempt = 0;; ++attempt) {
        // Two 32-bit draws from random_device are joined into a 64-bit name, whose bytes are
        // hex-encoded into the folder name.
        const uint64_t name = (uint64_t{random()} << 32) | random();
        folder = platform::RuntimeFolder() / ("murmur-" + platform::text::ToHex(std::string_view(
                                                              reinterpret_cast<const char*>(&name), sizeof name)));
        const Status made = files.makeFolder(folder, 0700);
        if (made)
            break;
        // A failed makeFolder, for example for a name already taken, is retried under a new name;
        // attempts 0 to 8 give nine tries before giving up with the last reason.
        if (attempt == 8)
            return Status::Error("cannot make a private folder for the page: " + made.reason());
    }
    std::unique_ptr<FeedbackPage> page(new FeedbackPage(folder));  // from here on, it removes the folder
    // Each return from here drops page, whose destructor removes the folder with any file already
    // written.
    if (Status s = writeFile(page->page(), Html(formUrl, message)); !s)
        return s;
    if (Status s = writeFile(folder / kPicture, kPictureBytes); !s)
        return s;
    // Watched once written: only the browser's fetch counts.
    if (Status s = platform::FileOpenWatch::Start(folder / kPicture, &page->m_watch); !s)
        return s;
    *out = std::move(page);
    return Status::Ok();
}

FeedbackPage::~FeedbackPage() {
    // The watch is stopped before the tree is removed, so the file it watches is not deleted while
    // it is still watched.
    m_watch.reset();
    (void)platform::DefaultFileSystem().removeTree(m_folder);  // best effort: the folder is private
}

}  // namespace murmur
