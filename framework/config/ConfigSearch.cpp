/*
 * Builds the ordered list of places where pg.conf may live and picks the first one that exists.
 * forThisProcess fills a ConfigSearch from the environment, the current directory and
 * /proc/self/exe. candidates turns it into paths, and findConfig probes them with stat. A
 * command-line file is the only candidate and is accepted whenever it exists, so a directory given
 * there reaches loadConfigFile, which reports IsDirectory.
 */
#include "framework/config/ConfigSearch.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace application {

std::string executableDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so one byte of the buffer is left spare and the returned
    // length marks the end. A failure, or an empty result, gives "".
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string full(path, static_cast<size_t>(length));
    const auto slash = full.rfind('/');
    // "/usr/bin/pg" gives "/usr/bin". An executable at the root, "/pg", finds its slash at 0, and
    // the root "/" is kept instead of an empty string.
    return slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
}

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool existsAsFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// `path` as seen from the current directory, without "." components.
std::string absolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    for (const auto& part : absolute) {
        if (part == "..")
            return absolute.string();  // ".." after a symbolic link is not the lexical parent
    }
    return absolute.lexically_normal().string();
}

}  // namespace

ConfigSearch ConfigSearch::forThisProcess(const std::string& commandLineFile)
{
    ConfigSearch search;
    search.commandLineFile = absolutePath(commandLineFile);
    search.xdgConfigHome = environment("XDG_CONFIG_HOME");
    search.home = absolutePath(environment("HOME"));
    search.executableDirectory = application::executableDirectory();
    return search;
}

std::string ConfigSearch::userFolder() const
{
    // A relative XDG_CONFIG_HOME is ignored, so the folder under HOME is used as if the variable
    // were unset.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        return xdgConfigHome + "/postgauge";
    return home.empty() ? std::string() : home + "/.config/postgauge";
}

std::vector<std::string> ConfigSearch::candidates() const
{
    if (!commandLineFile.empty())
        return {commandLineFile};
    std::vector<std::string> files;
    if (const std::string folder = userFolder(); !folder.empty())
        files.push_back(folder + "/pg.conf");
    files.push_back(systemFile);
    if (!executableDirectory.empty())
        files.push_back(executableDirectory + "/pg.conf");
    return files;
}

ConfigLookup findConfig(const ConfigSearch& search)
{
    ConfigLookup lookup;
    lookup.candidates = search.candidates();
    lookup.fromCommandLine = !search.commandLineFile.empty();
    for (const auto& file : lookup.candidates) {
        // Only a path named with --config may be a directory here. For the search places, a
        // directory is skipped and the next candidate is tried.
        if (lookup.fromCommandLine ? exists(file) : existsAsFile(file)) {
            lookup.file = file;
            break;
        }
    }
    return lookup;
}

}  // namespace application
