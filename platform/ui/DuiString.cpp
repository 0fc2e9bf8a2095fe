/*
 * Case-insensitive comparison: both texts are lowered with asciiLower, null read as empty, then
 * compared as std::string.
 */
#include "platform/ui/DuiString.h"

#include "platform/util/AsciiCase.h"

namespace {

int compareNoCase(const char* a, const char* b)
{
    return asciiLower(a != nullptr ? a : "").compare(asciiLower(b != nullptr ? b : ""));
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
