// Test helper: a window on the test's thread that records the messages the workers send,
// copying a CMessageString's text while the message is handled (the worker deletes it after).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "clientcommon/message_string.h"
#include "platform/win/window.h"

namespace clientcommon::testing {

struct Received {
    platform::UINT message = 0;
    platform::WPARAM wParam = 0;
    platform::LPARAM lParam = 0;
    std::string text;  // of a CMessageString carried by wParam
};

class RecordingWindow : public platform::Window {
public:
    // `textMessages`: the messages whose wParam points to a CMessageString (or is 0);
    // `finalMessages`: those that end a worker's run.
    RecordingWindow(std::set<platform::UINT> all, std::set<platform::UINT> textMessages,
                    std::set<platform::UINT> finalMessages)
        : Window("ZelClientCommonRecorder", {}, Kind::kChild), m_final(std::move(finalMessages)) {
        for (platform::UINT m : all) {
            const bool carriesText = textMessages.count(m) != 0;
            OnMessage(m, [this, m, carriesText](platform::WPARAM w, platform::LPARAM l) {
                Received r{m, w, l, {}};
                if (carriesText && w != 0) {
                    r.text = reinterpret_cast<const CMessageString*>(w)->text();
                }
                received.push_back(r);
                if (m_final.count(m) != 0) {
                    ++finals;
                }
                return platform::LRESULT{0};
            });
        }
    }
    ~RecordingWindow() override { DestroyWindow(); }

    int count(platform::UINT message) const {
        int n = 0;
        for (const Received& r : received) {
            n += r.message == message ? 1 : 0;
        }
        return n;
    }
    const Received* last(platform::UINT message) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->message == message) {
                return &*it;
            }
        }
        return nullptr;
    }

    std::vector<Received> received;
    int finals = 0;

private:
    std::set<platform::UINT> m_final;
};

}  // namespace clientcommon::testing
