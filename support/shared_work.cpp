/*
 * Cuts the list by index arithmetic, launches the later shares and runs the first itself.
 */
#include "support/shared_work.h"

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

void ShareWork(size_t count, size_t leastPerThread,
               const std::function<void(size_t begin, size_t end)>& work) {
    const size_t most = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const size_t threads = std::clamp<size_t>(count / std::max<size_t>(leastPerThread, 1), 1, most);
    // 10 items on 3 threads give [0, 3), [3, 6) and [6, 10).
    const auto share = [&](size_t t) { work(count * t / threads, count * (t + 1) / threads); };
    std::vector<std::future<void>> others;
    for (size_t t = 1; t < threads; ++t)
        others.push_back(std::async(std::launch::async, share, t));
    // If this throws, the futures' destructors still wait for the threads using this frame.
    share(0);
    for (std::future<void>& other : others)
        other.get();
}
