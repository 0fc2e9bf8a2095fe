#pragma once

#include <string>

// The window library's string: UTF-8 bytes, used as a plain string.
class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit as in the library
    CDuiString(const std::string& text) : text_(text) {}                // NOLINT

    const char* GetData() const { return text_.c_str(); }
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    const std::string& str() const { return text_; }

    // 0 when equal ignoring ASCII case, else the sign of the first difference.
    int CompareNoCase(const char* other) const;

    CDuiString& operator+=(const CDuiString& other)
    {
        text_ += other.text_;
        return *this;
    }
    friend CDuiString operator+(CDuiString left, const CDuiString& right) { return left += right; }
    friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.text_ == b.text_; }

private:
    std::string text_;
};

// ASCII case-insensitive equality of two texts (null counts as "").
bool equalsNoCase(const char* a, const char* b);
