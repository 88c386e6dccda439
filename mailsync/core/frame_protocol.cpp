/*
 * Speaks the suite's window messages for the e-mail frame through an IWindowMessenger, so tests
 * can stand in for real windows. The registered message numbers are looked up once at
 * construction, and onMessage tells them apart. appCanSync depends on the main program's
 * "ZELM_GETAPPHWND" reply reaching onMessage while its own send is still running; that reply sets
 * the access window. Close handling reads the close state the caller keeps with setCloseState.
 */
#include "mailsync/core/frame_protocol.h"

#include <string>

#include "platform/win/registered_message.h"
#include "platform/win/window_messages.h"

namespace saltmarsh {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

LRESULT WindowMessenger::send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::SendMessage(to, message, wParam, lParam);
}

// The post's result is dropped.
void WindowMessenger::post(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)platform::PostMessage(to, message, wParam, lParam);
}

bool WindowMessenger::isWindow(HWND window) {
    return platform::IsWindow(window);
}

FrameProtocol::FrameProtocol(IWindowMessenger& messenger, HWND frame, HWND mainWindow)
    : m_messenger(messenger),
      m_frame(frame),
      m_main(mainWindow),
      m_appCanSync(platform::RegisterWindowMessage("ZELM_APPCANSYNC")),
      m_appClose(platform::RegisterWindowMessage("ZELM_APPCLOSE")),
      m_askClose(platform::RegisterWindowMessage("ZELM_ASKCLOSE")),
      m_canClose(platform::RegisterWindowMessage("ZELM_CANCLOSE")),
      m_enableClose(platform::RegisterWindowMessage("ZELM_ENABLECLOSE")),
      m_getAppHwnd(platform::RegisterWindowMessage("ZELM_GETAPPHWND")),
      m_syncEnable(platform::RegisterWindowMessage("ZEL_SYNC_ENABLE")) {}

bool FrameProtocol::mayShow() {
    // A zero or dead main window means the frame shows without asking.
    if (m_main == 0 || !m_messenger.isWindow(m_main)) {
        return true;
    }
    return m_messenger.send(m_main, platform::WM_APP, m_frame, 0) != 0;
}

LRESULT FrameProtocol::appCanSync(WPARAM wParam) {
    // Started alone: -1.
    if (m_main == 0) {
        return -1;
    }
    // The main program answers by sending "ZELM_GETAPPHWND" back to the frame before this send
    // returns (or not at all): the access window is whatever it said last.
    m_messenger.send(m_main, m_getAppHwnd, 7, static_cast<LPARAM>(m_frame));
    // Still zero means the main program never answered, now or earlier: -1.
    if (m_accessWindow == 0) {
        return -1;
    }
    // Before a sync, the access window's answer to ZEL_SYNC_ENABLE with 0 is returned. After it,
    // ZEL_SYNC_ENABLE goes out with 1 and the result is -1.
    if (wParam == 1) {
        return m_messenger.send(m_accessWindow, m_syncEnable, 0, static_cast<LPARAM>(m_frame));
    }
    m_messenger.send(m_accessWindow, m_syncEnable, 1, static_cast<LPARAM>(m_frame));
    return -1;
}

FrameProtocol::Handled FrameProtocol::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    Handled result;
    result.handled = true;
    if (message == m_getAppHwnd) {
        // Each such message replaces the access window, so the last one told wins.
        m_accessWindow = static_cast<HWND>(lParam);
    } else if (message == m_appClose) {
        // While syncing, the message is handled but the frame stays open.
        result.closeNow = m_closeState == CloseState::kIdle;  // never in the middle of a sync
    } else if (message == m_canClose) {
        if (m_main != 0) {
            // Posted back with the close state's number (1 or 3) as wParam and the frame as
            // lParam.
            m_messenger.post(m_main, m_canClose, static_cast<WPARAM>(m_closeState), static_cast<LPARAM>(m_frame));
        }
    } else if (message == m_enableClose) {
        // Without a callback the message still counts as handled.
        if (enableClose) {
            enableClose(wParam != 0);
        }
    } else if (message == m_appCanSync) {
        result.answer = appCanSync(wParam);
    } else {
        result.handled = false;
    }
    return result;
}

bool FrameProtocol::onCloseRequest() {
    if (m_main == 0 || !m_messenger.isWindow(m_main)) {
        return true;
    }
    // Posted, so this returns before the main program decides; false keeps the frame open
    // meanwhile.
    m_messenger.post(m_main, m_askClose, m_frame, 0);
    return false;
}

HWND MainWindowFromCommandLine(const std::string& commandLine) {
    // Only the first "WND:" counts.
    const size_t at = commandLine.find("WND:");
    if (at == std::string::npos) {
        return 0;
    }
    uint64_t value = 0;
    size_t i = at + 4;
    // Reading stops at the first non-digit, and no digits give 0. Example: "x WND:1234 y" gives
    // 1234, while a value above 0xFFFFFFFF gives 0.
    for (; i < commandLine.size() && commandLine[i] >= '0' && commandLine[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(commandLine[i] - '0');
        if (value > 0xFFFFFFFFu) {
            return 0;
        }
    }
    return static_cast<HWND>(value);
}

}  // namespace saltmarsh
