// The program-wide pool of value tree texts.
#include "scene/pooled_text.h"

#include <functional>
#include <unordered_set>

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Elements of an unordered_set stay where they are while it grows: the nodes' pointers
// stay valid.
std::unordered_set<std::string, TextHash, std::equal_to<>>& Pool() {
    static std::unordered_set<std::string, TextHash, std::equal_to<>> pool;
    return pool;
}

}  // namespace

const std::string& PooledText::Empty() {
    static const std::string* empty = &Intern({});
    return *empty;
}

const std::string& PooledText::Intern(std::string_view text) {
    auto& pool = Pool();
    if (auto found = pool.find(text); found != pool.end())
        return *found;
    return *pool.emplace(text).first;
}
