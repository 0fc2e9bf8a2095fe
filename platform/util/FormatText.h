#pragma once

#include <initializer_list>
#include <string>

// `format` with each "%s" replaced by the next of `values`, in turn (a "%s" without a value
// stays). For message texts whose translation may move the values around the words.
inline std::string formatText(const std::string& format, std::initializer_list<std::string> values)
{
    std::string text = format;
    std::string::size_type at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}
