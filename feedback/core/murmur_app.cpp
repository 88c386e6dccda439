/*
 * Runs Murmur's single pass: it chooses the form from the country and builds the description from
 * the machine and the suite's settings. It then writes the page, opens it and waits for the
 * browser.
 */
#include "feedback/core/murmur_app.h"

#include "feedback/core/feedback_description.h"
#include "feedback/core/feedback_form.h"
#include "feedback/core/feedback_page.h"
#include "feedback/core/feedback_settings.h"
#include "feedback/core/sys_info.h"
#include "platform/win/debug_out.h"
#include "platform/win/process_start.h"

namespace murmur {

CMurmurApp::CMurmurApp(MurmurParts parts) : m_parts(std::move(parts)) {
    if (!m_parts.open)
        m_parts.open = [](const std::string& document) { return platform::ShellOpen(document); };
}

platform::Status CMurmurApp::InitInstance() {
    const FeedbackForm& form = FormForCountry(ReadCountry());
    const std::string formUrl = FormUrl(ReadFormAddress(form), form);
    // m_parts.machine is dereferenced here, so it must be set.
    const std::string description = BuildDescription(CSysInfo(*m_parts.machine).Collect(), ReadSuiteFacts());

    std::unique_ptr<FeedbackPage> page;
    if (platform::Status s = FeedbackPage::Write(formUrl, description, &page); !s)
        return s;
    if (platform::Status s = m_parts.open(page->page().string()); !s)
        return platform::Status::Error("cannot open the feedback page: " + s.reason());
    // A timeout is only logged; InitInstance still succeeds, and page's destructor removes the
    // folder on return either way.
    if (!page->waitLoaded(m_parts.loadWait))
        platform::DebugOutF("[Murmur] the browser did not load the %s feedback form's page in time\n", form.name);
    return platform::Status::Ok();  // the page goes with `page`
}

}  // namespace murmur
