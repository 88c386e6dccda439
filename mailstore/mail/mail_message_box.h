// The three message boxes of the mail manager ("failed [GetMsgStoresTable]", the
// attach-by-value warning and the OpenAttach error) go through one hook. A GUI host sets it
// to show a modal OK box; without a hook (headless, tests) the text goes to the debugger output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using MailMessageBoxHook = std::function<void(const std::string& text)>;

// Replaces the hook (an empty function removes it). Set it before sessions start: the hook is
// called on the session's thread and must not be changed while a session runs.
void SetMailMessageBoxHook(MailMessageBoxHook hook);
// Shows `text` through the hook, else writes it (with a line end) to the debugger output.
void ShowMailMessageBox(std::string_view text);
