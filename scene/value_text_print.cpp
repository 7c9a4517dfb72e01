#include "scene/value_text_print.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scene/value_tree.h"

namespace {

bool SameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

const char* Keyword(int32_t type) {
    if (type == ValueType::Bool)
        return "bool ";
    if (type == ValueType::Int)
        return "int ";
    if (type == ValueType::Float)
        return "float ";
    if (type == ValueType::String)
        return "string ";
    if (type == ValueType::Group)
        return "group ";
    return "";
}

class Printer {
public:
    Printer(std::string& out, bool showIndex, size_t limit)
        : out_(out), showIndex_(showIndex), limit_(limit) {}

    bool Full() const { return out_.size() >= limit_; }

    void Append(std::string_view text) {
        if (Full())
            return;
        const size_t room = limit_ - out_.size();
        out_.append(text.substr(0, room));
    }

    void Indent(int depth) {
        for (int i = 0; i < depth && !Full(); ++i)
            Append("    ");
    }

    // Everything of a node up to its members: the new line, keyword, name and value (a
    // group's "{").
    void Head(const ValueNode& node, int depth) {
        Append("\n");
        if (showIndex_) {
            char index[16];
            const int n = std::snprintf(index, sizeof index, "%6d", node.entryIndex);
            Append(std::string_view(index, static_cast<size_t>(n)));
        }
        Indent(depth);
        Append(Keyword(node.type));
        Append(node.name);
        Append(" = ");
        if (node.type == ValueType::Bool) {
            Append(node.BoolValue() ? "true" : "false");
        } else if (node.type == ValueType::Int) {
            char number[16];
            auto result = std::to_chars(number, number + sizeof number, node.IntValue());
            Append(std::string_view(number, static_cast<size_t>(result.ptr - number)));
        } else if (node.type == ValueType::Float) {
            Append(FormatValueFloat(node.FloatValue()));
        } else if (node.type == ValueType::String) {
            Append("\"");
            Append(node.stringValue);
            Append("\"");
        } else if (node.type == ValueType::Group) {
            Append("{");
        }
    }

    void Tail(int depth) {
        Append("\n");
        Indent(depth);
        Append("}");
    }

private:
    std::string& out_;
    bool showIndex_;
    size_t limit_;
};

}  // namespace

std::string FormatValueFloat(float value) {
    // to_chars never looks at the locale; "%f" would print a decimal comma under some.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";  // cannot happen: the largest float needs 46 characters
    // Six decimals are what people expect to see, but they must not change a value that
    // nobody touched: a group applied unedited would otherwise lose digits (0.12345679 would
    // become 0.123457, 3e-07 would become 0). Such a value is shown in the shortest text
    // that reads back as the same float instead.
    float back = 0.0f;
    const auto read = std::from_chars(text, result.ptr, back);
    if (read.ec == std::errc() && read.ptr == result.ptr && SameBits(back, value))
        return std::string(text, result.ptr);
    result = std::to_chars(text, text + sizeof text, value);
    if (result.ec != std::errc())
        return "0.000000";  // cannot happen either: the shortest form is shorter
    return std::string(text, result.ptr);
}

void PrintNode(const ValueNode& node, std::string& out, bool showIndex, int depth, size_t limit) {
    Printer printer(out, showIndex, limit);
    printer.Head(node, depth);
    if (node.type != ValueType::Group)
        return;

    // An explicit stack of open groups with the next member to print in each.
    struct Open {
        const ValueNode* group;
        int depth;
        size_t next;
    };
    std::vector<Open> open{{&node, depth, 0}};
    while (!open.empty() && !printer.Full()) {
        Open& top = open.back();
        if (top.next == top.group->members.size()) {
            printer.Tail(top.depth);
            open.pop_back();
            continue;
        }
        const ValueNode& member = *top.group->members[top.next++];
        const int memberDepth = top.depth + 1;
        printer.Head(member, memberDepth);
        if (member.type == ValueType::Group)
            open.push_back({&member, memberDepth, 0});
    }
}
