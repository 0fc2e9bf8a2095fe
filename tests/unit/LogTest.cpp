/*
 * Tests the logging layer by writing lines through PG_LOG, PG_LOG_TEXT and PG_TRACE and reading
 * postgauge.log back from a temporary directory. The LogTest fixture points the process-wide
 * IM_LogManager at a fresh directory before each test and restores the level and roll size
 * afterwards, since every test shares that one instance. Other tests check, without any file, the
 * format checker's verdicts and positions, the parsing of level text, masking of secrets and
 * copying of the log file.
 */
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/log/Trace.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IM_LogManager::instance()->setDirectory(dir.path());
        IM_LogManager::logLevel_ = LM_INFO;
    }
    void TearDown() override
    {
        // 5 MiB is put back because RollsAndKeepsThreeOldFiles lowers the roll size on the shared
        // manager.
        IM_LogManager::instance()->setRollSize(5u * 1024 * 1024);
        IM_LogManager::logLevel_ = LM_INFO;
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        // Only the current file is read; rolled files with suffixes .1 to .3 are left out.
        std::istringstream in(readFile(dir.path() + "/postgauge.log"));
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    TempDir dir;
};

TEST_F(LogTest, LineFormatAndFixedTextWithPercent)
{
    // PG_LOG_TEXT writes the text as given, so the "%" in "100%" is not taken as a conversion.
    PG_LOG_TEXT(LM_INFO, "NetworkCheckTask, [100% sure]");
    PG_LOG(LM_ERROR, "connect failed, host = %s, errno = %d", "mail.example.com", 111);
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    // Each line starts with a date, a time to the millisecond and a bracketed number, followed by
    // the level name and the message.
    const std::regex prefix(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] )");
    EXPECT_TRUE(std::regex_search(all[0], prefix)) << all[0];
    EXPECT_NE(all[0].find("LM_INFO NetworkCheckTask, [100% sure]"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("LM_ERROR connect failed, host = mail.example.com, errno = 111"), std::string::npos)
        << all[1];
}

TEST_F(LogTest, LineBelowThresholdWritesNothingAndSetsNothingUp)
{
    // The work runs on a new thread so that it starts with nothing set up; after a suppressed line
    // and an IM_Trace, writesThrough must still be false for that thread's ACE_Log_Msg.
    IM_LogManager::logLevel_ = LM_ERROR;
    bool setUpAfter = true;
    std::thread([&] {
        PG_LOG_TEXT(LM_INFO, "suppressed");
        IM_Trace trace("Scope::op", __LINE__, __FILE__);
        setUpAfter = IM_LogManager::instance()->writesThrough(*ACE_Log_Msg::instance());
    }).join();
    EXPECT_FALSE(setUpAfter);
    EXPECT_TRUE(lines().empty());

    // A line at the threshold is written, from yet another new thread.
    std::thread([] { PG_LOG_TEXT(LM_ERROR, "written"); }).join();
    ASSERT_EQ(lines().size(), 1u);
}

// ACE's own conversions for what printf would write with a length modifier.
TEST_F(LogTest, WideIntegersThroughAceConversions)
{
    const long code = 286;
    const unsigned long long big = 18446744073709551615ull;
    const size_t size = 4096;
    // %5.1f pads 99.5 to width five as " 99.5", so after "bytes," the line shows two spaces; %%
    // gives one "%".
    PG_LOG(LM_INFO, "(%q) at depth %d, %Q, %B bytes, %5.1f%%", code, 18, big, size, 99.5);
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].ends_with("(286) at depth 18, 18446744073709551615, 4096 bytes,  99.5%")) << all[0];
}

TEST(LogFormat, OnlyConversionsAceReadsAsMeantAndFitTheirArguments)
{
    using pglog::ArgKind;
    using pglog::FormatProblem;
    constexpr ArgKind Int = ArgKind::Int, Long = ArgKind::Int64, Size = ArgKind::UInt64, Text = ArgKind::Text;
    const struct {
        const char* format;
        std::vector<ArgKind> arguments;
        FormatProblem problem;
        // Position is the byte offset where the problem lies: in "(%ld) at depth %d" the "%" sits
        // at 1, in "%s and %s" the second "%" sits at 7, and for an extra argument it is the
        // format's length, 2 for "%s".
        size_t position;
    } cases[] = {
        {"(%s) at depth %d", {Text, Int}, FormatProblem::None, 0},
        {"100%% sure, %-8s|%08x|%+.3d|%*d", {Text, Int, Int, Int, Int}, FormatProblem::None, 0},
        {"%q %b %Q %B %@ %@", {Long, Long, Size, Size, ArgKind::Pointer, Text}, FormatProblem::None, 0},
        {"%M %m %N %n %P %t %D %T", {}, FormatProblem::None, 0},
        {"(%ld) at depth %d", {Long, Int}, FormatProblem::LengthModifier, 1},
        {"%lu", {Size}, FormatProblem::LengthModifier, 0},
        {"%lld", {Long}, FormatProblem::LengthModifier, 0},
        {"size %zu", {Size}, FormatProblem::LengthModifier, 5},
        {"%hd %Lf %jd", {Int, ArgKind::Double, Long}, FormatProblem::LengthModifier, 0},
        {"%y", {}, FormatProblem::UnknownConversion, 0},
        {"%a %r %W %Z %w %?", {Int}, FormatProblem::UnknownConversion, 0},
        {"%#T", {}, FormatProblem::UnknownConversion, 0},
        {"100%", {}, FormatProblem::DanglingPercent, 3},
        {"%s and %s", {Text}, FormatProblem::MissingArgument, 7},
        {"%*d", {Int}, FormatProblem::MissingArgument, 0},
        {"%s", {Text, Int}, FormatProblem::ExtraArgument, 2},
        {"%d", {Long}, FormatProblem::ArgumentMismatch, 0},
        {"%Q", {Long}, FormatProblem::ArgumentMismatch, 0},
        {"%s", {ArgKind::Pointer}, FormatProblem::ArgumentMismatch, 0},
        {"%s", {ArgKind::Unsupported}, FormatProblem::ArgumentMismatch, 0},
    };
    for (const auto& c : cases) {
        const pglog::FormatCheck check = pglog::checkFormat(c.format, c.arguments.data(), c.arguments.size());
        EXPECT_EQ(check.problem, c.problem) << c.format;
        EXPECT_EQ(check.position, c.position) << c.format;
    }
    // argKind is checked at compile time: std::string maps to Unsupported, so it can never pass
    // for %s, and float maps to Double.
    static_assert(pglog::argKind<long>() == ArgKind::Int64 && pglog::argKind<size_t>() == ArgKind::UInt64);
    static_assert(pglog::argKind<ACE_Log_Priority>() == ArgKind::Int && pglog::argKind<char*>() == ArgKind::Text);
    static_assert(pglog::argKind<std::string>() == ArgKind::Unsupported && pglog::argKind<float>() == ArgKind::Double);
}

TEST_F(LogTest, TraceScopesOnlyAtTraceLevel)
{
    { PG_TRACE("Quiet::op"); }
    EXPECT_TRUE(lines().empty());
    IM_LogManager::logLevel_ = LM_TRACE;
    {
        PG_TRACE("Loud::op");
        PG_TRACE_RETURN_LINE();
    }
    const auto all = lines();
    // Exactly two lines are expected at LM_TRACE: the enter line and the leave line of Loud::op.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find("enter Loud::op"), std::string::npos);
    EXPECT_NE(all[1].find("leave Loud::op"), std::string::npos);
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave)
{
    // 8 threads times 300 lines gives 2400 lines, each of which must match the whole pattern; a
    // line cut or mixed with another thread's output fails the match.
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                PG_LOG(LM_INFO, "thread=%d line=%d %s end", t, i, payload.c_str());
        });
    for (auto& th : threads)
        th.join();
    const auto all = lines();
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kLines));
    const std::regex whole(R"(^\S+ \S+ \[\d+\] LM_INFO thread=\d line=\d+ p{300} end$)");
    for (const auto& line : all)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LogTest, RollsAndKeepsThreeOldFiles)
{
    // With a 4096-byte roll size, 200 lines of over 500 bytes each roll many times, yet only .1 to
    // .3 may remain, each at most one line (under 600 bytes) past the roll size.
    IM_LogManager::instance()->setRollSize(4096);
    const std::string payload(500, 'r');
    for (int i = 0; i < 200; ++i)
        PG_LOG(LM_INFO, "%d %s", i, payload.c_str());
    namespace fs = std::filesystem;
    const std::string base = dir.path() + "/postgauge.log";
    EXPECT_TRUE(fs::exists(base));
    for (const char* suffix : {".1", ".2", ".3"}) {
        EXPECT_TRUE(fs::exists(base + suffix)) << suffix;
        EXPECT_LE(fs::file_size(base + suffix), 4096u + 600u);
    }
    EXPECT_FALSE(fs::exists(base + ".4"));
    // The newest line is in the current file.
    EXPECT_NE(lines().back().find("199 "), std::string::npos);
}

TEST_F(LogTest, CopyLogFileExportsTheCurrentFile)
{
    PG_LOG_TEXT(LM_INFO, "exported line");
    const std::string destination = dir.path() + "/export.txt";
    // The destination already exists, so the copy must replace its content rather than append to
    // it.
    dir.write("export.txt", "old content that is overwritten");
    ASSERT_EQ(copyLogFile(destination), 0);
    EXPECT_NE(readFile(destination).find("exported line"), std::string::npos);
    EXPECT_EQ(readFile(destination).find("old content"), std::string::npos);
    // A destination in a missing directory gives -1.
    EXPECT_EQ(copyLogFile(dir.path() + "/no/such/dir/x.txt"), -1);
}

TEST(LogLevel, FromConfigurationText)
{
    const struct {
        const char* text;
        bool accepted;
        ACE_Log_Priority level;
    } cases[] = {
        {"LM_DEBUG", true, LM_DEBUG}, {"debug", true, LM_DEBUG}, {"Error", true, LM_ERROR},
        {"2", true, LM_TRACE},        {"128", true, LM_ERROR},   {"loud", false, LM_INFO},
        {"", false, LM_INFO},         {"-4", false, LM_INFO},    {"99999999999", false, LM_INFO},
    };
    for (const auto& c : cases) {
        // The reset makes each rejected case prove that a refusal leaves the level at LM_INFO.
        IM_LogManager::logLevel_ = LM_INFO;
        EXPECT_EQ(IM_LogManager::setLevelFromText(c.text), c.accepted) << c.text;
        EXPECT_EQ(IM_LogManager::logLevel_.load(), c.level) << c.text;
    }
    IM_LogManager::logLevel_ = LM_INFO;
}

TEST(MaskedSecret, NeverShowsTheSecret)
{
    // The mask is always six stars, whatever the length, so it reveals nothing about the secret;
    // an empty secret stays empty.
    EXPECT_EQ(maskedSecret("s3cret"), "******");
    EXPECT_EQ(maskedSecret("a much longer password"), "******");
    EXPECT_EQ(maskedSecret(""), "");
}

}  // namespace
