/*
 * Parses INI text into a map of lower-cased section names, each holding a map of lower-cased keys
 * to trimmed values, and serves typed reads from it. init reads the file's bytes and hands them to
 * load; load converts them with toUtf8, parses into a local map and only then swaps it in under
 * the exclusive lock. Every read goes through find under a shared lock, so a reader sees either
 * the old contents or the new ones, never a half-parsed file. The typed getters parse the found
 * string and return the caller's default on any mismatch.
 */
#include "Config.h"

#include "TextEncoding.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/StringParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace {

// A leading BOM is cut off and the rest is returned unchecked. Otherwise valid UTF-8, including
// plain ASCII, is returned before any GBK conversion is tried.
std::string toUtf8(std::string text)
{
    static const std::string bom = "\xEF\xBB\xBF";
    if (text.compare(0, bom.size(), bom) == 0)
        return text.substr(bom.size());
    if (textenc::isValidUtf8(text))
        return text;
    if (auto converted = textenc::gbkToUtf8(text))
        return *converted;
    return text;  // neither UTF-8 nor GBK: keep the bytes as they are
}

}  // namespace

Config* Config::instance()
{
    static Config config;
    return &config;
}

int Config::init(const char* path)
{
    // A null path becomes "", which cannot be opened, so init returns -1 and empties the contents.
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        // Loading empty text replaces earlier contents and clears path_, so every read then gives
        // its default.
        load(std::string());
        return -1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a hard read error counts here; reaching the end of the file is the normal way out of
    // the read.
    if (in.bad()) {
        load(std::string());
        return -1;
    }
    load(text, path);
    return 0;
}

void Config::load(const std::string& raw, const std::string& path)
{
    // Filled without the lock, so the lock is held only for the swap at the end.
    std::map<std::string, Section> sections;
    std::istringstream lines(toUtf8(raw));
    std::string line;
    Section* current = nullptr;
    while (std::getline(lines, line)) {
        std::string content = StringParser::trim(line);
        if (content.empty() || content[0] == ';' || content[0] == '#')
            continue;
        if (content[0] == '[') {
            auto close = content.find(']');
            // A '[' line without ']' sets current to null, so the keys under it are dropped until
            // the next valid header. "[ Net ] x" opens section "net": anything after ']' is
            // ignored.
            current = close == std::string::npos
                          ? nullptr
                          : &sections[asciiLower(StringParser::trim(content.substr(1, close - 1)))];
            continue;
        }
        auto equals = content.find('=');
        // Key lines before the first header, and lines without '=', are skipped.
        if (current == nullptr || equals == std::string::npos)
            continue;
        std::string key = asciiLower(StringParser::trim(content.substr(0, equals)));
        // emplace leaves an existing key alone, so the first value wins. "=x" has an empty key and
        // is dropped, while "k=" stores an empty value.
        if (!key.empty())
            current->emplace(key, StringParser::trim(content.substr(equals + 1)));
    }
    std::unique_lock guard(lock_);
    sections_ = std::move(sections);
    path_ = path;
}

bool Config::hasSection(const std::string& section) const
{
    std::shared_lock guard(lock_);
    // A header with no keys under it still counts, because operator[] created its entry.
    return sections_.count(asciiLower(section)) != 0;
}

bool Config::find(const std::string& section, const std::string& key, std::string& value) const
{
    std::shared_lock guard(lock_);
    auto s = sections_.find(asciiLower(section));
    if (s == sections_.end())
        return false;
    auto k = s->second.find(asciiLower(key));
    if (k == s->second.end())
        return false;
    value = k->second;
    return true;
}

std::string Config::getStrValue(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    std::string value;
    return find(section, key, value) ? value : defaultValue;
}

std::optional<std::string> Config::findStrValue(const std::string& section, const std::string& key) const
{
    std::string value;
    if (!find(section, key, value))
        return std::nullopt;
    return value;
}

int Config::getIntValue(const std::string& section, const std::string& key, int defaultValue) const
{
    std::string value;
    if (!find(section, key, value) || value.empty())
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    // strtol would skip leading blanks itself, hence the separate check. "+7" gives 7, while
    // "12abc" and "0x10" stop before the end and give the default. A value past the int range
    // gives the default through ERANGE or the range test.
    if (errno != 0 || end == value.c_str() || *end != '\0' || StringParser::isBlank(value[0])
        || parsed < INT_MIN || parsed > INT_MAX)
        return defaultValue;
    return static_cast<int>(parsed);
}

bool Config::getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const
{
    std::string value;
    if (!find(section, key, value))
        return defaultValue;
    // Lower-cased first, so "Yes" and "ON" count as true.
    value = asciiLower(value);
    if (value == "1" || value == "true" || value == "yes" || value == "on")
        return true;
    if (value == "0" || value == "false" || value == "no" || value == "off")
        return false;
    return defaultValue;
}

std::string Config::path() const
{
    std::shared_lock guard(lock_);
    return path_;
}
