#pragma once

#include <string>
#include <string_view>

// Feeds `input` as a server might send it: in chunks split at 0xFF bytes. After each chunk
// is appended, `arrived(received)` runs; when it returns true the next reply starts empty.
template <typename Arrived>
void feedInChunks(std::string_view input, Arrived arrived)
{
    std::string received;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\xff', start);
        if (end == std::string_view::npos)
            end = input.size();
        received.append(input.substr(start, end - start));
        if (arrived(received))
            received.clear();
        start = end + 1;
    }
}
