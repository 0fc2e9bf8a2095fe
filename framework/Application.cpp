#include "framework/Application.h"

#include "framework/CheckerTaskThread.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"

#include <ace/Init_ACE.h>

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

std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string lookupError(const ConfigSearch& search, const ConfigLookup& lookup)
{
    if (!search.commandLineFile.empty())
        return "the configuration file " + search.commandLineFile + " does not exist";
    return "no configuration file found; looked for " + joined(lookup.candidates, ", ");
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

std::string ConfigSearch::userFolder() const
{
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
    for (const auto& file : lookup.candidates) {
        if (existsAsFile(file)) {
            lookup.file = file;
            break;
        }
    }
    return lookup;
}

Startup configure(const std::string& commandLineFile)
{
    const ConfigSearch search = ConfigSearch::forThisProcess(commandLineFile);
    Startup startup;
    startup.lookup = findConfig(search);
    if (commandLineFile.empty() && !search.executableDirectory.empty() &&
        ::chdir(search.executableDirectory.c_str()) != 0)
        PG_LOG(LM_ERROR, "Application, [chdir %s failed, errno = %d]", search.executableDirectory.c_str(),
               pglog::lastErrorNumber());

    Config* config = Config::instance();
    if (startup.lookup.file.empty()) {
        startup.error = lookupError(search, startup.lookup);
        config->init("");
    } else if (config->init(startup.lookup.file.c_str()) != 0) {
        startup.error = "the configuration file " + startup.lookup.file + " cannot be read";
    }
    const std::string level = config->getStrValue("COMMON", "logLevel", "");
    if (!level.empty() && !IM_LogManager::setLevelFromText(level))
        PG_LOG(LM_ERROR, "Application, [unknown logLevel %s ignored]", level.c_str());
    if (startup.configured())
        PG_LOG(LM_INFO, "Application, [configuration read from %s]", startup.lookup.file.c_str());
    else
        PG_LOG(LM_ERROR, "Application, [%s]", startup.error.c_str());
    startup.title = config->getStrValue("COMMON", "appName", "Postgauge");
    return startup;
}

void startWorker()
{
    ACE::init();
    CheckerTaskThread::instance()->start();
}

void stop()
{
    CheckerTaskThread::instance()->stop();
}

}  // namespace application
