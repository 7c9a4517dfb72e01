// Work on a list shared among a few threads.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(begin, end) for consecutive shares of [0, count) that together cover it, on
// up to four threads (this one among them) and only as many as give each at least
// `leastPerThread` items: a short list is worked through here alone. Returns when every share
// is done; an exception thrown by one is thrown again here. The shares must not touch the
// same data.
void ShareWork(size_t count, size_t leastPerThread,
               const std::function<void(size_t begin, size_t end)>& work);
