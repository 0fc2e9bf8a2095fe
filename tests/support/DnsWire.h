#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Hand-made DNS wire pieces for replies a test sends: names, the question "x.test MX IN"
// and MX records owned by a pointer to it.
namespace dnswire {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The wire form of a dotted name.
inline Bytes name(const std::string& dotted)
{
    Bytes out;
    std::istringstream labels(dotted);
    for (std::string label; std::getline(labels, label, '.');) {
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
    return out;
}

// The question of a reply to "x.test MX IN", which starts at offset 12.
inline Bytes question() { return name("x.test") + Bytes{0, 15, 0, 1}; }

// An MX record owned by a pointer to the question name (offset 12).
inline Bytes mxRecord(std::uint16_t preference, const Bytes& exchange)
{
    const auto length = static_cast<std::uint16_t>(exchange.size() + 2);
    return Bytes{0xC0, 12, 0, 15, 0, 1, 0, 0, 1, 0, static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(preference >> 8),
                 static_cast<std::uint8_t>(preference & 0xFF)} +
           exchange;
}

}  // namespace dnswire
