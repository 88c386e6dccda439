// FeedbackPage: the page that posts the description to the feedback form from the user's own
// browser -- the counterpart of creating the browser with post data. The page holds a form
// that submits itself on load, the description in its one field "MESSAGE"; the browser
// form-encodes the field as every form's, so "&", "+", "%", "=" and line breaks travel intact.
//
// The page and the picture it shows lie in a private folder of their own below the runtime
// folder (0700, the files 0600): the description is the user's and nobody else's. When the
// browser fetches the picture it has read the page, and the folder can go.
//
// Threads: one thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/file_open_watch.h"
#include "platform/win/status.h"

namespace murmur {

class FeedbackPage {
public:
    // Writes the page posting `message` to `formUrl` into a new private folder and starts
    // watching for the browser. Fails, leaving nothing behind, when the folder, a file or the
    // watch cannot be made.
    [[nodiscard]] static platform::Status Write(const std::string& formUrl, const std::string& message,
                                                std::unique_ptr<FeedbackPage>* out);
    // Removes the folder with the page.
    ~FeedbackPage();
    FeedbackPage(const FeedbackPage&) = delete;
    FeedbackPage& operator=(const FeedbackPage&) = delete;

    // The page, to be opened in the browser.
    std::filesystem::path page() const { return m_folder / "feedback.html"; }
    const std::filesystem::path& folder() const { return m_folder; }

    // True once the browser has loaded the page, waiting at most `limit`.
    bool waitLoaded(std::chrono::milliseconds limit) { return m_watch->waitOpened(limit); }

    // The page's text. Text that is not well-formed UTF-8, and control characters other than
    // tab and line breaks, become U+FFFD: the page carries every other character as it is.
    static std::string Html(std::string_view formUrl, std::string_view message);

private:
    explicit FeedbackPage(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    std::filesystem::path m_folder;
    std::unique_ptr<platform::FileOpenWatch> m_watch;
};

}  // namespace murmur
