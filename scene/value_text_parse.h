// Reading the text form of script values (value_text_print.h) back into nodes.
//
// The rules are loose enough for hand edits: keywords and the words true and false may be in
// any case, white space between the parts of a node is free, a group's "{" may be left out,
// and a group ends at a word beginning with "}" or at the end of the text. They are strict
// about what would change a value unseen: a name is a run of characters other than space,
// tab, line feed and "="; a string needs its two double quotes, between which it may hold
// any characters but tab, line feed and double quote (or none: "" is the empty text); an
// int must fit 32 bits and a float must fit a float.
//
// Nesting of any depth is read without deep recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

struct ValueNode;

// A cursor over the text being parsed. After a failed ParseNode, Position() is where parsing
// stopped: the start of the word or character that broke a rule, or the end of the text.
class ValueTextReader {
public:
    explicit ValueTextReader(std::string_view text) : text_(text) {}

    std::string_view Text() const { return text_; }
    size_t Position() const { return position_; }
    void SetPosition(size_t position) {
        position_ = position < text_.size() ? position : text_.size();
    }
    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek() const { return text_[position_]; }
    void Advance(size_t n = 1) { SetPosition(position_ + n); }

    // Skips white space (space, tab, line feed, vertical tab, form feed, carriage return).
    void SkipWhite();
    // Skips white space, then takes the run of non-white characters; nullopt at the end.
    std::optional<std::string_view> ReadWord();

private:
    std::string_view text_;
    size_t position_ = 0;
};

// A word already read by the caller and where it began in the text.
struct ValueTextWord {
    std::string_view text;
    size_t start = 0;
};

// Reads one node into `node`, which should be empty (a new ValueNode); `firstWord`, when
// given, is the node's keyword, already read. On success the node holds the parsed type,
// name, value and members, with entryIndex -1 everywhere. On failure the node's contents
// are unspecified (the caller discards it) and `in.Position()` tells where it stopped.
bool ParseNode(ValueTextReader& in, ValueNode& node,
               std::optional<ValueTextWord> firstWord = std::nullopt);
