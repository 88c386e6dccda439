// Internal to the message layer: window messages between processes over the D-Bus session bus.
//
// Each process with windows owns the bus name org.orvane.Zelwork.Windows.P<pid> and serves the
// interface declared in org.orvane.Zelwork.Windows1.xml (beside this file; compiled in) at
// /org/orvane/Zelwork/Windows. Incoming calls land on a router thread of our own, which never
// blocks: it answers questions about windows from the window table and hands messages to the
// target window's thread queue, whose thread replies once the message is handled. So a busy or
// hung window thread delays only the messages for its own windows.
//
// Outgoing: one session-bus connection per process (Qt's); every call has an explicit timeout,
// bus activation is off, "no such name" and "no reply" mean the window's process is gone.
// `dbus-monitor --session "interface=org.orvane.Zelwork.Windows1"` shows every message by name.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/thread_queue.h"
#include "platform/win/window_messages.h"

class QThread;

namespace platform::detail {

class WindowRouter;

class WindowBus {
public:
    static constexpr const char* kServicePrefix = "org.orvane.Zelwork.Windows.P";
    static constexpr const char* kPath = "/org/orvane/Zelwork/Windows";
    static constexpr const char* kInterface = "org.orvane.Zelwork.Windows1";
    static constexpr const char* kErrorNoWindow = "org.orvane.Zelwork.Error.NoWindow";
    static constexpr const char* kErrorBadMessage = "org.orvane.Zelwork.Error.BadMessage";

    struct Signature {
        QString in;   // concatenated D-Bus types of the "in" arguments
        QString out;  // and of the "out" arguments
    };

    static WindowBus& Instance();
    static QString ServiceName(uint32_t pid);
    // The <interface> element of the XML description, and its methods' signatures.
    static QString InterfaceXml();
    static const std::map<QString, Signature>& Methods();

    // Publishes this process (bus name + router) once; later calls return at once. Without a
    // QCoreApplication nothing happens and the next window tries again; without a session bus
    // it is reported once to the debugger output.
    void serve();
    bool serving() const;
    // Undoes serve(); run from QCoreApplication's destructor.
    static void StopServing();
    // Waits until the bus daemon has every message posted so far; run from QCoreApplication's
    // destructor once this process has posted to another.
    static void FlushPosts();

    // Calls on windows of other processes (`hwnd`'s pid is not ours). Calling thread.
    SendResult send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options);
    bool post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND findWindow(std::string_view className);
    // The router's answer to a question (IsWindow, GetWindowText, ...); nullopt when the process
    // is gone or did not answer within a second.
    std::optional<QVariant> ask(HWND hwnd, const char* method, const QVariantList& extraArgs = {});

private:
    WindowBus() = default;
    enum class State { kIdle, kServing, kNoBus };
    mutable std::mutex m_mutex;
    State m_state = State::kIdle;
    QThread* m_thread = nullptr;
    WindowRouter* m_router = nullptr;
};

}  // namespace platform::detail
