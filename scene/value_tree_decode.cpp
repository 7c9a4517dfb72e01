// Decoding the value tree from a ".valuetable" block.
#include <algorithm>
#include <unordered_map>

#include "levelfiles/grf_file.h"
#include "scene/value_tree.h"

namespace {

constexpr size_t kEntryHeaderSize = 27;
constexpr size_t kSmallestEntry = kEntryHeaderSize + 8;  // no payload, trailer

uint16_t LoadU16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t LoadU32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The name table by id. A level numbers its names 0 ... N-1, so they are kept in a vector
// indexed by id; a table with ids outside a small range goes to a hash map instead. Each name
// is taken from the text pool once, and a node named by it shares that entry.
class NameMap {
public:
    void Build(std::vector<std::pair<int32_t, std::string>>& records) {
        const size_t limit = 2 * records.size() + 64;
        dense_ = true;
        size_t size = 0;
        for (const auto& [id, name] : records) {
            if (id < 0 || static_cast<size_t>(id) >= limit) {
                dense_ = false;
                break;
            }
            size = std::max(size, static_cast<size_t>(id) + 1);
        }
        if (dense_) {
            byId_.resize(size);
            has_.assign(size, 0);
            for (auto& [id, name] : records) {  // a repeated id keeps the last name
                byId_[static_cast<size_t>(id)] = name;
                has_[static_cast<size_t>(id)] = 1;
            }
        } else {
            for (auto& [id, name] : records)
                sparse_[id] = name;
        }
    }

    // The name for `id`, or nullptr when the table has none.
    const PooledText* Find(int32_t id) const {
        if (dense_) {
            if (id < 0 || static_cast<size_t>(id) >= byId_.size() || !has_[id])
                return nullptr;
            return &byId_[static_cast<size_t>(id)];
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }

private:
    bool dense_ = true;
    std::vector<PooledText> byId_;
    std::vector<uint8_t> has_;
    std::unordered_map<int32_t, PooledText> sparse_;
};

NameMap ReadNames(BlockReader& in, int32_t count) {
    std::vector<std::pair<int32_t, std::string>> records;
    for (int32_t k = 0; k < count; ++k) {
        if (in.Remaining() == 0)
            break;
        std::string name = in.ReadString();
        int32_t id;
        if (!in.ReadI32(id))
            break;  // the id is cut off: the block ends here
        uint32_t useCount;
        in.ReadU32(useCount);
        records.emplace_back(id, std::move(name));
    }
    NameMap names;
    names.Build(records);
    return names;
}

// The decoded entries before their groups are linked: the nodes by position, and each
// group's member positions as stored (a range of `positions`).
struct Decoded {
    std::vector<std::unique_ptr<ValueNode>> nodes;
    std::vector<int32_t> positions;
    // 32 bits each: a block holds fewer than 2^32 / 35 entries and 2^32 / 8 member positions,
    // and a level has a hundred thousand entries, so the width is worth its megabytes.
    std::vector<uint32_t> firstMember;
    std::vector<uint32_t> memberCount;
};

void ReadPayload(BlockReader& in, ValueNode& node, Decoded& out) {
    if (node.type == ValueType::Bool) {
        node.scalar = in.ReadByte() != 0 ? 1u : 0u;
    } else if (node.type == ValueType::Int || node.type == ValueType::Float) {
        in.ReadU32(node.scalar);
    } else if (node.type == ValueType::String) {
        node.stringValue = in.ReadStringView();
    } else if (node.type == ValueType::Group) {
        int32_t count = 0;
        in.ReadI32(count);
        // Positions are kept only as far as the block holds them, so a count larger than
        // the data allocates nothing beyond it.
        if (count <= 0)
            return;
        // The whole pairs the block holds are read at once; a cut pair keeps its position
        // when all four bytes of it are there.
        const size_t pairs = std::min(static_cast<size_t>(count), in.Remaining() / 8);
        const size_t first = out.positions.size();
        out.positions.resize(first + pairs);
        uint8_t pair[8];
        for (size_t k = 0; k < pairs; ++k) {
            in.Read(pair, sizeof pair);
            out.positions[first + k] = static_cast<int32_t>(LoadU32(pair));
        }
        out.memberCount.back() = static_cast<uint32_t>(pairs);
        int32_t position;
        if (pairs < static_cast<size_t>(count) && in.ReadI32(position)) {
            out.positions.push_back(position);
            ++out.memberCount.back();
        }
    }
}

Decoded ReadEntries(BlockReader& in, int32_t count, const NameMap& names) {
    Decoded out;
    if (count > 0) {
        size_t fits = in.Remaining() / kSmallestEntry;
        size_t expected = std::min(static_cast<size_t>(count), fits);
        out.nodes.reserve(expected);
        out.firstMember.reserve(expected);
        out.memberCount.reserve(expected);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (in.Remaining() < kEntryHeaderSize)
            break;
        // The whole fixed header fits, so one read takes the type (2), a reserved byte, the
        // entry index (4), a reserved word, the name id (4) and three reserved words.
        uint8_t header[kEntryHeaderSize];
        in.Read(header, sizeof header);
        const int16_t type = static_cast<int16_t>(LoadU16(header));
        const int32_t entryIndex = static_cast<int32_t>(LoadU32(header + 3));
        const int32_t nameId = static_cast<int32_t>(LoadU32(header + 11));

        auto node = std::make_unique_for_overwrite<ValueNode>();
        node->type = type;
        node->entryIndex = entryIndex;
        if (const PooledText* name = names.Find(nameId))
            node->name = *name;
        out.firstMember.push_back(static_cast<uint32_t>(out.positions.size()));
        out.memberCount.push_back(0);
        ReadPayload(in, *node, out);
        uint8_t trailer[8];
        if (!in.Read(trailer, sizeof trailer)) {
            uint32_t word;  // the block ends inside the trailer
            in.ReadU32(word);
            in.ReadU32(word);
        }
        out.nodes.push_back(std::move(node));
    }
    return out;
}

// Gives every node at most one owner and removes ownership loops, then links the nodes into
// their groups and returns the top-level ones in position order.
std::vector<std::unique_ptr<ValueNode>> LinkGroups(Decoded& d) {
    const size_t count = d.nodes.size();
    constexpr uint32_t kNone = static_cast<uint32_t>(-1);  // never a position (see Decoded)
    std::vector<uint32_t> owner(count, kNone);

    // First listing wins; out-of-range positions and later listings are dropped.
    for (size_t g = 0; g < count; ++g) {
        size_t first = d.firstMember[g], kept = first;
        for (size_t j = first; j < first + d.memberCount[g]; ++j) {
            int32_t k = d.positions[j];
            if (k < 0 || static_cast<size_t>(k) >= count)
                continue;
            if (owner[k] != kNone)
                continue;
            owner[k] = static_cast<uint32_t>(g);
            d.positions[kept++] = k;
        }
        d.memberCount[g] = static_cast<uint32_t>(kept - first);
    }

    // Mark what hangs below the unlisted nodes. Whatever stays unmarked sits in, or below,
    // a loop of groups: cut each loop at its lowest position.
    std::vector<uint8_t> reached(count, 0);
    std::vector<size_t> stack;
    auto reachFrom = [&](size_t root) {
        stack.push_back(root);
        while (!stack.empty()) {
            size_t n = stack.back();
            stack.pop_back();
            reached[n] = 1;
            for (size_t j = d.firstMember[n]; j < d.firstMember[n] + d.memberCount[n]; ++j) {
                stack.push_back(static_cast<size_t>(d.positions[j]));
            }
        }
    };
    for (size_t i = 0; i < count; ++i) {
        if (owner[i] == kNone)
            reachFrom(i);
    }
    std::vector<uint32_t> walkMark(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (reached[i])
            continue;
        // Every owner above an unreached node is unreached too and has an owner, so the
        // walk up ends by meeting itself on the loop.
        size_t j = i;
        while (walkMark[j] != i + 1) {
            walkMark[j] = static_cast<uint32_t>(i + 1);
            j = owner[j];
        }
        size_t cut = j;
        for (size_t m = owner[j]; m != j; m = owner[m])
            cut = std::min(cut, m);
        size_t g = owner[cut];
        size_t first = d.firstMember[g], last = first + d.memberCount[g];
        // Listings are unique after the first pass, so `cut` is there exactly once.
        auto* begin = d.positions.data() + first;
        auto* end = d.positions.data() + last;
        auto* at = std::find(begin, end, static_cast<int32_t>(cut));
        std::copy(at + 1, end, at);
        --d.memberCount[g];
        owner[cut] = kNone;
        reachFrom(cut);
    }

    std::vector<ValueNode*> raw(count);
    for (size_t i = 0; i < count; ++i)
        raw[i] = d.nodes[i].get();
    // Only groups are touched, and the next groups' nodes are fetched while one is linked:
    // the nodes were made long ago and are no longer in the cache.
    std::vector<uint32_t> groups;
    for (size_t g = 0; g < count; ++g) {
        if (d.memberCount[g] != 0)
            groups.push_back(static_cast<uint32_t>(g));
    }
    constexpr size_t kAhead = 8;
    for (size_t n = 0; n < groups.size(); ++n) {
        if (n + kAhead < groups.size())
            __builtin_prefetch(&raw[groups[n + kAhead]]->members, 1);
        const size_t g = groups[n];
        auto& members = raw[g]->members;
        members.reserve(d.memberCount[g]);
        for (size_t j = d.firstMember[g]; j < d.firstMember[g] + d.memberCount[g]; ++j) {
            members.push_back(std::move(d.nodes[d.positions[j]]));
        }
    }
    std::vector<std::unique_ptr<ValueNode>> topLevel;
    topLevel.reserve(static_cast<size_t>(std::count(owner.begin(), owner.end(), kNone)));
    for (size_t i = 0; i < count; ++i) {
        if (owner[i] == kNone)
            topLevel.push_back(std::move(d.nodes[i]));
    }
    return topLevel;
}

}  // namespace

void DecodeValueTree(ValueTree& tree, std::span<const uint8_t> block) {
    {
        // The previous nodes go as members of one holder, so they are destroyed in a single
        // sweep over the whole forest.
        ValueNode holder;
        holder.members = std::move(tree.nodes);
        tree.nodes.clear();
    }
    BlockReader in(block);
    int32_t nameCount = 0, copy = 0;
    in.Skip(6);
    in.ReadI32(nameCount);
    in.Skip(6);
    in.ReadI32(copy);
    NameMap names = ReadNames(in, nameCount);

    int32_t entryCount = 0;
    in.Skip(5);
    in.ReadI32(entryCount);
    in.Skip(5);
    in.ReadI32(copy);
    Decoded decoded = ReadEntries(in, entryCount, names);
    tree.nodes = LinkGroups(decoded);
}

void DecodeValueTree(std::span<const uint8_t> block) {
    DecodeValueTree(GetValueTree(), block);
}

void DecodeValueTree(const GrfBlock* block) {
    GetValueTree().nodes.clear();
    if (block)
        DecodeValueTree(GetValueTree(), block->Payload());
}
