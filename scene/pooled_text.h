// A text of the value tree, kept once for all the nodes that hold it.
//
// A level's groups repeat the same few names ("Class", "Visible", "Shadow") and string
// values ("CInstance") tens of thousands of times over, so each distinct text lives once in
// a program-wide pool and a node holds a pointer to it: 8 bytes in place of a std::string
// (32) per text. The pool counts the holders of each text and lets it go with the last one,
// so texts of closed levels and of edits taken back do not pile up. The pool is used from
// the thread that owns the level.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class PooledText {
public:
    PooledText() = default;
    PooledText(std::string_view text) : entry_(Acquire(text)) {}  // NOLINT: implicit on purpose
    PooledText(const std::string& text) : PooledText(std::string_view(text)) {}  // NOLINT
    PooledText(const char* text) : PooledText(std::string_view(text)) {}         // NOLINT
    PooledText(const PooledText& other) : entry_(other.entry_) { Retain(entry_); }
    PooledText(PooledText&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
    ~PooledText() { Release(entry_); }

    PooledText& operator=(const PooledText& other) {
        Retain(other.entry_);
        Release(entry_);
        entry_ = other.entry_;
        return *this;
    }
    PooledText& operator=(PooledText&& other) noexcept {
        if (this != &other) {
            Release(entry_);
            entry_ = std::exchange(other.entry_, nullptr);
        }
        return *this;
    }
    // `text` may be this text itself: the new one is taken before the old one is let go.
    PooledText& operator=(std::string_view text) {
        const Entry* entry = Acquire(text);
        Release(entry_);
        entry_ = entry;
        return *this;
    }
    PooledText& operator=(const std::string& text) { return *this = std::string_view(text); }
    PooledText& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return entry_ ? entry_->text : EmptyText(); }
    operator const std::string&() const { return str(); }  // NOLINT: reads as a string
    operator std::string_view() const { return str(); }    // NOLINT
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    size_t size() const { return str().size(); }
    bool empty() const { return entry_ == nullptr; }

    // Equal texts share one entry (the empty text none).
    friend bool operator==(const PooledText& a, const PooledText& b) {
        return a.entry_ == b.entry_;
    }
    friend bool operator==(const PooledText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const PooledText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const PooledText& a, const char* b) { return a.str() == b; }
    friend auto operator<=>(const PooledText& a, const PooledText& b) {
        return a.str() <=> b.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const PooledText& text) {
        return out << text.str();
    }

    // The number of distinct texts held now (for tests).
    static size_t PoolSize();

    // One text of the pool and the number of PooledTexts that hold it.
    struct Entry {
        std::string text;
        mutable size_t holders = 0;
    };

private:
    static const std::string& EmptyText();
    static const Entry* Acquire(std::string_view text);
    static void Retain(const Entry* entry) {
        if (entry)
            ++entry->holders;
    }
    static void Release(const Entry* entry);

    const Entry* entry_ = nullptr;  // null for the empty text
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
