#include "platform/ui/DuiString.h"

namespace {

int lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int compareNoCase(const char* a, const char* b)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    for (;; ++a, ++b) {
        const int left = lowerAscii(static_cast<unsigned char>(*a));
        const int right = lowerAscii(static_cast<unsigned char>(*b));
        if (left != right || left == 0)
            return left - right;
    }
}

}  // namespace

int CDuiString::CompareNoCase(const char* other) const
{
    return compareNoCase(text_.c_str(), other);
}

bool equalsNoCase(const char* a, const char* b)
{
    return compareNoCase(a, b) == 0;
}
