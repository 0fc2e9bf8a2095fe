// The parts of the DNS stage that need no resolver: comparison rules, configuration,
// resolver lists, advice text and the checker's empty-domain path.
#include "checks/dns/DnsAdvice.h"
#include "checks/dns/DnsAnswerRules.h"
#include "checks/dns/DnsChecker.h"
#include "checks/dns/DnsRecordChecks.h"
#include "checks/dns/DnsResolverChoice.h"
#include "checks/dns/DnsSettings.h"
#include "checks/dns/MailDomain.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Each case calls one rule with the configured lines first and the resolver's lines second,
// capturing the log. Strict needs an equal line, left a line that starts with the expected text,
// and loose the text anywhere in a line. A rule is true as soon as one expected line matches. Each
// expected line tried before that match and not found is logged once as a DNS Address Error, and
// later lines are not tried. With LineKind::Names, case and a configured trailing dot are ignored,
// and a left match must end at a blank or at the line's end.
TEST(DnsAnswerRules, MatchingAndLogging)
{
    using Rule = bool (*)(const Lines&, const Lines&, const AnswerMatch&);
    const Rule strict = answerStrictCheck;
    const Rule left = answerLeftCheck;
    const Rule loose = answerLooseCheck;
    const AnswerMatch text;
    const AnswerMatch names{LineKind::Names, {}};
    const Lines mxLines{"MX mx1.provider.test pref: 10", "A mx1.provider.test [127.0.0.1]"};
    struct Case {
        const char* what;
        Rule rule;
        // A reference is enough here, because every case binds to text or names, and both outlive
        // the vector.
        const AnswerMatch& match;
        Lines expected;
        Lines actual;
        bool result;
        Lines missing;  // expected answers logged as "DNS Address Error"
    };
    const std::vector<Case> cases = {
        {"strict: equal line", strict, text, {"MX mx1.provider.test pref: 10"}, mxLines, true, {}},
        {"strict: prefix is not enough", strict, text, {"MX mx1.provider.test"}, mxLines, false, {"MX mx1.provider.test"}},
        {"left: prefix, any preference", left, text, {"MX mx1.provider.test"}, mxLines, true, {}},
        {"left: other case fails in text", left, text, {"MX MX1.provider.test"}, mxLines, false, {"MX MX1.provider.test"}},
        {"left: inside the line is not enough", left, text, {"mx1.provider.test"}, mxLines, false, {"mx1.provider.test"}},
        {"loose: bare host name", loose, text, {"mx1.provider.test"}, mxLines, true, {}},
        {"loose: other case fails in text", loose, text, {"MX1.provider.test"}, mxLines, false, {"MX1.provider.test"}},
        {"left: order of lines does not matter", left, text, {"A mx1"}, mxLines, true, {}},
        {"strict: second of two present", strict, text,
         {"MX mx9.provider.test pref: 10", "A mx1.provider.test [127.0.0.1]"}, mxLines, true,
         {"MX mx9.provider.test pref: 10"}},
        {"left: second of two present", left, text, {"MX mx9.", "MX mx1."}, mxLines, true, {"MX mx9."}},
        {"loose: second of two present", loose, text, {"mx9.", "mx1."}, mxLines, true, {"mx9."}},
        {"left: the first match ends the search", left, text, {"MX mx1.", "MX mx9."}, mxLines, true, {}},
        {"text: a trailing dot is a byte like any other", left, text, {"MX mx1.provider.test."}, mxLines, false,
         {"MX mx1.provider.test."}},
        // Names compare as DNS names.
        {"names: a configured trailing dot is ignored", left, names, {"MX mx1.provider.test."}, mxLines, true, {}},
        {"names: strict, trailing dot and case", strict, names, {"MX MX1.Provider.Test. pref: 10"}, mxLines, true, {}},
        {"names: the resolver's case does not matter", left, names, {"MX mx1.provider.test"},
         {"MX mx1.provider.TEST pref: 10"}, true, {}},
        {"names: a left match ends at a blank", left, names, {"MX mx1.provider.test"},
         {"MX mx1.provider.test.customer.test pref: 10"}, false, {"MX mx1.provider.test"}},
        {"names: ... or at the line's end", left, names, {"CNAME pop.provider.test."}, {"CNAME POP.provider.test"},
         true, {}},
        {"names: loose ignores case", loose, names, {"MX1.PROVIDER.TEST"}, mxLines, true, {}},
    };
    for (const Case& c : cases) {
        bool result = false;
        const std::string log = logDuring([&] { result = c.rule(c.expected, c.actual, c.match); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(occurrences(log, "DNS Address Error"), c.missing.size()) << c.what << "\n" << log;
        for (const std::string& answer : c.missing)
            EXPECT_EQ(occurrences(log, "DNS Address Error, MESSAGE is " + answer + "]"), 1u) << c.what;
    }
    // An empty expected list or an empty answer list makes each rule return false and log "get
    // config info failed" once per call, hence two per rule.
    for (const Rule rule : {strict, left, loose}) {
        const std::string log = logDuring([&] {
            EXPECT_FALSE(rule({}, mxLines, text));
            EXPECT_FALSE(rule({"MX "}, {}, text));
        });
        EXPECT_EQ(occurrences(log, "get config info failed"), 2u);
    }
}

TEST(DnsAnswerRules, ListingShowsBothLists)
{
    std::string out = "old";
    // out starts as "old" to show that it is replaced, not appended to; two empty lists leave it
    // empty.
    DnsAdvice::getDnsAddrsInfo({"MX a"}, {"MX b pref: 1", "A b [1.2.3.4]"}, out);
    EXPECT_EQ(out, "正确解析地址为：\r\nMX a\r\nDNS返回的解析地址为：\r\nMX b pref: 1\r\nA b [1.2.3.4]\r\n");
    DnsAdvice::getDnsAddrsInfo({}, {}, out);
    EXPECT_EQ(out, "");
}

TEST(DnsAdvice, WhatARecordHoldsIsShownWithoutItsControlCharacters)
{
    // evil holds an escape sequence, CR LF and a right-to-left override. returnedLines turns each
    // of those four characters into '?', and the other advice builders must keep neither the
    // escape nor the CR.
    const std::string evil = "x\x1b[2J\r\ny\xe2\x80\xae";
    EXPECT_EQ(DnsAdvice::returnedLines({"TEXT v=spf1 " + evil}),
              (std::vector<std::string>{"DNS返回的解析地址为：", "TEXT v=spf1 x?[2J??y?"}));
    EXPECT_EQ(DnsAdvice::spfSyntaxError("evil" + evil, "a:" + evil).find('\x1b'), std::string::npos);
    EXPECT_NE(DnsAdvice::spfUnresolvable("cust.test", evil).find("引用的x?[2J??y?无法解析"), std::string::npos);
    EXPECT_EQ(DnsAdvice::tagMismatch("DMARC", "cust.test", "p", evil, "reject").find('\r'), std::string::npos);
}

class DnsStageConfig : public ::testing::Test {
protected:
    // Config and DnsChecker are process-wide instances, so each test ends by emptying the
    // configuration, detaching the listener and marking the checker stopped, leaving no state for
    // the next test.
    void TearDown() override
    {
        Config::instance()->load("");
        DnsChecker::instance()->listener = nullptr;
        DnsChecker::instance()->stopped = true;
    }
    // Loads a [DnsCheck] section holding `keys`, with no resolvers unless the keys or
    // `resolvConf` name some. (The first value of a repeated key counts.)
    void configure(const std::string& keys, const std::string& resolvConf = "", bool builtInPublicList = false)
    {
        // resolv.conf is rewritten in the fixture's directory on every call and named by the
        // resolvConf key.
        const std::string path = dir.write("resolv.conf", resolvConf);
        // Unless the built-in public list is wanted, an empty publicDns= is appended after keys;
        // since the first value of a repeated key counts, a publicDns given in keys still wins.
        Config::instance()->load("[DnsCheck]\nresolvConf=" + path + "\n" + keys +
                                 (builtInPublicList ? "" : "publicDns=\n"));
    }
    TempDir dir;
};

TEST_F(DnsStageConfig, ResolverLists)
{
    const std::string resolvConf =
        "# local resolvers\nsearch lab.test\nnameserver 8.8.8.8\nnameserver ::1\n  nameserver 127.0.0.7\n"
        "nameserver 8.8.8.8\nnameserver not-an-address\n;nameserver 127.0.0.8\nnameserver fe80::1%lo\n"
        "nameserver 127.1\nnameserver fe80::1%no-such-interface\nnameserver 2001:db8::53\n";
    struct Case {
        const char* what;
        std::string keys;
        bool builtInPublicList;
        Lines local;
        Lines backup;
    };
    const std::vector<Case> cases = {
        {"public list absent: the twelve without the local 8.8.8.8", "", true,
         {"8.8.8.8", "::1", "127.0.0.7", "fe80::1%lo", "2001:db8::53"},
         {"202.106.0.20", "202.106.127.1", "114.114.114.114", "114.114.115.115", "1.2.4.8", "210.2.4.8", "223.5.5.5",
          "223.6.6.6", "208.67.222.222", "208.67.220.220", "8.8.4.4"}},
        {"public list empty", "publicDns=\n", false, {"8.8.8.8", "::1", "127.0.0.7", "fe80::1%lo", "2001:db8::53"}, {}},
        {"public list given", "publicDns=127.0.0.9; 127.0.0.7 ;;127.0.0.10;::1\n", false,
         {"8.8.8.8", "::1", "127.0.0.7", "fe80::1%lo", "2001:db8::53"}, {"127.0.0.9", "127.0.0.10"}},
    };
    for (const Case& c : cases) {
        configure(c.keys, resolvConf, c.builtInPublicList);
        const DnsSettings settings = readDnsSettings("lab.test");
        // backup starts as "stale", so the cases show that getDnsAddrs replaces it rather than
        // appending.
        Lines backup{"stale"}, local;
        DnsResolverChoice("lab.test", settings).getDnsAddrs(backup, local);
        EXPECT_EQ(local, c.local) << c.what;
        EXPECT_EQ(backup, c.backup) << c.what;
    }

    // A resolvConf path that does not exist yields no local resolvers.
    Config::instance()->load("[DnsCheck]\nresolvConf=" + dir.path() + "/missing\npublicDns=\n");
    const DnsSettings settings = readDnsSettings("lab.test");
    Lines backup, local;
    DnsResolverChoice("lab.test", settings).getDnsAddrs(backup, local);
    EXPECT_TRUE(local.empty());
}

TEST_F(DnsStageConfig, CnameNamesTakeTheDomainOnceAndTheFirstAnswer)
{
    // Default_Domain is replaced by the domain only once, so domain 3 becomes
    // lab.test.Default_Domain. Entry 2, with an empty domain, is dropped with its answer. Entry 4
    // repeats entry 1's domain, so the first answer stays, and entry 5 has no answer and maps to
    // an empty string.
    configure("cnamecount=5\n"
              "cnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test\n"
              "cnameDomain2=\ncnameAnswer2=CNAME lost.provider.test\n"
              "cnameDomain3=Default_Domain.Default_Domain\ncnameAnswer3=CNAME twice\n"
              "cnameDomain4=pop.Default_Domain\ncnameAnswer4=CNAME second.provider.test\n"
              "cnameDomain5=imap.Default_Domain\n");
    const std::map<std::string, std::string> expected{{"pop.lab.test", "CNAME pop.provider.test"},
                                                      {"lab.test.Default_Domain", "CNAME twice"},
                                                      {"imap.lab.test", ""}};
    EXPECT_EQ(readDnsSettings("lab.test").cnameAnswers, expected);
}

// The advice after a failed MX check (no resolver at all), per edition setting.
TEST_F(DnsStageConfig, AdviceListsTheEditionsRecords)
{
    const std::string allEditions = "mxcount=3\nmx1=MX std1.provider.test\nmx2=MX std2.provider.test\nmx3=MX pro1.provider.test\n"
                                    "cnamecount=2\ncnameDomain1=smtp.Default_Domain\ncnameAnswer1=CNAME smtp.std;CNAME smtp.pro\n"
                                    "cnameDomain2=pop.Default_Domain\ncnameAnswer2=CNAME pop.std\n"
                                    "spfAnswer=v=spf1 include:spf.provider.test -all\n";
    const std::string head = "您DNS域名[ “lab.test” ]的MX解析检查失败了，请尝试以下方法解决：\r\n"
                             "1、请检查您输入的账号和密码是否正确\r\n"
                             "2、请查看您的DNS配置是否正确，如正确，请稍后在进行重新检测\r\n"
                             "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：\r\n";
    const std::string spf = "   lab.test  v=spf1 include:spf.provider.test -all\r\n";
    const std::string standard = "   lab.test   MX std1.provider.test\r\n   lab.test   MX std2.provider.test\r\n"
                                 "   pop.lab.test  CNAME pop.std\r\n   smtp.lab.test  CNAME smtp.std\r\n";
    struct Case {
        const char* versionUse;
        std::string advice;
        std::string keys;
    };
    // With versionUse false only the standard records are listed. With true they are split under
    // standard and professional headers, and the part of a CNAME answer after ';' is the
    // professional one. CNAME lines come in name order, pop before smtp, and the SPF line comes
    // last.
    const std::vector<Case> cases = {
        {"false", head + standard + spf, allEditions},
        {"true", head + "   标准版解析：\r\n" + standard + "   专业版解析：\r\n   lab.test   MX pro1.provider.test\r\n" +
                     "   smtp.lab.test  CNAME smtp.pro\r\n" + spf, allEditions},
        // Only configured answers: one MX answer, no CNAME and no spfAnswer give one line.
        {"false", head + "   lab.test   MX std1.provider.test\r\n", "mxcount=1\nmx1=MX std1.provider.test\n"},
    };
    for (const Case& c : cases) {
        configure(c.keys + "versionUse=" + c.versionUse + "\n");
        EventRecorder recorder;
        DnsChecker::instance()->listener = &recorder;
        DnsChecker::instance()->stopped = false;
        DnsRecordChecks checks("lab.test", readDnsSettings("lab.test"));
        // No resolver is configured, so the MX check fails and sends exactly one event, code 1,
        // holding the whole advice.
        EXPECT_FALSE(checks.dnsMxCheck());
        const std::vector<RecordedEvent> expected{{1, c.advice}};
        EXPECT_EQ(recorder.events(), expected) << c.versionUse;
    }
}

TEST_F(DnsStageConfig, HugeOrNegativeCountsAreBounded)
{
    // A count at the int maximum or below zero, with no numbered keys, leaves both answer lists
    // empty.
    for (const char* count : {"2147483647", "-5"}) {
        configure(std::string("mxcount=") + count + "\ncnamecount=" + count + "\n");
        const DnsSettings settings = readDnsSettings("lab.test");
        EXPECT_TRUE(settings.mxAnswers.empty()) << count;
        EXPECT_TRUE(settings.cnameAnswers.empty()) << count;
    }
}

TEST_F(DnsStageConfig, QueryBoundsOutsideTheirRangeGiveTheDefaults)
{
    struct Case {
        std::string keys;
        int timeoutMs;
        int retries;
    };
    // A timeout of 150 or 30000 ms and 0 to 5 retries are taken as given. A value outside those,
    // or one that is not a plain number, gives the defaults of 2000 ms and 1 retry rather than
    // being clamped.
    const std::vector<Case> cases = {
        {"", 2000, 1},
        {"queryTimeout=150\nqueryRetries=0\n", 150, 0},
        {"queryTimeout=30000\nqueryRetries=5\n", 30000, 5},
        {"queryTimeout=0\nqueryRetries=-1\n", 2000, 1},
        {"queryTimeout=30001\nqueryRetries=6\n", 2000, 1},
        {"queryTimeout=2s\nqueryRetries=many\n", 2000, 1},
    };
    for (const Case& c : cases) {
        configure(c.keys);
        const dns::DnsQueryLimits limits = readDnsSettings("lab.test").limits;
        EXPECT_EQ(limits.timeoutMs, c.timeoutMs) << c.keys;
        EXPECT_EQ(limits.retries, c.retries) << c.keys;
    }
}

// The domain DNS is asked for: IDNA2008 with the UTS #46 mapping, non-transitional.
TEST(MailDomain, AsDnsNamesIt)
{
    struct Case {
        std::string typed;
        bool valid;
        std::string ascii;
    };
    // Valid names come back lower-case and in ASCII, with Unicode labels as xn-- punycode. Refused
    // are bad punycode, a leading hyphen, an empty label, a trailing dot, a label over 63 bytes
    // and an embedded NUL.
    const std::vector<Case> cases = {
        {"Ok.Cust.TEST", true, "ok.cust.test"},
        {"例子.test", true, "xn--fsqu00a.test"},
        {"XN--FSQU00A.test", true, "xn--fsqu00a.test"},
        {"straße.de", true, "xn--strae-oqa.de"},  // non-transitional: ß stays ß
        {"ＥＸＡＭＰＬＥ.test", true, "example.test"},  // full-width letters map to ASCII
        {"xn--zz.test", false, ""},                  // not valid punycode
        {"-lead.test", false, ""},
        {"a..test", false, ""},
        {"a.test.", false, ""},
        {std::string(64, 'a') + ".test", false, ""},
        {std::string("a\0b.test", 8), false, ""},
    };
    for (const Case& c : cases) {
        std::string ascii;
        EXPECT_EQ(mailDomainForDns(c.typed, ascii), c.valid) << c.typed;
        if (c.valid) {
            EXPECT_EQ(ascii, c.ascii) << c.typed;
        }
    }
}

TEST_F(DnsStageConfig, AddressWithoutExactlyOneAtSignFailsAtOnceWithoutATask)
{
    configure("");
    DnsChecker* checker = DnsChecker::instance();
    struct Case {
        const char* address;
        const char* domain;
    };
    // The domain is what follows the single '@', with its case kept. No '@', two of them, or
    // nothing before or after it gives an empty domain.
    for (const Case& c : {Case{"alice@lab.test", "lab.test"}, Case{"alice@Lab.Test", "Lab.Test"},
                          Case{"alice", ""}, Case{"alice@lab@test", ""}, Case{"alice@", ""}, Case{"", ""},
                          Case{"a@b.com@", ""}, Case{"a@@b.com", ""}, Case{"@b.com", ""}}) {
        checker->init(c.address);
        EXPECT_EQ(checker->getDomainName(), c.domain) << c.address;
    }

    EventRecorder recorder;
    checker->listener = &recorder;
    checker->init("alice@lab@test");
    // With an empty domain, start reports event 1 and logs once, without making a task.
    const std::string before = checker->getTaskId();
    const std::string log = logDuring([&] { checker->start(); });
    const std::vector<RecordedEvent> expected{{1, "客户域名等于空！"}};
    EXPECT_EQ(recorder.events(), expected);
    EXPECT_EQ(checker->getTaskId(), before);  // no task was created
    EXPECT_EQ(occurrences(log, "DnsChecker, [domainName is null]"), 1u);
    checker->stop();
}

}  // namespace
