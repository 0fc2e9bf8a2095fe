/*
 * Builds a one-question MX query and extracts the exchange names from the reply. buildQuery writes
 * the fixed header and the name as length-prefixed labels. parseAnswer checks the reply's ID, QR
 * bit and RCODE, skips the question, then steps record by record, decoding names through Reader,
 * whose every read is checked against the message length.
 */
#include "protocols/smtp/MxQuery.h"

namespace mx {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypeMx = 15;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 255;
// Caps the pointer chain, so a pointer that leads back to itself fails instead of looping.
constexpr int kMaxJumps = 16;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    bool u16(std::size_t at, std::uint16_t& value) const
    {
        if (at + 2 > length_)
            return false;
        value = static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
        return true;
    }

    // Reads the name at `at`; `end` is the position after it in the record.
    bool name(std::size_t at, std::string& out, std::size_t& end) const
    {
        out.clear();
        std::size_t cursor = at;
        bool jumped = false;
        int jumps = 0;
        for (;;) {
            if (cursor >= length_)
                return false;
            const std::uint8_t lengthByte = data_[cursor];
            if (lengthByte == 0) {
                if (!jumped)
                    end = cursor + 1;
                return true;
            }
            if ((lengthByte & 0xC0) == 0xC0) {
                if (cursor + 1 >= length_ || ++jumps > kMaxJumps)
                    return false;
                // Only the first pointer fixes end: the record goes on after these two bytes, not
                // after wherever the pointer leads.
                if (!jumped)
                    end = cursor + 2;
                jumped = true;
                // The low 6 bits and the next byte form a 14-bit offset, so C0 0C leads to offset
                // 12, the question name; length bytes with top bits 01 or 10 fall to the label
                // test and fail the 63 limit.
                cursor = static_cast<std::size_t>(lengthByte & 0x3F) << 8 | data_[cursor + 1];
                continue;
            }
            if (lengthByte > kMaxLabel || cursor + 1 + lengthByte > length_)
                return false;
            if (!out.empty())
                out.push_back('.');
            out.append(reinterpret_cast<const char*>(data_ + cursor + 1), lengthByte);
            if (out.size() > kMaxName)
                return false;
            cursor += 1 + lengthByte;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> buildQuery(std::string_view domain)
{
    if (domain.ends_with('.'))
        domain.remove_suffix(1);
    // The encoded name is the text plus a leading length byte and the closing zero: "a.bc" (4
    // characters) becomes 6 bytes, hence size + 2 against 255.
    if (domain.empty() || domain.size() + 2 > kMaxName)
        return std::nullopt;
    // Flags 0x0100 set recursion desired; QDCOUNT is 1, all other counts 0.
    std::vector<std::uint8_t> query = {kQueryId >> 8, kQueryId & 0xFF, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > kMaxLabel)
            return std::nullopt;
        query.push_back(static_cast<std::uint8_t>(label.size()));
        query.insert(query.end(), label.begin(), label.end());
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    query.push_back(0);
    query.insert(query.end(), {0, kTypeMx, 0, 1});
    if (query.size() > kMaxMessage)
        return std::nullopt;
    return query;
}

std::optional<std::vector<std::string>> parseAnswer(const std::uint8_t* data, std::size_t length)
{
    const Reader in(data, length);
    std::uint16_t id = 0, flags = 0, qdCount = 0, anCount = 0, nsCount = 0, arCount = 0;
    if (length <= kHeaderSize || !in.u16(0, id) || !in.u16(2, flags) || !in.u16(4, qdCount) ||
        !in.u16(6, anCount) || !in.u16(8, nsCount) || !in.u16(10, arCount))
        return std::nullopt;
    // The QR bit must mark a response, and RCODE, the low four bits, must be 0.
    if (id != kQueryId || (flags & 0x8000) == 0 || (flags & 0x000F) != 0)
        return std::nullopt;

    std::size_t at = kHeaderSize;
    std::string name;
    if (qdCount != 0) {
        if (!in.name(at, name, at) || at + 4 > length)
            return std::nullopt;
        at += 4;
    }
    std::vector<std::string> exchanges;
    // Summed as unsigned so the three 16-bit counts cannot wrap.
    const unsigned records = static_cast<unsigned>(anCount) + nsCount + arCount;
    for (unsigned i = 0; i < records; ++i) {
        std::uint16_t type = 0, dataLength = 0;
        // The type follows the owner name; class and TTL (6 bytes) are skipped to reach RDLENGTH
        // at +8, and RDATA starts at +10.
        if (!in.name(at, name, at) || !in.u16(at, type) || !in.u16(at + 8, dataLength))
            return std::nullopt;
        const std::size_t rdata = at + 10;
        if (rdata + dataLength > length)
            return std::nullopt;
        if (type == kTypeMx) {
            std::size_t unused = 0;
            // MX RDATA is a 2-byte preference followed by the exchange name, so fewer than 3 bytes
            // cannot hold both.
            if (dataLength < 3 || !in.name(rdata + 2, name, unused))
                return std::nullopt;
            if (!name.empty())
                exchanges.push_back(name);
        }
        at = rdata + dataLength;
    }
    return exchanges;
}

}  // namespace mx
