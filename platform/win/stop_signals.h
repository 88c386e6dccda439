// A windowless program's answer to being terminated: while a QuitOnStopSignals lives, SIGTERM
// and SIGINT end the message loop of the thread that made it (PostQuitMessage with the given
// exit code), so the program leaves through its normal end -- what it serves is withdrawn, its
// last debugger line written -- instead of dying where it stands.
//
// The signal handler only writes a byte to a pipe (async-signal-safe, whichever thread takes
// the signal); the thread's event loop reads it. The handlers that were installed before are
// put back when the object goes.
//
// Needs a QCoreApplication. Threads: made, used and destroyed on one thread, which runs the
// message loop. One instance per process at a time.
#pragma once

#include <memory>

class QSocketNotifier;

namespace platform {

class QuitOnStopSignals {
public:
    // Null (and nothing installed) when the pipe or the handlers cannot be set up, or another
    // instance lives.
    static std::unique_ptr<QuitOnStopSignals> Install(int exitCode);
    ~QuitOnStopSignals();
    QuitOnStopSignals(const QuitOnStopSignals&) = delete;
    QuitOnStopSignals& operator=(const QuitOnStopSignals&) = delete;

private:
    QuitOnStopSignals() = default;

    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace platform
