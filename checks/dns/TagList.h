#pragma once

#include <string>
#include <vector>

// A tag=value list as DKIM key records (RFC 6376 3.2) and DMARC records (RFC 7489 6.4)
// write it: tags separated by ";", blanks around names, "=" and values allowed, a final
// ";" allowed. Every tag is kept in order; a malformed one is marked, not dropped.
struct Tag {
    std::string text;   // as written, without the blanks around it
    std::string name;
    std::string value;  // blanks inside a value (a folded key) are kept
    bool wellFormed = false;  // name = letter *(letter / digit / "_"), value of visible ASCII
                              // other than ";" and blanks between them, not named twice
};

struct TagList {
    std::vector<Tag> tags;

    // The first tag named `name` (exactly, or without regard to ASCII case); nullptr when none.
    const Tag* find(const std::string& name, bool anyCase = false) const;
    // The first malformed tag; nullptr when all are well formed.
    const Tag* firstMalformed() const;
};

TagList parseTagList(const std::string& text);

// A tag list as configured: an optional leading "TEXT " (the form of a TXT answer line)
// taken off.
TagList parseConfiguredTags(const std::string& answer);
