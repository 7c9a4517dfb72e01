#include "scene/value_text_parse.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "scene/value_tree.h"

namespace {

// White space as the C locale's isspace has it, whatever the process locale is.
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameChar(char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '=';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

std::optional<int32_t> TypeOfKeyword(std::string_view word) {
    if (EqualsIgnoringCase(word, "bool"))
        return ValueTypeCode(ValueType::Bool);
    if (EqualsIgnoringCase(word, "int"))
        return ValueTypeCode(ValueType::Int);
    if (EqualsIgnoringCase(word, "float"))
        return ValueTypeCode(ValueType::Float);
    if (EqualsIgnoringCase(word, "string"))
        return ValueTypeCode(ValueType::String);
    if (EqualsIgnoringCase(word, "group"))
        return ValueTypeCode(ValueType::Group);
    return std::nullopt;
}

// Every step below either succeeds and moves past what it read, or stops the reader at the
// start of what broke the rule and returns false.
bool Fail(ValueTextReader& in, size_t at) {
    in.SetPosition(at);
    return false;
}

bool ReadName(ValueTextReader& in, ValueNode& node) {
    in.SkipWhite();
    const size_t start = in.Position();
    while (!in.AtEnd() && IsNameChar(in.Peek()))
        in.Advance();
    if (in.Position() == start)
        return Fail(in, start);
    node.name = std::string(in.Text().substr(start, in.Position() - start));
    in.SkipWhite();
    if (in.AtEnd() || in.Peek() != '=')
        return Fail(in, in.Position());
    in.Advance();
    return true;
}

bool ReadBool(ValueTextReader& in, ValueNode& node) {
    in.SkipWhite();
    const size_t start = in.Position();
    std::optional<std::string_view> word = in.ReadWord();
    if (!word)
        return Fail(in, start);
    if (EqualsIgnoringCase(*word, "true"))
        node.SetBool(true);
    else if (EqualsIgnoringCase(*word, "false"))
        node.SetBool(false);
    else
        return Fail(in, start);
    return true;
}

// Steps `i` over an optional leading "+" or "-"; true for "-".
bool TakeSign(std::string_view rest, size_t& i) {
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
        return rest[i++] == '-';
    return false;
}

// An optional sign and decimal digits, as "%d" reads them; a number outside the 32-bit
// range fails rather than wrapping.
bool ReadInt(ValueTextReader& in, ValueNode& node) {
    in.SkipWhite();
    const size_t start = in.Position();
    std::string_view rest = in.Text().substr(start);
    size_t i = 0;
    const bool negative = TakeSign(rest, i);
    const size_t digits = i;
    int64_t value = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        value = value * 10 + (rest[i] - '0');
        if (value > int64_t{INT32_MAX} + 1)
            return Fail(in, start);
        ++i;
    }
    if (i == digits)
        return Fail(in, start);
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return Fail(in, start);
    node.SetInt(static_cast<int32_t>(value));
    in.Advance(i);
    return true;
}

// An optional sign, then a decimal number with optional fraction and exponent, or "inf" /
// "nan" as printed for such values. Read without the locale.
bool ReadFloat(ValueTextReader& in, ValueNode& node) {
    in.SkipWhite();
    const size_t start = in.Position();
    std::string_view rest = in.Text().substr(start);
    size_t i = 0;
    const bool negative = TakeSign(rest, i);
    if (i >= rest.size() || rest[i] == '+' || rest[i] == '-')
        return Fail(in, start);
    float value = 0.0f;
    const char* first = rest.data() + i;
    auto result = std::from_chars(first, rest.data() + rest.size(), value);
    if (result.ec != std::errc())
        return Fail(in, start);
    node.SetFloat(negative ? -value : value);
    in.Advance(i + static_cast<size_t>(result.ptr - first));
    return true;
}

bool ReadString(ValueTextReader& in, ValueNode& node) {
    in.SkipWhite();
    if (in.AtEnd() || in.Peek() != '"')
        return Fail(in, in.Position());
    in.Advance();
    const size_t start = in.Position();
    while (!in.AtEnd() && in.Peek() != '\n' && in.Peek() != '\t' && in.Peek() != '"')
        in.Advance();
    // An empty text is a value like any other (an animal without a "Mesh" has one); only
    // the closing quote is required.
    if (in.AtEnd() || in.Peek() != '"')
        return Fail(in, in.Position());
    node.stringValue = std::string(in.Text().substr(start, in.Position() - start));
    in.Advance();
    return true;
}

bool OpenGroup(ValueTextReader& in) {
    in.SkipWhite();
    if (in.AtEnd())
        return Fail(in, in.Position());
    if (in.Peek() == '{')
        in.Advance();
    return true;
}

// One node without its members: keyword, name, "=" and the value (for a group, its "{").
bool ParseHead(ValueTextReader& in, ValueNode& node, std::optional<ValueTextWord> keyword) {
    if (!keyword) {
        in.SkipWhite();
        const size_t start = in.Position();
        std::optional<std::string_view> word = in.ReadWord();
        if (!word)
            return Fail(in, start);
        keyword = ValueTextWord{*word, start};
    }
    std::optional<int32_t> type = TypeOfKeyword(keyword->text);
    if (!type)
        return Fail(in, keyword->start);
    node.type = *type;
    node.entryIndex = -1;
    if (!ReadName(in, node))
        return false;
    switch (static_cast<ValueType>(node.type)) {
        case ValueType::Bool:
            return ReadBool(in, node);
        case ValueType::Int:
            return ReadInt(in, node);
        case ValueType::Float:
            return ReadFloat(in, node);
        case ValueType::String:
            return ReadString(in, node);
        case ValueType::Group:
            return OpenGroup(in);
    }
    return false;
}

}  // namespace

void ValueTextReader::SkipWhite() {
    while (!AtEnd() && IsWhite(Peek()))
        ++position_;
}

std::optional<std::string_view> ValueTextReader::ReadWord() {
    SkipWhite();
    const size_t start = position_;
    while (!AtEnd() && !IsWhite(Peek()))
        ++position_;
    if (position_ == start)
        return std::nullopt;
    return text_.substr(start, position_ - start);
}

bool ParseNode(ValueTextReader& in, ValueNode& node, std::optional<ValueTextWord> firstWord) {
    if (!ParseHead(in, node, firstWord))
        return false;
    if (node.type != ValueType::Group)
        return true;

    // The groups still open, innermost last. A member joins its group as soon as its head
    // is read; on a failure the caller discards the whole node anyway.
    std::vector<ValueNode*> open{&node};
    while (!open.empty()) {
        in.SkipWhite();
        const size_t start = in.Position();
        std::optional<std::string_view> word = in.ReadWord();
        if (!word)
            return true;  // the end of the text closes every open group
        if (word->front() == '}') {
            open.pop_back();
            continue;
        }
        auto member = std::make_unique<ValueNode>();
        if (!ParseHead(in, *member, ValueTextWord{*word, start}))
            return false;
        ValueNode* added = member.get();
        open.back()->members.push_back(std::move(member));
        if (added->type == ValueType::Group)
            open.push_back(added);
    }
    return true;
}
