/*
 * Answers the suite programs' window messages for the host. The constructor registers the shared
 * message names up front. WindowProc reports every message by name, then replies to the few that
 * need it. The destructor starts an updater that a close-for-update message recorded.
 * MessageByName and NameOf turn console text into message numbers and back. The messages read and
 * change the busy and show flags set from outside, the syncing window and the updater path.
 */
#include "tools/zelwork/host_window.h"

#include <algorithm>
#include <cstdlib>

#include "clientcommon/suite_settings.h"
#include "clientcommon/widget_list_file.h"
#include "platform/win/process_start.h"
#include "platform/win/registry.h"
#include "platform/win/suite_messages.h"
#include "platform/win/window_messages.h"

namespace zelwork {
namespace {

// Messages the programs send the main program besides the shared list.
constexpr const char* kMoreMessages[] = {"ZEL_CLOSE_FROM_UPDATE", "ZEL_RUN_BINARYUPDATE"};

// WindowProc's comparisons rely on a name yielding the same number here as it did for the programs
// that registered it.
UINT reg(const char* name) {
    return platform::RegisterWindowMessage(name);
}

// "Clock 1.2, Weather 2.0" from a widget list of the widgets folder; "none" when it has none.
std::string widgetNames(std::string_view list) {
    clientcommon::CZELWidgetList widgets;
    (void)clientcommon::ReadWidgetList(clientcommon::WidgetsFolder() + std::string(list),
                                       clientcommon::ListReader::kAllChildren, widgets);  // unreadable: none
    std::string names;
    for (const auto& w : widgets) {
        names += (names.empty() ? "" : ", ") + w->Get(clientcommon::CZELWidgetInfo::GROUP_NAME) + " " +
                 w->Get(clientcommon::CZELWidgetInfo::GROUP_VERSION);
    }
    return names.empty() ? "none" : names;
}

}  // namespace

HostWindow::HostWindow(std::function<void(const std::string&)> say)
    : platform::Window(std::string(platform::kMainWindowClass), "Zelwork"), m_say(std::move(say)) {
    (void)platform::RegisterSuiteMessages();
    for (const char* name : kMoreMessages)
        (void)reg(name);
}

// The window is destroyed first so that it is gone when the updater runs; with no updater
// recorded, nothing starts and nothing is printed.
HostWindow::~HostWindow() {
    DestroyWindow();
    if (!m_updater.empty()) {
        const platform::ProcessStartResult started = platform::StartProcess(m_updater, {});
        m_say(started.status ? "started " + m_updater + " as pid " + std::to_string(started.pid)
                             : "cannot start " + m_updater + ": " + started.status.reason());
    }
}

// Checks the two WM_APP names first, then all-digit text as a decimal number ("1024" gives 1024),
// then registers the text as a name. Text such as "0x10" or "-5" is not a number here and becomes
// a registered name; empty text gives 0.
UINT HostWindow::MessageByName(const std::string& name) {
    if (name == "WM_APP")
        return WM_APP;
    if (name == "WM_APP+1")
        return WM_APP + 1;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<UINT>(std::strtoul(name.c_str(), nullptr, 10));
    return name.empty() ? 0 : platform::RegisterWindowMessage(name);
}

// A number with no registered name prints as its decimal value.
std::string HostWindow::NameOf(UINT message) {
    if (message == WM_APP)
        return "WM_APP";
    if (message == WM_APP + 1)
        return "WM_APP+1";
    const std::string name = platform::RegisteredMessageName(message);
    return name.empty() ? std::to_string(message) : name;
}

// Unhandled messages, WM_APP+1 and ZELM_CANCLOSE among them, get only the report and a 0 answer.
LRESULT HostWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::string name = NameOf(message);
    m_say("received " + name + " wParam=" + std::to_string(wParam) + " lParam=" + std::to_string(lParam));
    static const UINT getAppHwnd = reg("ZELM_GETAPPHWND");
    static const UINT syncEnable = reg("ZEL_SYNC_ENABLE");
    static const UINT askClose = reg("ZELM_ASKCLOSE");
    static const UINT appClose = reg("ZELM_APPCLOSE");
    static const UINT closeFromUpdate = reg("ZEL_CLOSE_FROM_UPDATE");
    static const UINT widgetMessages[] = {reg("ZEL_WIDGET_SEARCH_COMPLETE"), reg("ZEL_WIDGET_ADD_COMPLETE"),
                                          reg("ZEL_WIDGET_REMOVE_COMPLETE")};
    if (std::find(std::begin(widgetMessages), std::end(widgetMessages), message) != std::end(widgetMessages)) {
        // The toolbox installer finished a search, an install or a removal: the lists it left.
        m_say("widgets installed: " + widgetNames(clientcommon::kInstalledListName) +
              "; offered: " + widgetNames(clientcommon::kNewListName));
        return 0;
    }
    if (message == WM_APP)
        return m_showChildren ? 1 : 0;
    // The updater path is only read here; it starts in the destructor, which runs after the
    // message loop ends and main has reset the host. A missing key or value leaves it empty.
    if (message == closeFromUpdate) {
        // The main program closes so that an updater can replace its files; the updater starts
        // when the window is gone (the destructor), the host's components already stopped.
        const auto stage =
            platform::RegistryKey::Open(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Stage");
        m_updater = stage ? stage->readString("RunUpdate").value_or("") : "";
        m_say(m_updater.empty() ? "closing for an update: no RunUpdate" : "closing for an update: " + m_updater);
        platform::PostQuitMessage(0);
        return 0;
    }
    if (message == getAppHwnd) {
        // Only wParam 7 with a window in lParam is answered; the reply carries this window's
        // handle in its lParam.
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
        // wParam 0 asks to sync: it is refused with 1 while busy, otherwise the asker in lParam is
        // recorded. Any other wParam ends a sync, and clears the record only if that same window
        // ends it.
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
        // The child's window comes in wParam; a failed post is reported and not retried.
        const HWND child = static_cast<HWND>(wParam);
        if (!platform::PostMessage(child, appClose, 0, 0))
            m_say("window " + std::to_string(child) + " is gone: ZELM_APPCLOSE not posted");
        return 0;
    }
    return 0;
}

}  // namespace zelwork
