/*
 * Process start-up and shut-down. configure locates and loads the configuration, applies its log
 * level, reports any problem as text and reads the window title. startWorker and stop bring the
 * worker thread up and down. When no file is found, configure still calls load with no path, so
 * later lookups fall back to their defaults.
 */
#include "framework/Application.h"

#include "framework/CheckerTaskThread.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "platform/util/FormatText.h"

#include <ace/Init_ACE.h>

#include <unistd.h>

namespace application {

namespace {

// Puts the separator only between items: {"a","b"} with ", " gives "a, b", and an empty list gives
// an empty string. Because the check is on text being empty, a leading empty item suppresses the
// separator after it.
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

// "[COMMON], [NETWORKCHECK], ..."
std::string sectionList()
{
    std::vector<std::string> sections;
    for (const char* section : kConfigSections)
        sections.push_back(std::string("[") + section + "]");
    return joined(sections, ", ");
}

}  // namespace

Startup configure(const std::string& commandLineFile)
{
    const ConfigSearch search = ConfigSearch::forThisProcess(commandLineFile);
    Startup startup;
    startup.lookup = findConfig(search);
    // This runs after findConfig, so the search sees the starting directory. The directory changes
    // only when no command-line file was given, and a failed chdir is only logged.
    if (commandLineFile.empty() && !search.executableDirectory.empty() &&
        ::chdir(search.executableDirectory.c_str()) != 0)
        PG_LOG(LM_ERROR, "Application, [chdir %s failed, errno = %d]", search.executableDirectory.c_str(),
               pglog::lastErrorNumber());

    Config* config = Config::instance();
    if (startup.lookup.file.empty()) {
        startup.problem = ConfigProblem::NotFound;
        config->load(std::string());
    } else {
        startup.problem = loadConfigFile(startup.lookup.file, *config);
    }
    // The stored error stays untranslated; a caller can call problemText again with its own
    // translate.
    if (!startup.configured())
        startup.error = problemText(startup);
    const std::string level = config->getStrValue("COMMON", "logLevel", "");
    // An unknown level is logged and ignored, keeping the current one; an absent key leaves the
    // level unchanged.
    if (!level.empty() && !IM_LogManager::setLevelFromText(level))
        PG_LOG(LM_ERROR, "Application, [unknown logLevel %s ignored]", level.c_str());
    if (startup.configured())
        PG_LOG(LM_INFO, "Application, [configuration read from %s]", startup.lookup.file.c_str());
    else
        PG_LOG(LM_ERROR, "Application, [%s]", startup.error.c_str());
    // Read even when no file was loaded, in which case the title falls back to its default.
    startup.title = config->getStrValue("COMMON", "appName", "Postgauge");
    return startup;
}

std::string problemText(const Startup& startup, Translate translate)
{
    const std::string& file = startup.lookup.file;
    switch (startup.problem) {
    case ConfigProblem::None:
        break;
    case ConfigProblem::NotFound:
        // A command-line file is the only candidate, so front() names it; otherwise every place
        // searched is listed.
        if (startup.lookup.fromCommandLine)
            return formatText(translate("the configuration file %s does not exist"), {startup.lookup.candidates.front()});
        return formatText(translate("no configuration file found; looked for %s"), {joined(startup.lookup.candidates, ", ")});
    case ConfigProblem::IsDirectory:
        return formatText(translate("the configuration file %s is a directory, not a file"), {file});
    case ConfigProblem::Unreadable:
        return formatText(translate("the configuration file %s cannot be read"), {file});
    case ConfigProblem::TooLarge:
        return formatText(translate("the configuration file %s is larger than 1 MiB"), {file});
    case ConfigProblem::NotAConfiguration:
        return formatText(translate("the configuration file %s is not a Postgauge configuration: it has none of the "
                                    "sections %s"),
                          {file, sectionList()});
    }
    // Reached for ConfigProblem::None, which gives an empty text.
    return std::string();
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
