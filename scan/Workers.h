// Running work on several threads where the system gives them, and on fewer where it does not.
#pragma once

#include <functional>

namespace zebrin::scan {

// Runs `work(k)` for k in [0, count) at once, each on a thread of its own, the first on the
// calling thread; returns when all are done. A thread that cannot be started (the system's limit
// of processes or of memory) is no failure: the calls it would have run then run on the threads
// that were started, one after another, so `work` must divide its task by what it takes from a
// shared queue rather than by k alone. What a call throws is thrown once all have ended.
// Returns the number of threads that ran.
unsigned runOnThreads(unsigned count, const std::function<void(unsigned k)>& work);

} // namespace zebrin::scan
