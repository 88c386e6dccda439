#include "platform/win/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "platform/win/window_messages.h"

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

// The pipe's ends while an instance lives; -1 otherwise. Read by the handler, so plain ints
// set before the handlers are installed and cleared after they are put back.
int g_readEnd = -1;
volatile sig_atomic_t g_writeEnd = -1;
std::atomic<bool> g_installed{false};
struct sigaction g_previous[2];

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_writeEnd >= 0)
        (void)!::write(g_writeEnd, &byte, 1);  // a full pipe has a stop pending already
    errno = saved;
}

}  // namespace

std::unique_ptr<QuitOnStopSignals> QuitOnStopSignals::Install(int exitCode) {
    if (g_installed.exchange(true))
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_installed = false;
        return nullptr;
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    std::unique_ptr<QuitOnStopSignals> quit(new QuitOnStopSignals);
    quit->m_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    QObject::connect(quit->m_notifier.get(), &QSocketNotifier::activated, [exitCode] {
        char drained[16];
        while (::read(g_readEnd, drained, sizeof drained) > 0) {
        }
        PostQuitMessage(exitCode);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &g_previous[i]);
    return quit;
}

QuitOnStopSignals::~QuitOnStopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
    g_installed = false;
}

}  // namespace platform
