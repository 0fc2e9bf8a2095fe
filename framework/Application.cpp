#include "framework/Application.h"

#include "framework/CheckerTaskThread.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"

#include <ace/Init_ACE.h>

#include <climits>
#include <unistd.h>

namespace application {

namespace {

// Directory of the running executable (from /proc/self/exe), without a trailing slash;
// "" when it cannot be determined.
std::string executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string full(path, static_cast<size_t>(length));
    const auto slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string configure(const std::string& configPath)
{
    Config* config = Config::instance();
    if (!configPath.empty()) {
        config->init(configPath.c_str());
    } else {
        const std::string directory = executableDirectory();
        if (!directory.empty()) {
            config->init((directory + "/pg.conf").c_str());
            if (::chdir(directory.c_str()) != 0)
                PG_LOG(LM_ERROR, "Application, [chdir %s failed, errno = %d]", directory.c_str(),
                       pglog::lastErrorNumber());
        } else {
            config->init("pg.conf");
        }
    }
    const std::string level = config->getStrValue("COMMON", "logLevel", "");
    if (!level.empty() && !IM_LogManager::setLevelFromText(level))
        PG_LOG(LM_ERROR, "Application, [unknown logLevel %s ignored]", level.c_str());
    return config->getStrValue("COMMON", "appName", "Postgauge");
}

void startWorker()
{
    ACE::init();
    CheckerTaskThread::instance()->start();
}

std::string start(const std::string& configPath)
{
    const std::string title = configure(configPath);
    startWorker();
    return title;
}

void stop()
{
    CheckerTaskThread::instance()->stop();
}

}  // namespace application
