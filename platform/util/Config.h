#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

// The process-wide reader of the INI configuration file "pg.conf".
//
// Format: "[SECTION]" lines and "key=value" lines; blanks around names and values are
// trimmed; a line whose first non-blank character is ';' or '#' is a comment (elsewhere
// both characters are part of the value); lines have no length limit. Section and key
// names are matched without regard to case; when a key repeats in a section the first
// value counts. The file is UTF-8 (a leading BOM is skipped); a file that is not valid
// UTF-8 is read as GBK and converted. Every read names the default returned when the
// entry is absent or unparsable. Reads are safe from any thread; init may be repeated.
class Config {
public:
    static Config* instance();

    // Loads `path`, replacing what was loaded before. 0 on success; -1 when the file
    // cannot be read, in which case every read returns its default.
    int init(const char* path);

    // Replaces the contents with the given text, as if read from a file (for tools and tests).
    // `path` names where the text came from (path() returns it).
    void load(const std::string& text, const std::string& path = std::string());

    std::string getStrValue(const std::string& section, const std::string& key,
                            const std::string& defaultValue) const;
    // The value when the key is present (whatever it holds), else nullopt.
    std::optional<std::string> findStrValue(const std::string& section, const std::string& key) const;
    // A decimal integer with an optional sign; anything else, or out of range, gives the default.
    int getIntValue(const std::string& section, const std::string& key, int defaultValue) const;
    // 1/0, true/false, yes/no, on/off in any case; anything else gives the default.
    bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const;

    // Whether a "[section]" line (matched without regard to case) was read.
    bool hasSection(const std::string& section) const;

    // The file the contents were read from (by init or load), or "".
    std::string path() const;

private:
    using Section = std::map<std::string, std::string>;

    bool find(const std::string& section, const std::string& key, std::string& value) const;

    mutable std::shared_mutex lock_;
    std::map<std::string, Section> sections_;
    std::string path_;
};
