// A text of the value tree, kept once for the whole program.
//
// A level's groups repeat the same few names ("Class", "Visible", "Shadow") and string
// values ("CInstance") tens of thousands of times over, so each distinct text lives once in
// a program-wide pool and a node holds a pointer to it: 8 bytes in place of a std::string
// (32) per text. Texts stay in the pool until the program ends; an edit that writes a new
// text adds it. The pool is used from the thread that owns the level.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class PooledText {
public:
    PooledText() : text_(&Empty()) {}
    PooledText(std::string_view text) : text_(&Intern(text)) {}  // NOLINT: implicit on purpose
    PooledText(const std::string& text) : PooledText(std::string_view(text)) {}  // NOLINT
    PooledText(const char* text) : PooledText(std::string_view(text)) {}         // NOLINT

    PooledText& operator=(std::string_view text) {
        text_ = &Intern(text);
        return *this;
    }
    PooledText& operator=(const std::string& text) { return *this = std::string_view(text); }
    PooledText& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }  // NOLINT: reads as a string
    operator std::string_view() const { return *text_; }    // NOLINT
    const char* c_str() const { return text_->c_str(); }
    const char* data() const { return text_->data(); }
    size_t size() const { return text_->size(); }
    bool empty() const { return text_->empty(); }

    friend bool operator==(const PooledText& a, const PooledText& b) { return a.text_ == b.text_; }
    friend bool operator==(const PooledText& a, std::string_view b) { return *a.text_ == b; }
    friend bool operator==(const PooledText& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const PooledText& a, const char* b) { return *a.text_ == b; }
    friend auto operator<=>(const PooledText& a, const PooledText& b) {
        return a.str() <=> b.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const PooledText& text) {
        return out << text.str();
    }

private:
    static const std::string& Empty();
    static const std::string& Intern(std::string_view text);

    const std::string* text_;
};

inline std::string operator+(const PooledText& a, std::string_view b) {
    std::string out = a.str();
    out += b;
    return out;
}

inline std::string operator+(std::string_view a, const PooledText& b) {
    std::string out(a);
    out += b.str();
    return out;
}
