/*
 * Starts a thread for each k from 1, runs k = 0 on the calling thread, and holds the first
 * exception until the started threads are joined.
 */
#include "scan/Workers.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zebrin::scan {

unsigned runOnThreads(unsigned count, const std::function<void(unsigned k)>& work) {
    std::mutex lock;
    std::exception_ptr failed;
    // What one call throws is thrown again on the calling thread, once all have ended.
    const auto guarded = [&](unsigned k) {
        try {
            work(k);
        } catch (...) {
            const std::lock_guard held(lock);
            if (!failed)
                failed = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> notStarted;
    for (unsigned k = 1; k < count; ++k) {
        try {
            threads.emplace_back(guarded, k);
        } catch (const std::system_error&) {
            notStarted.push_back(k);
        }
    }
    // Runs for a count of 0 too, as recogniseTunes asks when there are no signatures.
    guarded(0);
    // With count 4 and k = 3 refused, k = 3 runs here after k = 0, and the result is 3.
    for (const unsigned k : notStarted)
        guarded(k);
    for (std::thread& t : threads)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
    return static_cast<unsigned>(threads.size()) + 1;
}

} // namespace zebrin::scan
