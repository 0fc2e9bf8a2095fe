#include "framework/config/ConfigSearch.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace application {

namespace {

// Directory of the running executable (from /proc/self/exe), without a trailing slash;
// "" when it cannot be determined.
std::string runningExecutableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string full(path, static_cast<size_t>(length));
    const auto slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool existsAsFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

}  // namespace

ConfigSearch ConfigSearch::forThisProcess(const std::string& commandLineFile)
{
    ConfigSearch search;
    search.commandLineFile = commandLineFile;
    search.xdgConfigHome = environment("XDG_CONFIG_HOME");
    search.home = environment("HOME");
    search.executableDirectory = runningExecutableDirectory();
    return search;
}

std::vector<std::string> ConfigSearch::candidates() const
{
    if (!commandLineFile.empty())
        return {commandLineFile};
    std::vector<std::string> files;
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        files.push_back(xdgConfigHome + "/postgauge/pg.conf");
    else if (!home.empty())
        files.push_back(home + "/.config/postgauge/pg.conf");
    files.push_back(systemFile);
    if (!executableDirectory.empty())
        files.push_back(executableDirectory + "/pg.conf");
    return files;
}

ConfigLookup findConfig(const ConfigSearch& search)
{
    ConfigLookup lookup;
    lookup.candidates = search.candidates();
    for (const auto& file : lookup.candidates) {
        if (existsAsFile(file)) {
            lookup.file = file;
            break;
        }
    }
    return lookup;
}

}  // namespace application
