// The DNS stage end to end: DnsChecker on the worker thread against real nsd resolvers
// that are right, wrong or refusing, silent resolvers and addresses where nothing listens;
// and the records read as mail servers read them.
#include "checks/dns/DnsChecker.h"
#include "framework/CheckerTaskThread.h"
#include "platform/net/HostResolvers.h"
#include "platform/util/Config.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/fixtures/ScriptedDnsServer.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TaskWait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Public keys for DKIM records (SubjectPublicKeyInfo in base64; Ed25519 as its 32 bytes).
const std::string kRsa512 = "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAKPi/6luJdCMMRXMdsTAtR0SQQu0dHYMvjk7klzeIombbii3/yga3CHu/"
                            "lPpMQFQaqGi2e9tOt6D8z62DQ007hMCAwEAAQ==";
// RSA key served at s1._domainkey.lab.test and nov._domainkey.cust.test; on a wrong DKIM the stage
// echoes this record back in its returned lines, so the expectation rebuilds the same text from
// this constant.
const std::string kRsa1024 = "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDmiIhe5YZ7y+yI1MMKdmxGnkze5Xd9mHH7eYPVXTfyygi9Pz7I2ScCEq"
                             "BVcuRc/myXGFyvOkfMdLMNoDkXisU5xH/cc0X/gqWupEhwsbXC1drXs4HSUwTq+IZxB8zPI9Tl9wyB2x4hpaJmJhaxOy"
                             "Fs0tRxI1VGToNbnuirUNZxcQIDAQAB";
// First half of one key that testing._domainkey.cust.test serves as two TXT strings; the key can
// only be read once a verifier joins the strings.
const std::string kRsa2048a = "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAxENkL7JlL/3Ne+zP1gCnfvkexu3VCfLn9Fj3/N66PCaF+YiYV"
                              "imfWwkl6v0wiHm2CR0NZ6zsIFdzeKNmfrhY1ajcxsvDlH0MflasTAAuTRkFimiajX7ctyI7U47XV9SqD47RvjIaAnslh";
// Second half, continuing kRsa2048a with no separator, so the DKIM check must join the strings
// before decoding.
const std::string kRsa2048b = "wSRH4v68+8Z7VdeajJuCKsg9dCMCGjpxhdt+KiWjZVtjhtN/MhNwL3JM2ceebh1piQVr7me910EsRB7BdXfvNgGXMyCIi9"
                              "GflrXlYdTQS82lCitihhqlSgXPCkpeIKmXCaTalKjn/Qp1CTjk36FxM/sCyjtKFk5VNLT8MYcxTOZQ25kRBEOlnSKdC6rt"
                              "YdEfjcqLzAZswIDAQAB";
// Served at s2.dkim.lab.test, reached only through the CNAME at s2._domainkey, so the DKIM check
// has to follow the alias to find it.
const std::string kEd25519 = "U7j2Fi7NeobBVjGAzfFESipgmUthYIMsmvRLwCLnWlE=";

// Each resolver role gets its own address. The tests tell the roles apart only by these strings,
// both in events and in log lines.
const std::string kRight = processLoopbackAddress(11);
const std::string kWrong = processLoopbackAddress(12);
// Made a silent server in SetUpTestSuite, so a query sent here waits out the whole queryTimeout.
const std::string kSilent = processLoopbackAddress(13);
// No server is ever added at this address, so queries sent here fail instead of timing out.
const std::string kNothing = processLoopbackAddress(14);
// Its only zone is elsewhere.test, so lab.test and cust.test are outside what it serves.
const std::string kRefusing = processLoopbackAddress(15);  // serves another zone only: refuses ours

// The lab.test zone on kRight; a blank owner ("  IN") is the zone apex. Worked counts for the SPF
// names: ten needs mx and include (2), then c1's a and include (4), then c2's ptr, exists and
// include (7), then c3's a, mx and a:x (10). eleven adds a to mx and redirect, reaching 11.
// loopback includes itself by LOOP in capitals, and DNS names ignore case, so each visit adds 2
// lookups.
const std::string kRightRecords = "  IN MX 10 mx1.provider.test.\n"
                                  "  IN MX 20 mx2.provider.test.\n"
                                  "  IN TXT \"v=spf1 include:spf.provider.test -all\"\n"
                                  "pop IN CNAME pop.provider.test.\n"
                                  "smtp IN CNAME smtp.provider.test.\n"
                                  "www IN A 127.0.0.1\n"
                                  "alt IN MX 5 mx9.provider.test.\n"
                                  "alt IN TXT \"v=spf1 -all\"\n"
                                  "s1._domainkey IN TXT \"v=DKIM1; k=rsa; p=" + kRsa1024 + "\"\n"
                                  "s2._domainkey IN CNAME s2.dkim\n"
                                  "s2.dkim IN TXT \"v=DKIM1; k=ed25519; p=" + kEd25519 + "\"\n"
                                  "_dmarc IN TXT \"v=DMARC1; p=reject\"\n"
                                  // SPF variants, one per name
                                  "two IN TXT \"v=spf1 mx -all\"\n"
                                  "two IN TXT \"v=spf1 a -all\"\n"
                                  "ten IN TXT \"v=spf1 mx include:c1.lab.test -all\"\n"
                                  "ten IN MX 10 mx1.provider.test.\n"
                                  "c1 IN A 127.0.0.1\n"
                                  "c3 IN A 127.0.0.1\n"
                                  "c3 IN MX 10 mx1.provider.test.\n"
                                  "x IN A 127.0.0.1\n"
                                  "eleven IN TXT \"v=spf1 mx a redirect=c1.lab.test\"\n"
                                  "c1 IN TXT \"v=spf1 a include:c2.lab.test ~all\"\n"
                                  "c2 IN TXT \"v=spf1 ptr exists:%{i}.lab.test include:c3.lab.test -all\"\n"
                                  "c3 IN TXT \"v=spf1 a mx a:x.lab.test -all\"\n"
                                  "loop IN TXT \"v=spf1 include:loopback.lab.test -all\"\n"
                                  "loopback IN TXT \"v=spf1 a include:LOOP.lab.test -all\"\n"
                                  "missing IN TXT \"v=spf1 mx include:nowhere.lab.test -all\"\n"
                                  "split IN TXT \"v=spf1 \" \"include:spf.provider.test\" \" -all\"\n"
                                  "split IN TXT \"v=spf10 \" \"not an SPF record\"\n";
// spf.provider.test, the target of every include in lab.test; ip4 alone costs no further lookup.
const std::string kProviderRecords = "spf IN TXT \"v=spf1 ip4:192.0.2.0/24 -all\"\n";
// What kWrong answers for lab.test. Its MX and TXT differ from kMxKeys and kTxtKeys, so any check
// routed here fails or moves on.
const std::string kWrongRecords = "  IN MX 10 mx.elsewhere.test.\n"
                                  "  IN TXT \"v=spf1 -all\"\n"
                                  "pop IN CNAME pop.elsewhere.test.\n";

// A customer's domain with one name per case of mail-server reading.
const std::string kCustomerRecords =
    "ok IN MX 10 mx.prov.test.\n"
    "pop.ok IN CNAME pop.prov.test.\n"
    "upper IN MX 10 MX.Prov.Test.\n"
    "slip IN MX 10 mx.prov.test\n"  // no final dot: mx.prov.test.cust.test
    "gateway IN MX 10 mx.prov.test.\n"
    "gateway IN MX 5 mx.other.test.\n"
    "gateway IN MX 20 mx2.other.test.\n"
    // SPF
    "second IN TXT \"v=spf1 include:_spf.other.test include:spf.prov.test ~all\"\n"
    "split IN TXT \"v=spf1 \" \"include:spf.prov.test\" \" ~all\"\n"
    "capitals IN TXT \"V=SPF1 INCLUDE:SPF.PROV.TEST -ALL\"\n"
    "spf10 IN TXT \"v=spf10 include:spf.prov.test -all\"\n"
    "open IN TXT \"v=spf1 include:spf.prov.test +all\"\n"
    "neutral IN TXT \"v=spf1 include:spf.prov.test ?all\"\n"
    "ipv4 IN TXT \"v=spf1 ipv4:192.0.2.7 include:spf.prov.test -all\"\n"
    "prefix IN TXT \"v=spf1 ip4:192.0.2.7/33 include:spf.prov.test -all\"\n"
    "redirects IN TXT \"v=spf1 include:spf.prov.test redirect=_spf.other.test redirect=spf.prov.test\"\n"
    "blank IN TXT \"v=spf1 include:spf.prov.test include: _spf.other.test -all\"\n"
    "macro IN TXT \"v=spf1 include:spf.prov.test exists:%{x}.cust.test -all\"\n"
    "included IN TXT \"v=spf1 include:spf.prov.test include:bad.other.test -all\"\n"
    "voids IN TXT \"v=spf1 a:gone1.cust.test a:gone2.cust.test mx:gone3.cust.test include:spf.prov.test -all\"\n"
    "manymx IN TXT \"v=spf1 mx include:spf.prov.test -all\"\n"
    "manymx IN MX 0 mx0.prov.test.\nmanymx IN MX 1 mx1.prov.test.\nmanymx IN MX 2 mx2.prov.test.\n"
    "manymx IN MX 3 mx3.prov.test.\nmanymx IN MX 4 mx4.prov.test.\nmanymx IN MX 5 mx5.prov.test.\n"
    "manymx IN MX 6 mx6.prov.test.\nmanymx IN MX 7 mx7.prov.test.\nmanymx IN MX 8 mx8.prov.test.\n"
    "manymx IN MX 9 mx9.prov.test.\nmanymx IN MX 10 mx10.prov.test.\n"
    "servfail IN TXT \"v=spf1 include:spf.prov.test include:broken.cust.test -all\"\n"
    "timeout IN TXT \"v=spf1 include:spf.prov.test include:slow.cust.test -all\"\n"
    // DMARC: the organizational domain's record, and records of subdomains
    "_dmarc IN TXT \"v=DMARC1; p=reject; rua=mailto:dmarc@cust.test\"\n"
    "sub IN A 127.0.0.1\n"
    "_dmarc.two IN TXT \"v=DMARC1; p=reject\"\n"
    "_dmarc.two IN TXT \"v=DMARC1; p=none\"\n"
    "_dmarc.lax IN TXT \"v=DMARC1; p=none\"\n"
    "_dmarc.pct IN TXT \"v=DMARC1; p=reject; pct=150\"\n"
    "_dmarc.http IN TXT \"v=DMARC1; p=reject; rua=https://cust.test/r\"\n"
    "_dmarc.nop IN TXT \"v=DMARC1; rua=mailto:dmarc@cust.test\"\n"
    "_dmarc.tags IN TXT \"v=DMARC1; aspf=s; rua=mailto:d@cust.test; p=quarantine; pct=100\"\n"
    // DKIM keys by selector
    "nov._domainkey IN TXT \"k=rsa; p=" + kRsa1024 + "\"\n"
    "revoked._domainkey IN TXT \"v=DKIM1; k=rsa; p=\"\n"
    "garbage._domainkey IN TXT \"v=DKIM1; k=rsa; p=Zm9vYmFy\"\n"
    "short._domainkey IN TXT \"v=DKIM1; k=rsa; p=" + kRsa512 + "\"\n"
    "testing._domainkey IN TXT \"v=DKIM1; t=y; k=rsa; p=" + kRsa2048a + "\" \"" + kRsa2048b + "\"\n";
// spf.prov.test ends the includes of cust.test without more lookups. mx.prov.test has an address,
// so "mx" terms that reach it do not count as void.
const std::string kProvRecords = "spf IN TXT \"v=spf1 ip4:192.0.2.0/24 -all\"\n"
                                 "mx IN A 192.0.2.10\n";
// bad.other.test holds an ipv6: term, which is no SPF mechanism. A cust.test record that includes
// it must be reported under bad.other.test, not under the customer's name.
const std::string kOtherRecords = "_spf IN TXT \"v=spf1 ip4:198.51.100.0/24 -all\"\n"
                                  "bad IN TXT \"v=spf1 ip4:198.51.100.0/24 ipv6:2001:db8::1 -all\"\n";
// Zone for the punycode form of the Unicode test domain. The stage only finds it by converting
// "例子.test" before querying.
const std::string kIdnRecords = "  IN MX 10 mx.prov.test.\n"
                                "pop IN CNAME pop.prov.test.\n";

// Expected MX answers: mxcount gives how many mxN keys follow, each "MX host" without preference.
// A resolver's extra preference text ("pref: 10") still passes under the default comparison.
const std::string kMxKeys = "mxcount=2\nmx1=MX mx1.provider.test\nmx2=MX mx2.provider.test\n";
// txt holds only a prefix of the served record, yet it passes against the full "... -all" answer.
// spfAnswer is the line the advice prints under the domain.
const std::string kTxtKeys = "txt=TEXT v=spf1 include:spf.provider.test\nspfAnswer=v=spf1 include:spf.provider.test -all\n";
const std::string kPopKeys = "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test\n";

using Events = std::vector<RecordedEvent>;
// Events the stage sends, compared field by field with what EventRecorder captured. The numeric
// first member is matched exactly as given.
const RecordedEvent kStartMx{4, "开始检测DNS的MX记录"};
const RecordedEvent kMxPassed{4, "DNS的MX记录检查成功！"};
const RecordedEvent kStartCname{4, "开始检测DNS的CNAME记录"};
// Sent when no cname keys are configured; the stage then moves straight on to TXT.
const RecordedEvent kCnameSkipped{4, "DNS的CNAME记录地址答案为空，跳过检查！"};
const RecordedEvent kCnameDone{4, "DNS的CNAME记录检查完成！"};
const RecordedEvent kStartTxt{4, "开始检测DNS的TXT记录"};
const RecordedEvent kTxtSkipped{4, "DNS的TXT记录地址答案为空，跳过检查！"};
const RecordedEvent kTxtPassed{4, "DNS的TXT记录检查成功！"};
// The verdict every passing run ends with. runStage waits for a verdict, and nothing may follow
// it.
const RecordedEvent kPassed{0, "DNS检测完成！"};

// The failure advice: three numbered hints, then correctRecords appended as is. Callers pass the
// expected record lines ("   name   TYPE answer\r\n"), and domain defaults to the lab zone.
RecordedEvent advice(const std::string& record, const std::string& correctRecords,
                     const std::string& domain = "lab.test")
{
    return {1, "您DNS域名[ “" + domain + "” ]的" + record + "解析检查失败了，请尝试以下方法解决：\r\n" +
                   "1、请检查您输入的账号和密码是否正确\r\n" +
                   "2、请查看您的DNS配置是否正确，如正确，请稍后在进行重新检测\r\n" +
                   "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：\r\n" + correctRecords};
}

// What follows the advice after a wrong answer: the lines the resolver gave.
Events returned(const std::vector<std::string>& lines)
{
    // A heading event, then one event per answer line in the order given. The last line is always
    // the authority NS line in these tests.
    Events events{{4, "DNS返回的解析地址为："}};
    for (const std::string& line : lines)
        events.push_back({4, line});
    return events;
}

// Concatenates parts in order, so an expectation is built as fixed leading events followed by a
// returned() tail.
Events joined(std::initializer_list<Events> parts)
{
    Events all;
    for (const Events& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

RecordedEvent checkingName(const std::string& name) { return {4, "正在检查CNAME的" + name + "记录！"}; }
RecordedEvent namePassed(const std::string& name) { return {4, "CNAME的" + name + "记录检查成功！"}; }

// One DnsLab and one worker thread serve every test, since DnsChecker and CheckerTaskThread are
// reached only through instance(). Each test only swaps configuration and listener.
class DnsStageTest : public ::testing::Test {
protected:
    // kRight is the one resolver holding all six zones, so every name any test expects to resolve
    // is asked of it, directly or through forward().
    static void SetUpTestSuite()
    {
        lab = std::make_unique<DnsLab>();
        ASSERT_TRUE(lab->addServer(kRight, {{"lab.test", DnsLab::zone("lab.test", kRightRecords)},
                                            {"provider.test", DnsLab::zone("provider.test", kProviderRecords)},
                                            {"cust.test", DnsLab::zone("cust.test", kCustomerRecords)},
                                            {"prov.test", DnsLab::zone("prov.test", kProvRecords)},
                                            {"other.test", DnsLab::zone("other.test", kOtherRecords)},
                                            {"xn--fsqu00a.test", DnsLab::zone("xn--fsqu00a.test", kIdnRecords)}}))
            << lab->error();
        // An empty record list still makes elsewhere.test a zone, so this server answers but holds
        // no lab.test or cust.test data.
        ASSERT_TRUE(lab->addServer(kRefusing, {{"elsewhere.test", DnsLab::zone("elsewhere.test", "")}}))
            << lab->error();
        // kWrong serves lab.test alone; cust.test names asked here get no answer from this zone.
        ASSERT_TRUE(lab->addServer(kWrong, {{"lab.test", DnsLab::zone("lab.test", kWrongRecords)}})) << lab->error();
        ASSERT_TRUE(lab->addSilent(kSilent)) << lab->error();
        // The worker must be running before any stage starts; runStage waits on tasks it executes.
        ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);
    }
    // The worker is shut down before the lab is destroyed, so no task is left querying servers
    // that are going away.
    static void TearDownTestSuite()
    {
        CheckerTaskThread::instance()->shutdown();
        lab.reset();
    }
    // Stops any task still running and drops the listener, since recorders are locals that die
    // with their test. Loading an empty config keeps one test's keys from reaching the next.
    void TearDown() override
    {
        DnsChecker::instance()->stop();
        DnsChecker::instance()->listener = nullptr;
        Config::instance()->load("");
    }

    // [DnsCheck] with these resolvers and keys, and short query bounds.
    void configure(const std::vector<std::string>& local, const std::string& publicDns, const std::string& keys,
                   int queryTimeoutMs = 200)
    {
        // One nameserver line per address, in list order. Several tests depend on the stage
        // keeping this order when deciding.
        std::string resolvConf;
        for (const std::string& address : local)
            resolvConf += "nameserver " + address + "\n";
        // publicDns is a ';'-separated list. queryRetries=0 makes a silent resolver cost exactly
        // one queryTimeout (200 ms by default). The caller's keys come last as further lines of
        // the same [DnsCheck] section.
        Config::instance()->load("[DnsCheck]\nresolvConf=" + dir.write("resolv.conf", resolvConf) + "\npublicDns=" +
                                 publicDns + "\nqueryTimeout=" + std::to_string(queryTimeoutMs) +
                                 "\nqueryRetries=0\n" + keys);
    }

    // Starts the stage for alice@lab.test; returns the id of its task.
    static std::string startStage(EventRecorder& recorder, const std::string& address = "alice@lab.test")
    {
        // The listener is set before init and start, so the first event cannot be sent before
        // anyone records it.
        DnsChecker* checker = DnsChecker::instance();
        checker->listener = &recorder;
        checker->init(address);
        checker->start();
        return checker->getTaskId();
    }

    // The worker destroys a task right after its execute() returns.
    static void waitForTaskEnd(const std::string& taskId)
    {
        ::waitForTaskEnd(taskId, std::chrono::seconds(30));
        // After waitForTaskEnd the worker must no longer know the task, i.e. it has returned from
        // execute() and been destroyed.
        EXPECT_EQ(CheckerTaskThread::instance()->findTask(taskId), nullptr);
    }

    // Runs the stage to its end and returns every event it sent.
    Events runStage(const std::vector<std::string>& local, const std::string& publicDns, const std::string& keys,
                    const std::string& address = "alice@lab.test")
    {
        // Each run writes a fresh resolv.conf and reloads the whole config, so cases of one table
        // never share keys.
        configure(local, publicDns, keys);
        EventRecorder recorder;
        const std::string taskId = startStage(recorder, address);
        // Fails the test if no verdict arrives within the recorder's limit; the events so far are
        // still returned for comparison.
        EXPECT_TRUE(recorder.waitForVerdict());
        waitForTaskEnd(taskId);  // nothing may come after the verdict
        // Cleared before recorder goes out of scope, so a late event cannot reach a destroyed
        // recorder.
        DnsChecker::instance()->listener = nullptr;
        return recorder.events();
    }

    // Created in SetUpTestSuite, reset in TearDownTestSuite; shared by every test of the suite.
    static std::unique_ptr<DnsLab> lab;
    // Per-test directory holding the resolv.conf written by configure().
    TempDir dir;
};
std::unique_ptr<DnsLab> DnsStageTest::lab;

// Each case configures resolvers and keys, runs the stage to its verdict and compares the whole
// event list, so an added, missing or reordered event fails it.
TEST_F(DnsStageTest, EventSequences)
{
    const std::string ns = "NS lab.test ns1.lab.test";  // the authority section of every reply
    // kWrong's MX answer as the stage prints it, followed by the NS line every reply carries.
    const Events wrongMx = returned({"MX mx.elsewhere.test pref: 10", ns});
    // Advice text built from the keys: each mxN under the bare domain, each CNAME name after
    // substitution, then spfAnswer under the domain. Keys that are absent add no line.
    const std::string standardRecords = "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                                        "   pop.lab.test  CNAME pop.provider.test\r\n"
                                        "   lab.test  v=spf1 include:spf.provider.test -all\r\n";
    // local becomes resolv.conf; publicDns is the fallback list tried after local resolvers fail
    // or answer wrongly.
    struct Case {
        const char* what;
        std::vector<std::string> local;
        std::string publicDns;
        std::string keys;
        Events expected;
    };
    // In the first case the right local answer makes kWrong irrelevant. In the third, a
    // public-only pass ends the stage at once with advice to use kRight as local DNS, skipping
    // CNAME and TXT. "not-an-address" in the list must not stop the run. With versionUse=true, the
    // ';'-separated cnameAnswer1 splits the advice into two editions. A wrong CNAME stops before
    // smtp is asked, and a missing record yields advice with no returned lines.
    const std::vector<Case> cases = {
        {"a silent local resolver, then a right one", {kSilent, kRight}, kWrong, kMxKeys,
         {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped, kPassed}},
        {"all three records right", {kRight}, "", kMxKeys + kPopKeys + kTxtKeys,
         {kStartMx, kMxPassed, kStartCname, checkingName("pop.lab.test"), namePassed("pop.lab.test"), kCnameDone,
          kStartTxt, kTxtPassed, kPassed}},
        {"local resolvers wrong or absent, the first public one right", {kWrong, kNothing},
         kRight + ";" + kWrong, kMxKeys,
         {kStartMx, kMxPassed, {1, "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为：" + kRight}}},
        {"no resolver right", {kWrong}, kSilent + ";" + kNothing + ";not-an-address",
         kMxKeys + kPopKeys + kTxtKeys, joined({{kStartMx, advice("MX", standardRecords)}, wrongMx})},
        {"no resolver right, both editions", {kWrong}, "",
         kMxKeys + "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test;CNAME pop.pro\n" +
             kTxtKeys + "versionUse=true\n",
         joined({{kStartMx, advice("MX", "   标准版解析：\r\n   lab.test   MX mx1.provider.test\r\n"
                                         "   lab.test   MX mx2.provider.test\r\n"
                                         "   pop.lab.test  CNAME pop.provider.test\r\n   专业版解析：\r\n"
                                         "   pop.lab.test  CNAME pop.pro\r\n"
                                         "   lab.test  v=spf1 include:spf.provider.test -all\r\n")},
                 wrongMx})},
        {"a wrong CNAME stops before the later names", {kRight}, "",
         kMxKeys + "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.other.test\n"
                   "cnameDomain2=smtp.Default_Domain\ncnameAnswer2=CNAME smtp.provider.test\n",
         joined({{kStartMx, kMxPassed, kStartCname, checkingName("pop.lab.test"),
                  {1, "您的CNAME记录解析地址错误，请您联系你的域名运营商进行修改。\r\n"},
                  advice("CNAME", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                                  "   pop.lab.test  CNAME pop.other.test\r\n"
                                  "   smtp.lab.test  CNAME smtp.provider.test\r\n")},
                 returned({"CNAME pop.provider.test", ns})})},
        {"a name without CNAME is a failed query: the advice alone", {kRight}, "",
         kMxKeys + "cnamecount=1\ncnameDomain1=www.Default_Domain\ncnameAnswer1=CNAME www.provider.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("www.lab.test"),
          advice("CNAME", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                          "   www.lab.test  CNAME www.provider.test\r\n")}},
        {"an empty CNAME answer is skipped and the next name asked", {kRight}, "",
         kMxKeys + "cnamecount=2\ncnameDomain1=imap.Default_Domain\ncnameAnswer1=\n"
                   "cnameDomain2=smtp.Default_Domain\ncnameAnswer2=CNAME smtp.provider.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("imap.lab.test"),
          {4, "CNAME的imap.lab.test记录地址答案为空，跳过检查！"}, checkingName("smtp.lab.test"),
          namePassed("smtp.lab.test"), kCnameDone, kStartTxt, kTxtSkipped, kPassed}},
        {"a wrong TXT", {kWrong, kRight}, "", kMxKeys + "txt=TEXT v=spf1 include:spf.other.test;TEXT v=spf1 a\n",
         joined({{kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt,
                  {1, "您的TXT记录解析地址lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
                  advice("TXT", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n")},
                 returned({"TEXT v=spf1 include:spf.provider.test -all", ns})})},
        {"MX skipped: CNAME and TXT asked of the first resolver that answers", {kSilent, kNothing},
         kRight + ";" + kWrong, kPopKeys + kTxtKeys,
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, checkingName("pop.lab.test"),
          namePassed("pop.lab.test"), kCnameDone, kStartTxt, kTxtPassed, kPassed}},
        {"MX skipped and no resolver answers", {kSilent}, kNothing, kPopKeys + kTxtKeys,
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname,
          advice("CNAME", "   pop.lab.test  CNAME pop.provider.test\r\n"
                          "   lab.test  v=spf1 include:spf.provider.test -all\r\n")}},
        {"MX and CNAME skipped: TXT asked of the first resolver that answers", {kNothing}, kRight, kTxtKeys,
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt, kTxtPassed, kPassed}},
        {"mxDomain and txtDomain name other records; the advice names the domain", {kRight}, "",
         "mxDomain=alt.lab.test\nmxcount=1\nmx1=MX mx9.provider.test\ntxtDomain=alt.lab.test\ntxt=TEXT v=spf1 a\n",
         joined({{kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt,
                  {1, "您的TXT记录解析地址alt.lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
                  advice("TXT", "   lab.test   MX mx9.provider.test\r\n")},
                 returned({"TEXT v=spf1 -all", ns})})},
        {"strict comparison wants the whole line", {kRight}, "", "checkType=0\nmxcount=1\nmx1=MX mx1.provider.test\n",
         joined({{kStartMx, advice("MX", "   lab.test   MX mx1.provider.test\r\n")},
                 returned({"MX mx1.provider.test pref: 10", "MX mx2.provider.test pref: 20", ns})})},
        {"nothing configured at all passes without a query", {kSilent}, "", "",
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped,
          kPassed}},
    };
    // c.what names the failing case in the output, since all cases share one test.
    for (const Case& c : cases)
        EXPECT_EQ(runStage(c.local, c.publicDns, c.keys), c.expected) << c.what;
}

// The MX query goes to every resolver of a list at once, yet the stage decides in list
// order: the log tells the same story as asking one resolver after the other.
TEST_F(DnsStageTest, ResolversOfAListDecideInListOrder)
{
    // REFUSED maps to kNothing, where nothing listens, not to kRefusing.
    enum Kind { SILENT, REFUSED, WRONG, RIGHT };
    const std::map<Kind, std::string> addressOf = {
        {SILENT, kSilent}, {REFUSED, kNothing}, {WRONG, kWrong}, {RIGHT, kRight}};
    // What the sequential stage logs: each resolver tried in turn until the right one.
    auto sequentialStory = [&](const std::vector<Kind>& list, bool& found) {
        std::vector<std::string> story;
        for (Kind kind : list) {
            if (found)
                break;
            story.push_back("try " + addressOf.at(kind));
            if (kind == SILENT || kind == REFUSED)
                story.push_back("failed " + addressOf.at(kind));
            else if (kind == WRONG)
                story.push_back("wrong");
            else
                story.push_back("passed"), found = true;
        }
        return story;
    };
    // The same steps as the log shows them.
    auto loggedStory = [](const std::string& log) {
        std::vector<std::string> story;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const std::string tryTag = "DNS address try, address is [";
            const std::string failTag = "DnsCheckTask, [DNS Address ";
            if (const auto at = line.find(tryTag); at != std::string::npos)
                story.push_back("try " + line.substr(at + tryTag.size(), line.find(']', at) - at - tryTag.size()));
            else if (const auto failed = line.find(failTag);
                     failed != std::string::npos && line.find("Query FAILED") != std::string::npos)
                story.push_back("failed " + line.substr(failed + failTag.size(),
                                                        line.find(' ', failed + failTag.size()) -
                                                            failed - failTag.size()));
            else if (line.find("DNS CHECK FAILED") != std::string::npos)
                story.push_back("wrong");
            else if (line.find("DNS MX Check completed!") != std::string::npos)
                story.push_back("passed");
        }
        return story;
    };
    // A local pass with MX keys only: CNAME and TXT are skipped and the run passes.
    const Events localPassed = {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped, kPassed};
    struct Case {
        std::vector<Kind> local;
        std::vector<Kind> publicList;
        Events expected;
    };
    // E.g. {REFUSED, WRONG} then {SILENT, RIGHT} must log try/failed kNothing, try/wrong kWrong,
    // try/failed kSilent, try/passed kRight, even though kRight may reply first. The last case has
    // no right resolver, so the advice shows kWrong's answer.
    const std::vector<Case> cases = {
        {{RIGHT, SILENT, REFUSED, WRONG}, {}, localPassed},
        {{SILENT, RIGHT, REFUSED, WRONG}, {}, localPassed},
        {{SILENT, REFUSED, RIGHT, WRONG}, {}, localPassed},
        {{WRONG, REFUSED, SILENT, RIGHT}, {SILENT}, localPassed},
        {{REFUSED, WRONG}, {SILENT, RIGHT},
         {kStartMx, kMxPassed, {1, "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为：" + kRight}}},
        {{REFUSED}, {SILENT, WRONG},
         joined({{kStartMx, advice("MX", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n")},
                 returned({"MX mx.elsewhere.test pref: 10", "NS lab.test ns1.lab.test"})})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> local;
        std::string publicDns;
        for (Kind kind : c.local)
            local.push_back(addressOf.at(kind));
        for (Kind kind : c.publicList)
            publicDns += addressOf.at(kind) + ";";
        // Must start false for each case, or a pass in the previous case would empty this one's
        // expected story.
        bool found = false;
        std::vector<std::string> expectedStory = sequentialStory(c.local, found);
        const std::vector<std::string> publicStory = sequentialStory(c.publicList, found);
        expectedStory.insert(expectedStory.end(), publicStory.begin(), publicStory.end());

        Events events;
        // logDuring captures whatever the stage logs while the run lasts; the story is compared
        // separately from the events.
        const std::string log = logDuring([&] { events = runStage(local, publicDns, kMxKeys); });
        EXPECT_EQ(events, c.expected) << publicDns;
        EXPECT_EQ(loggedStory(log), expectedStory) << publicDns;
    }
}

// After a passed TXT check the domain's SPF record must be one that receivers accept.
TEST_F(DnsStageTest, SpfValidity)
{
    // No MX or CNAME keys. The bare "TEXT v=spf1" prefix lets any SPF record pass the TXT check,
    // so each case reaches the SPF validity check that follows it.
    const std::string keys = "txt=TEXT v=spf1\nspfAnswer=v=spf1 mx -all\n";
    // Every case shares these events and differs only in the verdict appended after TXT passes.
    const Events checked = {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt,
                            kTxtPassed};
    auto failure = [](const std::string& text) { return RecordedEvent{1, text}; };
    struct Case {
        const char* domain;
        RecordedEvent verdict;
    };
    // ten reaches exactly the 10-lookup limit and passes; eleven and loop each reach 11 and fail.
    // split passes because "v=spf10" is no SPF record, leaving a single one. two has two spf1
    // records and fails, quoting the first one served.
    const std::vector<Case> cases = {
        {"lab.test", kPassed},    // one record, one include
        {"split.lab.test", kPassed},  // one record in three strings beside a "v=spf10" one
        {"ten.lab.test", kPassed},    // 10 lookups through three levels of includes
        {"two.lab.test", failure("您的域名two.lab.test有2条SPF记录，收件服务器会判定SPF无效，"
                                 "请联系您的域名运营商只保留一条：v=spf1 mx -all")},
        {"eleven.lab.test", failure("您的域名eleven.lab.test的SPF记录需要11次DNS查询，超过了10次的上限，"
                                    "收件服务器会判定SPF无效，请联系您的域名运营商精简SPF记录")},
        {"loop.lab.test", failure("您的域名loop.lab.test的SPF记录需要11次DNS查询，超过了10次的上限，"
                                  "收件服务器会判定SPF无效，请联系您的域名运营商精简SPF记录")},
        {"missing.lab.test", failure("您的域名missing.lab.test的SPF记录引用的nowhere.lab.test无法解析，"
                                     "收件服务器会判定SPF无效，请联系您的域名运营商修改SPF记录")},
    };
    for (const Case& c : cases) {
        Events expected = checked;
        expected.push_back(c.verdict);
        // The domain under test comes from the address, so each case checks a different name in
        // the same zone.
        EXPECT_EQ(runStage({kRight}, "", keys, std::string("alice@") + c.domain), expected) << c.domain;
    }
}

TEST_F(DnsStageTest, DkimAndDmarc)
{
    // With kMxKeys only, MX passes and CNAME and TXT are skipped; DKIM and DMARC follow the TXT
    // step.
    const Events mxPassed = {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped};
    const RecordedEvent startDkim{4, "开始检测DNS的DKIM记录"};
    const RecordedEvent dkimPassed{4, "DNS的DKIM记录检查成功！"};
    const RecordedEvent startDmarc{4, "开始检测DNS的DMARC记录"};
    const RecordedEvent dmarcPassed{4, "DNS的DMARC记录检查成功！"};
    const std::string mxLines = "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n";
    // Appends a case's tail events to the common head, keeping the head in one place.
    auto events = [&](Events tail) {
        Events all = mxPassed;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* what;
        std::string keys;
        Events expected;
    };
    const std::string ns = "NS lab.test ns1.lab.test";
    // With dkimDomain unset, the DMARC name defaults to _dmarc plus the domain, as the advice line
    // "_dmarc.lab.test" shows. A wrong DKIM fails before DMARC is asked. A DMARC name with no
    // record gives the advice alone. An empty answer, or an empty name, skips that check entirely,
    // with no start event.
    const std::vector<Case> cases = {
        {"both right", "dkimDomain=s1._domainkey.Default_Domain\ndkim=TEXT v=DKIM1\ndmarc=TEXT v=DMARC1\n",
         events({startDkim, dkimPassed, startDmarc, dmarcPassed, kPassed})},
        {"a DKIM name behind a CNAME", "dkimDomain=s2._domainkey.Default_Domain\ndkim=CNAME s2.dkim.lab.test\n",
         events({startDkim, dkimPassed, kPassed})},
        {"a wrong DKIM", "dkimDomain=s1._domainkey.Default_Domain\ndkim=TEXT v=DKIM2\ndmarc=TEXT v=DMARC1\n",
         joined({events({startDkim, {1, "您的域名lab.test的DKIM记录中v=DKIM1，应为DKIM2，请联系您的域名运营商修改"},
                         advice("DKIM", mxLines + "   s1._domainkey.lab.test  TEXT v=DKIM2\r\n"
                                                  "   _dmarc.lab.test  TEXT v=DMARC1\r\n")}),
                 returned({"TEXT v=DKIM1; k=rsa; p=" + kRsa1024, ns})})},
        {"a wrong DMARC", "dmarc=TEXT v=DMARC1; p=none\n",
         joined({events({startDmarc, {1, "您的域名lab.test的DMARC记录中p=reject，应为none，请联系您的域名运营商修改"},
                         advice("DMARC", mxLines + "   _dmarc.lab.test  TEXT v=DMARC1; p=none\r\n")}),
                 returned({"TEXT v=DMARC1; p=reject", ns})})},
        {"a missing DMARC record: the advice alone", "dmarcDomain=_dmarc.provider.test\ndmarc=TEXT v=DMARC1\n",
         events({startDmarc, advice("DMARC", mxLines + "   _dmarc.provider.test  TEXT v=DMARC1\r\n")})},
        {"a name without answers, or answers without a name: not checked",
         "dkimDomain=s1._domainkey.Default_Domain\ndkim=\ndmarcDomain=\ndmarc=TEXT v=DMARC1\n", events({kPassed})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runStage({kRight}, "", kMxKeys + c.keys), c.expected) << c.what;
}

// The records of a customer's domain read as mail servers read them: names without case,
// SPF, DKIM and DMARC as records, the resolver that answers, internationalised domains.
TEST_F(DnsStageTest, ReadAsMailServersDo)
{
    // Authority line of every cust.test reply, ending each returned() tail.
    const std::string ns = "NS cust.test ns1.cust.test";
    const RecordedEvent mxSkipped{4, "MX 标准答案为空，跳过MX记录检查！"};
    const Events untilTxt = {kStartMx, mxSkipped, kStartCname, kCnameSkipped, kStartTxt};
    const Events txtSkipped = {kStartMx, mxSkipped, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped};
    // Expected MX for cust.test names; compared with the zone's answers case-insensitively and
    // ignoring a trailing dot.
    const std::string mxKey = "mxcount=1\nmx1=MX mx.prov.test\n";
    const std::string spfKey = "txt=TEXT v=spf1 include:spf.prov.test\n";
    // SPF failures come after TXT has passed, so the expected events include kTxtPassed before the
    // failure verdict.
    auto spfFails = [&](const std::string& text) { return joined({untilTxt, {kTxtPassed, {1, text}}}); };
    const std::string spfEnding = "，收件服务器会判定SPF无效，请联系您的域名运营商修改SPF记录";
    auto syntaxError = [&](const std::string& domain, const std::string& term) {
        return spfFails("您的域名" + domain + "的SPF记录有语法错误（" + term + "）" + spfEnding);
    };
    const RecordedEvent startDkim{4, "开始检测DNS的DKIM记录"};
    const RecordedEvent dkimPassed{4, "DNS的DKIM记录检查成功！"};
    const RecordedEvent startDmarc{4, "开始检测DNS的DMARC记录"};
    const RecordedEvent dmarcPassed{4, "DNS的DMARC记录检查成功！"};
    // The selector name is substituted into dkimDomain; "TEXT v=DKIM1" is a prefix that the record
    // at that selector must match.
    auto dkimKeys = [](const std::string& selector) {
        return "dkimDomain=" + selector + "._domainkey.Default_Domain\ndkim=TEXT v=DKIM1\n";
    };
    auto dkimFails = [&](const std::string& text) { return joined({txtSkipped, {startDkim, {1, text}}}); };
    // Asks for p=reject; records with other tags still pass, since tags are compared one by one.
    const std::string dmarcKey = "dmarc=TEXT v=DMARC1; p=reject\n";
    auto dmarcFails = [&](const std::string& text) { return joined({txtSkipped, {startDmarc, {1, text}}}); };
    const std::string dmarcIgnored = "，收件服务器会忽略DMARC策略，请联系您的域名运营商";
    // Cases ask kRight unless they list other local resolvers.
    struct Case {
        const char* what;
        std::string address;
        std::string keys;
        Events expected;
        std::vector<std::string> local = {kRight};
    };
    // gateway passes with a note because preference 5 beats 10. slip's zone name lacks a final dot
    // and becomes mx.prov.test.cust.test. voids makes 3 lookups with no result against a limit of
    // 2. manymx's mx returns 11 names (0 to 10). sub has no _dmarc record of its own and falls
    // back to _dmarc.cust.test. In tags, p=Quarantine and D@ differ only in case, and adkim=r is
    // the default. xn--zz.test fails before any check starts.
    const std::vector<Case> cases = {
        // Names compare as DNS names.
        {"capital letters in the typed domain: the domain is asked in lower case", "alice@Ok.Cust.TEST",
         mxKey + "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.prov.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("pop.ok.cust.test"), namePassed("pop.ok.cust.test"),
          kCnameDone, kStartTxt, kTxtSkipped, kPassed}},
        {"capital letters in the zone's records", "alice@upper.cust.test", mxKey,
         {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped, kPassed}},
        {"configured answers with a trailing dot", "alice@ok.cust.test",
         "mxcount=1\nmx1=MX mx.prov.test.\ncnamecount=1\ncnameDomain1=pop.Default_Domain\n"
         "cnameAnswer1=CNAME pop.prov.test.\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("pop.ok.cust.test"), namePassed("pop.ok.cust.test"),
          kCnameDone, kStartTxt, kTxtSkipped, kPassed}},
        {"the missing-dot slip in the zone", "alice@slip.cust.test", mxKey,
         joined({{kStartMx, advice("MX", "   slip.cust.test   MX mx.prov.test\r\n", "slip.cust.test")},
                 returned({"MX mx.prov.test.cust.test pref: 10", ns})})},
        {"a better-preference MX elsewhere passes with a note", "alice@gateway.cust.test", mxKey,
         {kStartMx, kMxPassed,
          {4, "注意：mx.other.test（优先级5）比mx.prov.test优先，发往您邮箱的邮件会先投递到该服务器"}, kStartCname,
          kCnameSkipped, kStartTxt, kTxtSkipped, kPassed}},
        // SPF as receivers read it.
        {"SPF with a second sender", "alice@second.cust.test", spfKey, joined({untilTxt, {kTxtPassed, kPassed}})},
        {"SPF split into strings", "alice@split.cust.test", spfKey, joined({untilTxt, {kTxtPassed, kPassed}})},
        {"V=SPF1 in capitals", "alice@capitals.cust.test", spfKey, joined({untilTxt, {kTxtPassed, kPassed}})},
        {"v=spf10 is no SPF record", "alice@spf10.cust.test", spfKey,
         joined({untilTxt,
                 {{1, "您的TXT记录解析地址spf10.cust.test错误，请您联系你的域名运营商进行修改。\r\n"},
                  advice("TXT", "", "spf10.cust.test")},
                 returned({"TEXT v=spf10 include:spf.prov.test -all", ns})})},
        {"+all", "alice@open.cust.test", spfKey,
         spfFails("您的域名open.cust.test的SPF记录以+all结尾，允许任何服务器以您的域名发信，"
                  "请联系您的域名运营商修改为~all或-all")},
        {"?all", "alice@neutral.cust.test", spfKey,
         spfFails("您的域名neutral.cust.test的SPF记录以?all结尾，允许任何服务器以您的域名发信，"
                  "请联系您的域名运营商修改为~all或-all")},
        {"an unknown mechanism", "alice@ipv4.cust.test", spfKey, syntaxError("ipv4.cust.test", "ipv4:192.0.2.7")},
        {"a prefix length over 32", "alice@prefix.cust.test", spfKey, syntaxError("prefix.cust.test", "ip4:192.0.2.7/33")},
        {"two redirects", "alice@redirects.cust.test", spfKey, syntaxError("redirects.cust.test", "redirect=spf.prov.test")},
        {"a blank after include:", "alice@blank.cust.test", spfKey, syntaxError("blank.cust.test", "include:")},
        {"a bad macro", "alice@macro.cust.test", spfKey, syntaxError("macro.cust.test", "exists:%{x}.cust.test")},
        {"a syntax error in an included record names that domain", "alice@included.cust.test", spfKey,
         syntaxError("bad.other.test", "ipv6:2001:db8::1")},
        {"three void lookups", "alice@voids.cust.test", spfKey,
         spfFails("您的域名voids.cust.test的SPF记录中有3次查询没有结果，超过了2次的上限" + spfEnding)},
        {"an mx with 11 names", "alice@manymx.cust.test", spfKey,
         spfFails("您的域名manymx.cust.test的SPF记录中mx返回了11个名称，超过了10个的上限" + spfEnding)},
        // DMARC as receivers read it.
        {"DMARC missing at the name, present at the organizational domain", "alice@sub.cust.test", dmarcKey,
         joined({txtSkipped, {startDmarc, dmarcPassed, kPassed}})},
        {"two DMARC records", "alice@two.cust.test", dmarcKey,
         dmarcFails("您的域名two.cust.test有2条DMARC记录" + dmarcIgnored + "只保留一条")},
        {"p=none where p=reject is expected", "alice@lax.cust.test", dmarcKey,
         joined({txtSkipped,
                 {startDmarc, {1, "您的域名lax.cust.test的DMARC记录中p=none，应为reject，请联系您的域名运营商修改"},
                  advice("DMARC", "   _dmarc.lax.cust.test  TEXT v=DMARC1; p=reject\r\n", "lax.cust.test")},
                 returned({"TEXT v=DMARC1; p=none", ns})})},
        {"pct over 100", "alice@pct.cust.test", dmarcKey,
         dmarcFails("您的域名pct.cust.test的DMARC记录有语法错误（pct=150）" + dmarcIgnored + "修改")},
        {"a report address that is no mailto URI", "alice@http.cust.test", dmarcKey,
         dmarcFails("您的域名http.cust.test的DMARC记录有语法错误（rua=https://cust.test/r）" + dmarcIgnored + "修改")},
        {"no policy", "alice@nop.cust.test", dmarcKey,
         dmarcFails("您的域名nop.cust.test的DMARC记录有语法错误（p）" + dmarcIgnored + "修改")},
        {"tags compared in any order, with defaults", "alice@tags.cust.test",
         "dmarc=v=DMARC1; p=Quarantine; pct=100; adkim=r; rua=mailto:D@cust.test\n",
         joined({txtSkipped, {startDmarc, dmarcPassed, kPassed}})},
        {"checkType 0 does not stop a DMARC record from passing", "alice@cust.test", "checkType=0\n" + dmarcKey,
         joined({txtSkipped, {startDmarc, dmarcPassed, kPassed}})},
        // DKIM as verifiers read it.
        {"a DKIM key without v=", "alice@cust.test", dkimKeys("nov"), joined({txtSkipped, {startDkim, dkimPassed, kPassed}})},
        {"a revoked key", "alice@cust.test", dkimKeys("revoked"),
         dkimFails("您的域名cust.test的DKIM密钥（revoked）已被撤销，收件服务器无法验证邮件签名，请联系邮箱服务商")},
        {"a key that does not decode", "alice@cust.test", dkimKeys("garbage"),
         dkimFails("您的域名cust.test的DKIM密钥（garbage）无法解析，收件服务器无法验证邮件签名，请联系邮箱服务商")},
        {"a 512-bit key", "alice@cust.test", dkimKeys("short"),
         dkimFails("您的域名cust.test的DKIM密钥（short）只有512位，收件服务器会拒绝该密钥的签名，请联系邮箱服务商")},
        {"a key in test mode, split into strings", "alice@cust.test", dkimKeys("testing"),
         joined({txtSkipped, {startDkim, dkimPassed, {4, "注意：DKIM密钥（testing）处于测试模式（t=y）"}, kPassed}})},
        // The resolvers and the address.
        {"a REFUSED first resolver with MX not configured", "alice@ok.cust.test",
         "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.prov.test\n",
         {kStartMx, mxSkipped, kStartCname, checkingName("pop.ok.cust.test"), namePassed("pop.ok.cust.test"),
          kCnameDone, kStartTxt, kTxtSkipped, kPassed},
         {kRefusing, kRight}},
        {"a domain that is no domain name", "alice@xn--zz.test", mxKey, {{1, "邮箱域名xn--zz.test不是有效的域名"}}},
    };
    // Each run reloads config, so the next case sees only its own keys.
    for (const Case& c : cases)
        EXPECT_EQ(runStage(c.local, "", c.keys, c.address), c.expected) << c.what;

    // A Unicode domain and its punycode form are asked, and reported, alike.
    const std::string keys = mxKey + "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.prov.test\n";
    // One expectation for all three spellings: the stage reports names in lower-case punycode
    // whatever form was typed.
    const Events idn = {kStartMx, kMxPassed, kStartCname, checkingName("pop.xn--fsqu00a.test"),
                        namePassed("pop.xn--fsqu00a.test"), kCnameDone, kStartTxt, kTxtSkipped, kPassed};
    // The Unicode form must be converted before querying, since kRight holds only the xn-- zone.
    EXPECT_EQ(runStage({kRight}, "", keys, "alice@例子.test"), idn);
    EXPECT_EQ(runStage({kRight}, "", keys, "alice@xn--fsqu00a.test"), idn);
    // Capitals in punycode are lowered like any other name.
    EXPECT_EQ(runStage({kRight}, "", keys, "alice@XN--FSQU00A.TEST"), idn);
}

// The name a query asks (labels joined by dots), or "" when it cannot be read.
std::string questionName(const ScriptedDnsServer::Datagram& query)
{
    // Skips the 12-byte header and reads length-prefixed labels until a zero byte. E.g. 6"broken"
    // 4"cust" 4"test" 0 gives "broken.cust.test".
    std::string name;
    for (size_t at = 12; at < query.size() && query[at] != 0; at += query[at] + 1u) {
        // A label longer than what remains of the datagram makes the name unreadable, so "" is
        // returned rather than reading past the end.
        if (at + 1 + query[at] > query.size())
            return std::string();
        if (!name.empty())
            name += '.';
        name.append(query.begin() + static_cast<long>(at) + 1, query.begin() + static_cast<long>(at) + 1 + query[at]);
    }
    return name;
}

// Hands a query to the resolver at `address` and brings back its reply (none after 2 s).
std::vector<ScriptedDnsServer::Datagram> forward(const ScriptedDnsServer::Datagram& query, const std::string& address)
{
    // Port 53 is used unless the address itself carries another; an unparsable address forwards
    // nothing.
    SocketAddress server;
    if (!parseResolverAddress(address, 53, server))
        return {};
    // A connected UDP socket, so recv only accepts datagrams from the resolver the query went to.
    const int fd = ::socket(server.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // 65535 is the largest UDP payload, so no reply is truncated; the buffer is shrunk to what
    // arrived.
    ScriptedDnsServer::Datagram reply(65535);
    ssize_t got = -1;
    pollfd ready{fd, POLLIN, 0};
    // Each step runs only if the one before succeeded; any failure, or no reply within 2000 ms,
    // leaves got at -1.
    if (fd >= 0 && ::connect(fd, server.get(), server.length) == 0 &&
        ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size()) && ::poll(&ready, 1, 2000) == 1)
        got = ::recv(fd, reply.data(), reply.size(), 0);
    if (fd >= 0)
        ::close(fd);
    // An empty list makes the scripted server send nothing, which the stage sees as a timeout.
    if (got <= 0)
        return {};
    reply.resize(static_cast<size_t>(got));
    // One reply datagram, handed back to be sent for the query.
    return {reply};
}

// An include that gets SERVFAIL, or no answer in time, is a temporary error: a resolver in
// front of the real one fails those two names and passes every other query on.
TEST_F(DnsStageTest, SpfTemporaryErrors)
{
    // A fresh address, so this resolver cannot clash with the lab's servers.
    const std::string address = uniqueLoopbackAddress();
    // broken.cust.test gets a header-only reply built from the query. slow.cust.test gets nothing,
    // so the stage waits out its 200 ms queryTimeout. Every other name, spf.prov.test included, is
    // answered by kRight.
    ScriptedDnsServer resolver(address, 53, [](const ScriptedDnsServer::Datagram& query) {
        const std::string name = questionName(query);
        if (name == "broken.cust.test")
            return std::vector<ScriptedDnsServer::Datagram>{ScriptedDnsServer::replyHeader(query, 2, 0)};
        if (name == "slow.cust.test")
            return std::vector<ScriptedDnsServer::Datagram>{};
        return forward(query, kRight);
    });
    // Without a bound socket every query would time out and the expectations would be meaningless.
    ASSERT_TRUE(resolver.listening());
    const Events untilTxt = {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt,
                             kTxtPassed};
    // Each domain includes spf.prov.test, which resolves, and one target this resolver fails, so
    // the verdict must name that target.
    for (const auto& [domain, target] : {std::pair{"servfail.cust.test", "broken.cust.test"},
                                         std::pair{"timeout.cust.test", "slow.cust.test"}}) {
        Events expected = untilTxt;
        expected.push_back({1, std::string("您的域名") + domain + "的SPF记录引用的" + target +
                                   "暂时无法查询，收件服务器可能会延迟接收邮件，请稍后重新检测"});
        // The scripted resolver is the only local one and no public list is set, so every query
        // passes through it.
        EXPECT_EQ(runStage({address}, "", "txt=TEXT v=spf1 include:spf.prov.test\n", std::string("alice@") + domain),
                  expected)
            << domain;
    }
}

TEST_F(DnsStageTest, PassedCnameRecordsTheMailHosts)
{
    // pop passes and is recorded. www has an empty answer and is skipped, so no host is recorded
    // for it.
    runStage({kRight}, "",
             kMxKeys + "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test\n"
                       "cnameDomain2=www.Default_Domain\ncnameAnswer2=\n");
    // Read after runStage returns, when the task has ended and no longer changes them.
    DnsFindings found = DnsChecker::instance()->findings();
    // The host comes from the configured answer that passed: pop.provider.test.
    EXPECT_EQ(found.hostOf(MailService::Pop3), "pop.provider.test");
    EXPECT_EQ(found.hostOf(MailService::Imap), "");
    EXPECT_EQ(found.hostOf(MailService::Smtp), "");

    // A later run finds afresh: a host of an earlier run is not carried over.
    runStage({kWrong}, "", "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider\n");
    // kWrong answers pop.elsewhere.test, so this run's CNAME fails and the Pop3 host from the
    // first run must be gone.
    EXPECT_EQ(DnsChecker::instance()->findings().hostOf(MailService::Pop3), "");
}

TEST_F(DnsStageTest, PauseEndsTheQueryAndSilencesTheRunningStage)
{
    // With no retries, one query to kSilent would hold the task for 30 s; kRight as public
    // resolver is never reached.
    configure({kSilent}, kRight, kMxKeys, 30000);  // the silent resolver's query would last 30 s
    EventRecorder recorder;
    const std::string taskId = startStage(recorder);
    // Pause once the task has begun: it is then waiting on the silent resolver.
    recorder.waitForCount(1, std::chrono::seconds(30));
    const auto pausedAt = std::chrono::steady_clock::now();
    // stop() from the test thread, while the worker is blocked waiting on kSilent.
    DnsChecker::instance()->stop();
    waitForTaskEnd(taskId);
    // Ending within 2 s of a 30 s query shows stop() cuts the wait short rather than letting it
    // expire.
    EXPECT_LT(std::chrono::steady_clock::now() - pausedAt, std::chrono::seconds(2));
    // No verdict and no event after the start: a stopped stage stays silent.
    EXPECT_EQ(recorder.events(), Events{kStartMx});
}

}  // namespace
