// Where the programs look for pg.conf: the order of the places and the first one that exists.
#include "framework/config/ConfigFile.h"
#include "framework/config/ConfigSearch.h"
#include "platform/util/Config.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using application::ConfigSearch;
using Files = std::vector<std::string>;

ConfigSearch search(const std::string& commandLine, const std::string& xdg, const std::string& home)
{
    ConfigSearch s;
    s.commandLineFile = commandLine;
    s.xdgConfigHome = xdg;
    s.home = home;
    s.systemFile = "/sys.conf";
    s.executableDirectory = "/opt/pg/bin";
    return s;
}

TEST(ConfigLookup, PlacesAreLookedAtInOrder)
{
    const struct {
        ConfigSearch search;
        Files expected;
    } cases[] = {
        {search("my.conf", "/x", "/h"), {"my.conf"}},
        {search("", "/x", "/h"), {"/x/postgauge/pg.conf", "/sys.conf", "/opt/pg/bin/pg.conf"}},
        {search("", "", "/h"), {"/h/.config/postgauge/pg.conf", "/sys.conf", "/opt/pg/bin/pg.conf"}},
        {search("", "relative", "/h"), {"/h/.config/postgauge/pg.conf", "/sys.conf", "/opt/pg/bin/pg.conf"}},
        {search("", "", ""), {"/sys.conf", "/opt/pg/bin/pg.conf"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.search.candidates(), c.expected) << c.search.xdgConfigHome << " " << c.search.home;
}

TEST(ConfigLookup, TheFirstPlaceThatHoldsAFileWins)
{
    TempDir dir;
    ConfigSearch s;
    s.xdgConfigHome = dir.path() + "/xdg";
    s.systemFile = dir.path() + "/etc/pg.conf";
    s.executableDirectory = dir.path() + "/bin";
    const std::string user = s.xdgConfigHome + "/postgauge/pg.conf";
    const std::string beside = s.executableDirectory + "/pg.conf";
    for (const auto& folder : {s.xdgConfigHome + "/postgauge", dir.path() + "/etc", s.executableDirectory})
        std::filesystem::create_directories(folder);

    EXPECT_EQ(findConfig(s).file, "");
    EXPECT_EQ(findConfig(s).candidates, (Files{user, s.systemFile, beside}));
    dir.write("bin/pg.conf", "");
    EXPECT_EQ(findConfig(s).file, beside);
    std::filesystem::create_directory(s.systemFile);  // a directory is not a configuration file
    EXPECT_EQ(findConfig(s).file, beside);
    std::filesystem::remove(s.systemFile);
    dir.write("etc/pg.conf", "");
    EXPECT_EQ(findConfig(s).file, s.systemFile);
    dir.write("xdg/postgauge/pg.conf", "");
    EXPECT_EQ(findConfig(s).file, user);

    s.commandLineFile = dir.path() + "/missing.conf";
    EXPECT_EQ(findConfig(s).file, "");
    EXPECT_EQ(findConfig(s).candidates, Files{s.commandLineFile});
    s.commandLineFile = dir.path() + "/etc";  // named on the command line: found, then refused as a directory
    EXPECT_EQ(findConfig(s).file, s.commandLineFile);
}

// What the read accepts: a file of at most 1 MiB that has one of the program's sections.
TEST(ConfigFile, OnlyAConfigurationOfAtMostOneMebibyteIsLoaded)
{
    using application::ConfigProblem;
    using application::kConfigFileMaxBytes;
    TempDir dir;
    const std::string filler = "[mailcheck]\nsubject=x\n";
    ::mkfifo((dir.path() + "/fifo").c_str(), 0600);  // no writer: the open must not wait for one
    const struct {
        std::string file;
        ConfigProblem problem;
    } cases[] = {
        {dir.write("exact.conf", filler + std::string(kConfigFileMaxBytes - filler.size(), '#')), ConfigProblem::None},
        {dir.write("over.conf", filler + std::string(kConfigFileMaxBytes - filler.size() + 1, '#')), ConfigProblem::TooLarge},
        {dir.write("other.conf", "[Other]\nsubject=x\n"), ConfigProblem::NotAConfiguration},
        {dir.path() + "/fifo", ConfigProblem::NotAConfiguration},
        {dir.path(), ConfigProblem::IsDirectory},
        {dir.path() + "/missing.conf", ConfigProblem::Unreadable},
    };
    for (const auto& c : cases) {
        Config config;
        EXPECT_EQ(application::loadConfigFile(c.file, config), c.problem) << c.file;
        // Only an accepted file leaves its values; a refused one leaves every read at its default.
        EXPECT_EQ(config.getStrValue("MAILCHECK", "subject", "default"), c.problem == ConfigProblem::None ? "x" : "default")
            << c.file;
    }
}

}  // namespace
