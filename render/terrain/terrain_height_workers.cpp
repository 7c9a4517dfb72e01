#include "render/terrain/terrain_height_workers.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxWorkers = 8;

// Helper threads made on the first build and kept (each build would otherwise pay for their
// start); they sleep between builds and are joined when the program ends.
class WorkerPool {
public:
    explicit WorkerPool(size_t helpers) {
        for (size_t k = 0; k < helpers; ++k)
            threads_.emplace_back([this] { Serve(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    size_t Size() const { return threads_.size() + 1; }

    void Run(size_t count, const std::function<void(size_t)>& task) {
        if (threads_.empty() || count <= 1) {
            for (size_t k = 0; k < count; ++k)
                task(k);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            count_ = count;
            next_.store(0);
            finished_.store(0);
            ++generation_;
            published_.store(generation_, std::memory_order_release);
        }
        wake_.notify_all();
        Work(task, count);
        // Every task has been taken; wait for the last ones still running on the helpers, and
        // for every helper that joined to leave (one that joined late finds nothing left, but
        // must not look at the next run's counters with this run's task). A helper joins
        // under the lock, so the run is closed there once none is inside.
        for (;;) {
            SpinUntil([&] {
                return finished_.load(std::memory_order_acquire) == count &&
                       joined_.load(std::memory_order_acquire) == 0;
            });
            std::lock_guard<std::mutex> lock(mutex_);
            if (joined_.load(std::memory_order_acquire) == 0) {
                task_ = nullptr;
                return;
            }
        }
    }

private:
    void Work(const std::function<void(size_t)>& task, size_t count) {
        for (size_t k = next_.fetch_add(1); k < count; k = next_.fetch_add(1)) {
            task(k);
            finished_.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    void Serve() {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* task;
            size_t count;
            // A build runs several passes one after the other: a helper that has just finished
            // one watches for the next a little while before it sleeps.
            const auto watchUntil =
                std::chrono::steady_clock::now() + std::chrono::microseconds(100);
            while (published_.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < watchUntil) {
                for (int k = 0; k < 32 && published_.load(std::memory_order_relaxed) == seen; ++k)
                    _mm_pause();
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && task_); });
                if (stopping_)
                    return;
                seen = generation_;
                task = task_;
                count = count_;
                joined_.fetch_add(1, std::memory_order_relaxed);
            }
            Work(*task, count);
            joined_.fetch_sub(1, std::memory_order_release);
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> published_{0};  // generation_, for the helpers' watch
    const std::function<void(size_t)>* task_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> finished_{0};
    std::atomic<size_t> joined_{0};  // helpers inside the current run's Work
};

WorkerPool& Pool() {
    static WorkerPool pool(
        std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxWorkers) - 1);
    return pool;
}

}  // namespace

size_t HeightWorkerCount() {
    return Pool().Size();
}

void RunHeightTasks(size_t count, const std::function<void(size_t)>& task) {
    Pool().Run(count, task);
}

void SpinUntil(const std::function<bool()>& done) {
    // The waits are for a neighbour's stretch of steps or pass (microseconds to tens of
    // them): spin through those, and give the core away once the other thread has plainly
    // lost its own (on a busy machine the spinning would only keep it waiting longer).
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!done()) {
        if (std::chrono::steady_clock::now() < spinUntil) {
            for (int k = 0; k < 16; ++k)
                _mm_pause();
        } else {
            std::this_thread::yield();
        }
    }
}
