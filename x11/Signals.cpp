#include "x11/Signals.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

volatile std::sig_atomic_t g_stopRequested = 0;

namespace {

// After a signal the display leaves within this time whatever the server does.
constexpr long StopGraceNanoseconds = 80000000;

int g_wakePipe[2] = {-1, -1};
timer_t g_stopTimer;
bool g_stopTimerMade = false;

extern "C" void RequestStop(int)
{
    const int saved = errno;
    g_stopRequested = 1;
    const char wake = 1;
    if (write(g_wakePipe[1], &wake, 1) < 0) {
        // The pipe is full, so the main loop is already due to wake.
    }
    if (g_stopTimerMade) {
        itimerspec grace = {};
        grace.it_value.tv_nsec = StopGraceNanoseconds;
        timer_settime(g_stopTimer, 0, &grace, nullptr);
    }
    errno = saved;
}

// The stop timer ran out: the loop is stuck in a call to a server that does not answer.
extern "C" void EndNow(int)
{
    _exit(0);
}

} // namespace

bool InstallSignals()
{
    if (pipe(g_wakePipe) != 0) {
        return false;
    }
    for (int end : g_wakePipe) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = EndNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_stopTimerMade = timer_create(CLOCK_MONOTONIC, &expiry, &g_stopTimer) == 0;

    action.sa_handler = RequestStop;
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : stopSignals) {
        sigaction(signal, &action, nullptr);
    }
    // A broken connection is reported by Xlib's I/O error handler, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int WakeDescriptor()
{
    return g_wakePipe[0];
}

void DrainWakes()
{
    char drained[16];
    while (read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
}
