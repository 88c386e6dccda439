// CMurmurApp: Murmur from start to end. It reads the "Country" setting and chooses the form,
// builds the description of the computer and the suite, writes the page that posts it to the
// form, has the desktop open the page in the user's browser (ShellOpen), waits until the
// browser has loaded it -- at most `loadWait` -- and removes the page.
//
// Threads: one thread; the machine is borrowed for the object's life.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "feedback/core/machine.h"
#include "platform/win/status.h"

namespace murmur {

struct MurmurParts {
    const IMachine* machine = nullptr;  // borrowed; required
    // Opens a document in the desktop's application for it; platform::ShellOpen unless a test
    // opens it otherwise.
    std::function<platform::Status(const std::string& document)> open;
    // How long the page waits for the browser before it is removed unread: long enough for a
    // browser that has to start first.
    std::chrono::milliseconds loadWait = std::chrono::minutes(2);
};

class CMurmurApp {
public:
    explicit CMurmurApp(MurmurParts parts);

    // Runs the program once. Fails, saying why, when the page cannot be written or opened; a
    // browser that does not load the page in time is no failure of Murmur's (the page is
    // removed all the same).
    [[nodiscard]] platform::Status InitInstance();

private:
    MurmurParts m_parts;
};

}  // namespace murmur
