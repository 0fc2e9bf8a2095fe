/*
 * Checks the Config reader, fed either a string through load or a file through init, and the
 * textenc helpers it uses. A shared sample text drives section and key lookup and the line rules,
 * while integer and boolean reads return the caller's default when a value does not parse. File
 * cases cover a byte-order mark, GBK bytes, a 200000-byte line and a failed init that drops the
 * old values. Other cases feed NUL bytes and reload the text while four threads read.
 */
#include "platform/util/Config.h"
#include "platform/util/TextEncoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each line probes one rule. A ';' or '#' opens a comment only at the start of a line, even after
// indentation. Keys and values lose surrounding blanks and a trailing CR but keep any ';' or '#'
// inside. A repeated key keeps its first value, a line without '=' is no key, and '[]' opens a
// section with an empty name, where orphan lives.
const std::string kSample =
    "; leading comment\n"
    "# another comment\n"
    "[COMMON]\n"
    "appName = Postgauge Demo \n"
    "  logLevel=LM_DEBUG\r\n"
    "\n"
    "[MailCheck]\n"
    "imapUse = yes\n"
    "pop3Port = 1100\n"
    "smtpPort = 25x\n"
    "imapPort = 99999999999\n"
    "negative = -7\n"
    "pop3Server = pop.example.com ; not a comment\n"
    "pop3Server = second value ignored\n"
    "content=\n"
    "[DnsCheck]\n"
    "txt = v=spf1 include:spf.example.com -all;v=spf1 a -all\n"
    "mx1 = 10 mx1.example.com#kept\n"
    "   ; indented comment = not a key\n"
    "noequals\n"
    "[]\n"
    "orphan=1\n";

struct StrCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST(Config, StringLookupTable)
{
    Config config;
    config.load(kSample);
    // Section and key names match regardless of case (common/APPNAME). An empty value comes back
    // empty rather than as the default, and a missing section or key gives the default.
    const StrCase cases[] = {
        {"COMMON", "appName", "Postgauge Demo"},
        {"common", "APPNAME", "Postgauge Demo"},
        {"COMMON", "logLevel", "LM_DEBUG"},
        {"MAILCHECK", "pop3Server", "pop.example.com ; not a comment"},
        {"MAILCHECK", "content", ""},
        {"DnsCheck", "txt", "v=spf1 include:spf.example.com -all;v=spf1 a -all"},
        {"DnsCheck", "mx1", "10 mx1.example.com#kept"},
        {"DnsCheck", "; indented comment", "<default>"},
        {"DnsCheck", "noequals", "<default>"},
        {"NOSECTION", "appName", "<default>"},
        {"COMMON", "missing", "<default>"},
        {"", "orphan", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.getStrValue(c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;
}

TEST(Config, IntegerAndBooleanParsing)
{
    Config config;
    // kSample ends with a newline, so the appended [VALUES] header starts its own line; the t and
    // f keys cover each spelling of true and false in mixed case.
    config.load(kSample +
                "[VALUES]\n"
                "t1=true\nt2=ON\nt3=1\nt4=Yes\nf1=false\nf2=off\nf3=0\nf4=NO\nbad=maybe\n"
                "i1=+12\ni2= 42 \ni3=0x10\ni4=\ni5=3.5\n");
    EXPECT_EQ(config.getIntValue("MAILCHECK", "pop3Port", 110), 1100);
    EXPECT_EQ(config.getIntValue("MAILCHECK", "smtpPort", 25), 25);           // trailing garbage
    EXPECT_EQ(config.getIntValue("MAILCHECK", "imapPort", 143), 143);         // out of range
    EXPECT_EQ(config.getIntValue("MAILCHECK", "negative", 0), -7);
    EXPECT_EQ(config.getIntValue("MAILCHECK", "absent", 3), 3);
    // A leading '+' is accepted, and blanks around the number are trimmed before parsing.
    EXPECT_EQ(config.getIntValue("VALUES", "i1", 0), 12);
    EXPECT_EQ(config.getIntValue("VALUES", "i2", 0), 42);
    // Hexadecimal, an empty value and a decimal fraction are not integers here, so each returns
    // the default -1.
    EXPECT_EQ(config.getIntValue("VALUES", "i3", -1), -1);
    EXPECT_EQ(config.getIntValue("VALUES", "i4", -1), -1);
    EXPECT_EQ(config.getIntValue("VALUES", "i5", -1), -1);
    for (const char* key : {"t1", "t2", "t3", "t4"})
        EXPECT_TRUE(config.getBoolValue("VALUES", key, false)) << key;
    for (const char* key : {"f1", "f2", "f3", "f4"})
        EXPECT_FALSE(config.getBoolValue("VALUES", key, true)) << key;
    EXPECT_TRUE(config.getBoolValue("VALUES", "bad", true));
    EXPECT_FALSE(config.getBoolValue("VALUES", "bad", false));
    EXPECT_TRUE(config.getBoolValue("MAILCHECK", "imapUse", false));
}

TEST(Config, FilesBomGbkLongLinesAndMissingFile)
{
    TempDir dir;
    Config config;

    // init returns -1 for a file that cannot be opened and 0 on success; here nothing is loaded,
    // so reads give their defaults.
    EXPECT_EQ(config.init((dir.path() + "/absent.conf").c_str()), -1);
    EXPECT_EQ(config.getStrValue("COMMON", "appName", "Postgauge"), "Postgauge");

    const std::string utf8Title = "邮箱诊断";
    // The UTF-8 byte-order mark is skipped, so the first line is still read as the [COMMON]
    // header.
    ASSERT_EQ(config.init(dir.write("bom.conf", "\xEF\xBB\xBF[COMMON]\nappName=" + utf8Title + "\n").c_str()), 0);
    EXPECT_EQ(config.getStrValue("COMMON", "appName", ""), utf8Title);

    // A file written by the Windows program: GBK bytes, converted on reading.
    const auto gbkTitle = textenc::utf8ToGbk(utf8Title);
    ASSERT_TRUE(gbkTitle.has_value());
    ASSERT_EQ(config.init(dir.write("gbk.conf", "[COMMON]\r\nappName=" + *gbkTitle + "\r\n").c_str()), 0);
    EXPECT_EQ(config.getStrValue("COMMON", "appName", ""), utf8Title);

    // No line-length limit applies: the whole 200000-byte value comes back, and the key after it
    // is still read.
    const std::string longValue(200000, 'x');
    ASSERT_EQ(config.init(dir.write("long.conf", "[DnsCheck]\ntxt=" + longValue + "\nmxcount=2\n").c_str()), 0);
    EXPECT_EQ(config.getStrValue("DnsCheck", "txt", ""), longValue);
    EXPECT_EQ(config.getIntValue("DnsCheck", "mxcount", 0), 2);

    // A failed re-init leaves nothing of the previous file behind.
    EXPECT_EQ(config.init((dir.path() + "/absent.conf").c_str()), -1);
    EXPECT_EQ(config.getIntValue("DnsCheck", "mxcount", 0), 0);
}

TEST(Config, NulBytesDoNotTruncateTheFile)
{
    Config config;
    // The explicit length keeps the embedded NUL, which the const char* constructor alone would
    // stop at; the value keeps all three bytes and the next line still parses.
    config.load(std::string("[A]\nk=v\0w\nn=1\n", 15));
    EXPECT_EQ(config.getStrValue("A", "k", ""), std::string("v\0w", 3));
    EXPECT_EQ(config.getIntValue("A", "n", 0), 1);
}

TEST(Config, ConcurrentReadsWhileReloading)
{
    Config config;
    config.load("[S]\nk=1\n");
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&config] {
            for (int i = 0; i < 2000; ++i) {
                const int v = config.getIntValue("S", "k", 1);
                ASSERT_TRUE(v == 1 || v == 2);
            }
        });
    // Readers accept only 1 or 2; a read that finds no key gives the default 1, which the
    // assertion also accepts.
    for (int i = 0; i < 200; ++i)
        config.load(i % 2 ? "[S]\nk=1\n" : "[S]\nk=2\n");
    for (auto& r : readers)
        r.join();
}

TEST(TextEncoding, Utf8Validation)
{
    EXPECT_TRUE(textenc::isValidUtf8("plain ascii"));
    EXPECT_TRUE(textenc::isValidUtf8("中文"));
    EXPECT_FALSE(textenc::isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(textenc::isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(textenc::isValidUtf8("\xE4\xB8"));          // truncated
    EXPECT_FALSE(textenc::isValidUtf8("\xD6\xD0\xCE\xC4"));  // GBK "中文"
    EXPECT_EQ(textenc::gbkToUtf8("\xD6\xD0\xCE\xC4"), std::optional<std::string>("中文"));
    EXPECT_EQ(textenc::utf8ToGbk("中文"), std::optional<std::string>("\xD6\xD0\xCE\xC4"));
    // The emoji has no GBK form, so the whole conversion gives no value.
    EXPECT_FALSE(textenc::utf8ToGbk("emoji \xF0\x9F\x98\x80").has_value());
}

}  // namespace
