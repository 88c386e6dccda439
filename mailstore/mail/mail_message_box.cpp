/*
 * Sends message texts through a hook guarded by a mutex, or to the debugger output when no hook is
 * set.
 */
#include "mailstore/mail/mail_message_box.h"

#include <mutex>

#include "platform/win/debug_out.h"

namespace {

std::mutex g_mutex;
MailMessageBoxHook g_hook;

}  // namespace

void SetMailMessageBoxHook(MailMessageBoxHook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

void ShowMailMessageBox(std::string_view text) {
    MailMessageBoxHook hook;
    {
        std::lock_guard lock(g_mutex);
        // The hook runs from a copy outside the lock, so a hook that resets the hook cannot
        // deadlock.
        hook = g_hook;
    }
    if (hook) {
        hook(std::string(text));
        return;
    }
    platform::DebugOut(std::string(text) + "\n");
}
