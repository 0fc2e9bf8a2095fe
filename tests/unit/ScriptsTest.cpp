// The project's own commands: the set-up's check of its package list against the Debian
// build dependencies, and the test command's summary after a failed phase (a dry run).
#include "tests/support/ProcessOutput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

// Runs `command` in the source folder, its standard error with its output.
CommandRun runInSource(const std::string& command)
{
    // The source folder comes from POSTGAUGE_SOURCE_DIR, which the test run must set.
    const std::string source = std::getenv("POSTGAUGE_SOURCE_DIR");
    // The path is single-quoted for the shell, and 2>&1 lets error messages be searched in the
    // output.
    return runCommand("cd '" + source + "' && " + command + " 2>&1");
}

TEST(Setup, ABuildDependencyMissingFromThePackageListFails)
{
    TempDir dir;
    // Without a file argument the check reads the repository's own control file, which must pass.
    const CommandRun covered = runInSource("scripts/setup --check-build-depends");
    EXPECT_EQ(covered.exitCode, 0) << covered.output;

    const std::string control = readFile(std::string(std::getenv("POSTGAUGE_SOURCE_DIR")) + "/debian/control");
    // Inserts an unknown package as the first build dependency, indenting the rest as a
    // continuation line; the ASSERT_NE below confirms the pattern matched.
    const std::string withExtra =
        std::regex_replace(control, std::regex("Build-Depends: "), "Build-Depends: pg-not-in-the-list,\n               ");
    ASSERT_NE(withExtra, control);
    const CommandRun missing = runInSource("scripts/setup --check-build-depends " + dir.write("control", withExtra));
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("Unmet build dependencies: pg-not-in-the-list"), std::string::npos) << missing.output;
    EXPECT_NE(missing.output.find("add them to the list"), std::string::npos) << missing.output;
}

TEST(TestCommand, AFailedPhaseStopsTheRunAndIsShownAgainInTheSummary)
{
    TempDir logs;
    // A dry run with the "tests" phase forced to fail; its logs go to a temporary folder.
    const CommandRun run = runInSource("PG_TEST_DRY_RUN=1 PG_TEST_FAIL_PHASE=tests PG_TEST_LOG_DIR='" + logs.path() +
                                      "' scripts/test");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The +1 skips the leading newline, so the table starts at "Phases:".
    const std::string table = run.output.substr(run.output.find("\nPhases:\n") + 1);
    // A row is two spaces, the phase name, spaces, its status and an optional duration in seconds.
    const std::regex row(R"(  (.+?) +(passed|FAILED|skipped)(?: +\d+s)?\n)");
    std::string results;
    for (auto match = std::sregex_iterator(table.begin(), table.end(), row); match != std::sregex_iterator(); ++match)
        results += (*match)[1].str() + "=" + (*match)[2].str() + ";";
    EXPECT_EQ(results,
              "setup=passed;build=passed;tests=FAILED;build (Release)=skipped;package (build and lint)=skipped;"
              "package (install and run)=skipped;build (address+undefined sanitizers)=skipped;"
              "tests (address+undefined sanitizers)=skipped;build (thread sanitizer, threaded tests)=skipped;"
              "tests (thread sanitizer)=skipped;fuzz (libFuzzer, bounded)=skipped;")
        << run.output;
    // The failed phase's last 20 lines follow the table, and nothing of a skipped phase ran.
    EXPECT_NE(table.find("  | simulated output line 11\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  | simulated output line 30\n"), std::string::npos) << table;
    EXPECT_EQ(table.find("line 10\n"), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with("scripts/test: FAILED in \"tests\"\n")) << table;
    // No dry-run line of the Release build appears, so nothing ran after the failure.
    EXPECT_EQ(run.output.find("dry run: build build-release"), std::string::npos) << run.output;
}

}  // namespace
