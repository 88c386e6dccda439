#include "tools/zelwork/host_window.h"

#include <cstdlib>

#include "platform/win/suite_messages.h"
#include "platform/win/window_messages.h"

namespace zelwork {
namespace {

// Messages the programs send the main program besides the shared list.
constexpr const char* kMoreMessages[] = {"ZEL_CLOSE_FROM_UPDATE", "ZEL_RUN_BINARYUPDATE"};

UINT reg(const char* name) {
    return platform::RegisterWindowMessage(name);
}

}  // namespace

HostWindow::HostWindow(std::function<void(const std::string&)> say)
    : platform::Window(std::string(platform::kMainWindowClass), "Zelwork"), m_say(std::move(say)) {
    (void)platform::RegisterSuiteMessages();
    for (const char* name : kMoreMessages)
        (void)reg(name);
}

HostWindow::~HostWindow() {
    DestroyWindow();
}

UINT HostWindow::MessageByName(const std::string& name) {
    if (name == "WM_APP")
        return WM_APP;
    if (name == "WM_APP+1")
        return WM_APP + 1;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<UINT>(std::strtoul(name.c_str(), nullptr, 10));
    return name.empty() ? 0 : platform::RegisterWindowMessage(name);
}

std::string HostWindow::NameOf(UINT message) {
    if (message == WM_APP)
        return "WM_APP";
    if (message == WM_APP + 1)
        return "WM_APP+1";
    const std::string name = platform::RegisteredMessageName(message);
    return name.empty() ? std::to_string(message) : name;
}

LRESULT HostWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::string name = NameOf(message);
    m_say("received " + name + " wParam=" + std::to_string(wParam) + " lParam=" + std::to_string(lParam));
    static const UINT getAppHwnd = reg("ZELM_GETAPPHWND");
    static const UINT syncEnable = reg("ZEL_SYNC_ENABLE");
    static const UINT askClose = reg("ZELM_ASKCLOSE");
    static const UINT appClose = reg("ZELM_APPCLOSE");
    if (message == WM_APP)
        return m_showChildren ? 1 : 0;
    if (message == getAppHwnd) {
        if (wParam == 7 && lParam != 0) {
            // The answer travels as a message of its own, before the asker's send returns.
            const platform::SendOutcome told =
                platform::SendMessageEx(static_cast<HWND>(lParam), getAppHwnd, 0, static_cast<LPARAM>(handle()));
            if (!told.delivered)
                m_say("window " + std::to_string(lParam) + " is gone: no access window told");
        }
        return 0;
    }
    if (message == syncEnable) {
        if (wParam == 0) {
            if (m_busy)
                return 1;
            m_syncing = static_cast<HWND>(lParam);
            return 0;
        }
        if (m_syncing == static_cast<HWND>(lParam))
            m_syncing = 0;
        return 0;
    }
    if (message == askClose) {
        const HWND child = static_cast<HWND>(wParam);
        if (!platform::PostMessage(child, appClose, 0, 0))
            m_say("window " + std::to_string(child) + " is gone: ZELM_APPCLOSE not posted");
        return 0;
    }
    return 0;
}

}  // namespace zelwork
