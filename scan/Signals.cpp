/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, whose mask the threads it starts later
 * inherit, and leaves them to one detached thread waiting in sigwait.
 */
#include "scan/Signals.h"

#include "export/AtomicFile.h"

#include <csignal>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace zebrin::scan {

void removeTemporaryFilesOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, s);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    try {
        std::thread([signals] {
            int caught = 0;
            if (::sigwait(&signals, &caught) != 0)
                return;
            removeTemporaryFiles();
            // The default action comes back before the signal is unblocked and raised: raised
            // while still blocked here, it would only stay pending.
            std::signal(caught, SIG_DFL);
            ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            std::raise(caught);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to take them: the signals end the process as before.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

} // namespace zebrin::scan
