/*
 * Splits tag=value text at semicolons into Tag entries, keeping every piece in order and marking
 * each as well formed or not; find and firstMalformed search the list front to back.
 */
#include "checks/dns/TagList.h"

#include "checks/dns/DnsRecordText.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace {

bool isNameChar(char c) { return asciiIsAlnum(c) || c == '_'; }
// Blanks count as value characters so a folded key stays well formed.
bool isValueChar(char c) { return (c >= 0x21 && c <= 0x7E && c != ';') || StringParser::isBlank(c); }

Tag readTag(const std::string& piece)
{
    Tag tag;
    tag.text = StringParser::trim(piece);
    const size_t equals = tag.text.find('=');
    // A piece without "=" keeps its whole text as its name and stays malformed.
    if (equals == std::string::npos) {
        tag.name = tag.text;
        return tag;
    }
    tag.name = StringParser::trim(tag.text.substr(0, equals));
    tag.value = StringParser::trim(tag.text.substr(equals + 1));
    tag.wellFormed = !tag.name.empty() && asciiIsAlpha(tag.name[0]) &&
                     std::all_of(tag.name.begin(), tag.name.end(), isNameChar) &&
                     std::all_of(tag.value.begin(), tag.value.end(), isValueChar);
    return tag;
}

}  // namespace

const Tag* TagList::find(const std::string& name, bool anyCase) const
{
    for (const Tag& tag : tags)
        if (anyCase ? asciiEqualsIgnoringCase(tag.name, name) : tag.name == name)
            return &tag;
    return nullptr;
}

const Tag* TagList::firstMalformed() const
{
    for (const Tag& tag : tags)
        if (!tag.wellFormed)
            return &tag;
    return nullptr;
}

TagList parseTagList(const std::string& text)
{
    TagList list;
    size_t start = 0;
    // The <= reads the text after the last ';' too: for "a=1;b=2" the pieces are "a=1" and "b=2",
    // and start ends at 8.
    while (start <= text.size()) {
        const size_t semicolon = std::min(text.find(';', start), text.size());
        const std::string piece = text.substr(start, semicolon - start);
        start = semicolon + 1;
        if (StringParser::trim(piece).empty())
            continue;  // a final ";" (or a doubled one, which receivers accept as well)
        Tag tag = readTag(piece);
        // Only the later tag is marked, so find still returns the first one.
        if (tag.wellFormed && list.find(tag.name) != nullptr)
            tag.wellFormed = false;  // a tag named twice makes the list invalid
        list.tags.push_back(std::move(tag));
    }
    return list;
}

TagList parseConfiguredTags(const std::string& answer)
{
    return parseTagList(withoutTextPrefix(StringParser::trim(answer)));
}
