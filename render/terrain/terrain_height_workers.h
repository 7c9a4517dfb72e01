// The height field build's helper threads. Its passes split into tasks that touch disjoint
// samples (bands or strips of rows), so the results are the same however the tasks are
// shared out; nothing here touches the graphics library.
#pragma once

#include <cstddef>
#include <functional>

// The threads a build's tasks run on, the calling one included (1 on a single core; at most
// a handful, so that a load on a busy machine does not take every core).
size_t HeightWorkerCount();

// Runs task(k) for every k in [0, count) on the calling thread and the helpers, and returns
// once all have ended. Tasks are started in order of k: a task may wait for one with a
// smaller k (SpinUntil); when count <= HeightWorkerCount(), every task gets a thread of its
// own and tasks may wait for each other in any way that ends. Not reentrant: a task does
// not call it again.
void RunHeightTasks(size_t count, const std::function<void(size_t)>& task);

// Waits, spinning a little and then yielding, until `done()` holds.
void SpinUntil(const std::function<bool()>& done);
