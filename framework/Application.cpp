#include "framework/Application.h"

#include "framework/CheckerTaskThread.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"

#include <ace/Init_ACE.h>

#include <unistd.h>

namespace application {

namespace {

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
