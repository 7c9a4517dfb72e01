// The program-wide pool of value tree texts.
#include "scene/pooled_text.h"

#include <functional>
#include <unordered_set>

struct PoolHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    size_t operator()(const PooledText::Entry& entry) const { return (*this)(entry.text); }
};

struct PoolEqual {
    using is_transparent = void;
    static std::string_view View(std::string_view text) { return text; }
    static std::string_view View(const PooledText::Entry& entry) { return entry.text; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return View(a) == View(b);
    }
};

namespace {

using Pool = std::unordered_set<PooledText::Entry, PoolHash, PoolEqual>;

// Elements of an unordered_set stay where they are while it grows, so the holders'
// pointers stay valid. Never destroyed: texts of the program-wide tree are let go at exit,
// after a pool of static lifetime would be gone.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

const std::string& PooledText::EmptyText() {
    static const std::string empty;
    return empty;
}

const PooledText::Entry* PooledText::Acquire(std::string_view text) {
    if (text.empty())
        return nullptr;
    Pool& pool = ThePool();
    auto found = pool.find(text);
    if (found == pool.end())
        found = pool.insert(Entry{std::string(text)}).first;
    ++found->holders;
    return &*found;
}

void PooledText::Release(const Entry* entry) {
    if (!entry || --entry->holders != 0)
        return;
    Pool& pool = ThePool();
    pool.erase(pool.find(entry->text));
}

size_t PooledText::PoolSize() {
    return ThePool().size();
}
