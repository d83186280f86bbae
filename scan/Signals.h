// Ending on Ctrl+C or a kill as a Unix tool does, without leaving a temporary file behind.
#pragma once

namespace zebrin::scan {

// From now on SIGINT, SIGTERM and SIGHUP are taken by a thread of their own, which removes the
// writer's temporary files and then ends the process by the same signal. Call before any other
// thread is started, so that all of them leave the signals to it.
void removeTemporaryFilesOnSignals();

} // namespace zebrin::scan
