// The DNS stage end to end: DnsChecker on the worker thread against real nsd resolvers
// that are right or wrong, silent resolvers and addresses where nothing listens.
#include "checks/dns/DnsChecker.h"
#include "framework/CheckerTaskThread.h"
#include "platform/util/Config.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TaskWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>

namespace {

const std::string kRight = processLoopbackAddress(11);
const std::string kWrong = processLoopbackAddress(12);
const std::string kSilent = processLoopbackAddress(13);
const std::string kNothing = processLoopbackAddress(14);

const std::string kRightRecords = "  IN MX 10 mx1.provider.test.\n"
                                  "  IN MX 20 mx2.provider.test.\n"
                                  "  IN TXT \"v=spf1 include:spf.provider.test -all\"\n"
                                  "pop IN CNAME pop.provider.test.\n"
                                  "smtp IN CNAME smtp.provider.test.\n"
                                  "www IN A 127.0.0.1\n"
                                  "alt IN MX 5 mx9.provider.test.\n"
                                  "alt IN TXT \"v=spf1 -all\"\n"
                                  "s1._domainkey IN TXT \"v=DKIM1; k=rsa; p=MIGfMA0\"\n"
                                  "s2._domainkey IN CNAME s2.dkim\n"
                                  "s2.dkim IN TXT \"v=DKIM1; k=ed25519\"\n"
                                  "_dmarc IN TXT \"v=DMARC1; p=reject\"\n"
                                  // SPF variants, one per name
                                  "two IN TXT \"v=spf1 mx -all\"\n"
                                  "two IN TXT \"v=spf1 a -all\"\n"
                                  "ten IN TXT \"v=spf1 mx include:c1.lab.test -all\"\n"
                                  "eleven IN TXT \"v=spf1 mx a redirect=c1.lab.test\"\n"
                                  "c1 IN TXT \"v=spf1 a include:c2.lab.test ~all\"\n"
                                  "c2 IN TXT \"v=spf1 ptr exists:%{i}.lab.test include:c3.lab.test -all\"\n"
                                  "c3 IN TXT \"v=spf1 a mx a:x.lab.test -all\"\n"
                                  "loop IN TXT \"v=spf1 include:loopback.lab.test -all\"\n"
                                  "loopback IN TXT \"v=spf1 a include:LOOP.lab.test -all\"\n"
                                  "missing IN TXT \"v=spf1 mx include:nowhere.lab.test -all\"\n"
                                  "split IN TXT \"v=spf1 \" \"include:spf.provider.test\" \" -all\"\n"
                                  "split IN TXT \"v=spf10 \" \"not an SPF record\"\n";
const std::string kProviderRecords = "spf IN TXT \"v=spf1 ip4:192.0.2.0/24 -all\"\n";
const std::string kWrongRecords = "  IN MX 10 mx.elsewhere.test.\n"
                                  "  IN TXT \"v=spf1 -all\"\n"
                                  "pop IN CNAME pop.elsewhere.test.\n";

const std::string kMxKeys = "mxcount=2\nmx1=MX mx1.provider.test\nmx2=MX mx2.provider.test\n";
const std::string kTxtKeys = "txt=TEXT v=spf1 include:spf.provider.test\nspfAnswer=v=spf1 include:spf.provider.test -all\n";
const std::string kPopKeys = "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test\n";

using Events = std::vector<RecordedEvent>;
const RecordedEvent kStartMx{4, "开始检测DNS的MX记录"};
const RecordedEvent kMxPassed{4, "DNS的MX记录检查成功！"};
const RecordedEvent kStartCname{4, "开始检测DNS的CNAME记录"};
const RecordedEvent kCnameSkipped{4, "DNS的CNAME记录地址答案为空，跳过检查！"};
const RecordedEvent kCnameDone{4, "DNS的CNAME记录检查完成！"};
const RecordedEvent kStartTxt{4, "开始检测DNS的TXT记录"};
const RecordedEvent kTxtSkipped{4, "DNS的TXT记录地址答案为空，跳过检查！"};
const RecordedEvent kTxtPassed{4, "DNS的TXT记录检查成功！"};
const RecordedEvent kPassed{0, "DNS检测完成！"};

RecordedEvent advice(const std::string& record, const std::string& correctRecords)
{
    return {1, "您DNS域名[ “lab.test” ]的" + record + "解析检查失败了，请尝试以下方法解决：\r\n" +
                   "1、请检查您输入的账号和密码是否正确\r\n" +
                   "2、请查看您的DNS配置是否正确，如正确，请稍后在进行重新检测\r\n" +
                   "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：\r\n" + correctRecords};
}

RecordedEvent checkingName(const std::string& name) { return {4, "正在检查CNAME的" + name + "记录！"}; }
RecordedEvent namePassed(const std::string& name) { return {4, "CNAME的" + name + "记录检查成功！"}; }

class DnsStageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lab = std::make_unique<DnsLab>();
        ASSERT_TRUE(lab->addServer(kRight, {{"lab.test", DnsLab::zone("lab.test", kRightRecords)},
                                            {"provider.test", DnsLab::zone("provider.test", kProviderRecords)}}))
            << lab->error();
        ASSERT_TRUE(lab->addServer(kWrong, {{"lab.test", DnsLab::zone("lab.test", kWrongRecords)}})) << lab->error();
        ASSERT_TRUE(lab->addSilent(kSilent)) << lab->error();
        ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);
    }
    static void TearDownTestSuite()
    {
        CheckerTaskThread::instance()->shutdown();
        lab.reset();
    }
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
        std::string resolvConf;
        for (const std::string& address : local)
            resolvConf += "nameserver " + address + "\n";
        Config::instance()->load("[DnsCheck]\nresolvConf=" + dir.write("resolv.conf", resolvConf) + "\npublicDns=" +
                                 publicDns + "\nqueryTimeout=" + std::to_string(queryTimeoutMs) +
                                 "\nqueryRetries=0\n" + keys);
    }

    // Starts the stage for alice@lab.test; returns the id of its task.
    static std::string startStage(EventRecorder& recorder, const std::string& address = "alice@lab.test")
    {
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
        EXPECT_EQ(CheckerTaskThread::instance()->findTask(taskId), nullptr);
    }

    // Runs the stage to its end and returns every event it sent.
    Events runStage(const std::vector<std::string>& local, const std::string& publicDns, const std::string& keys,
                    const std::string& address = "alice@lab.test")
    {
        configure(local, publicDns, keys);
        EventRecorder recorder;
        const std::string taskId = startStage(recorder, address);
        EXPECT_TRUE(recorder.waitForVerdict());
        waitForTaskEnd(taskId);  // nothing may come after the verdict
        DnsChecker::instance()->listener = nullptr;
        return recorder.events();
    }

    static std::unique_ptr<DnsLab> lab;
    TempDir dir;
};
std::unique_ptr<DnsLab> DnsStageTest::lab;

TEST_F(DnsStageTest, EventSequences)
{
    const std::string standardRecords = "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                                        "   pop.lab.test  CNAME pop.provider.test\r\n"
                                        "   lab.test  v=spf1 include:spf.provider.test -all\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> local;
        std::string publicDns;
        std::string keys;
        Events expected;
    };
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
         kMxKeys + kPopKeys + kTxtKeys, {kStartMx, advice("MX", standardRecords)}},
        {"no resolver right, both editions", {kWrong}, "",
         kMxKeys + "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test;CNAME pop.pro\n" +
             kTxtKeys + "versionUse=true\n",
         {kStartMx, advice("MX", "   标准版解析：\r\n   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                                 "   pop.lab.test  CNAME pop.provider.test\r\n   专业版解析：\r\n"
                                 "   pop.lab.test  CNAME pop.pro\r\n"
                                 "   lab.test  v=spf1 include:spf.provider.test -all\r\n")}},
        {"a wrong CNAME stops before the later names", {kRight}, "",
         kMxKeys + "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.other.test\n"
                   "cnameDomain2=smtp.Default_Domain\ncnameAnswer2=CNAME smtp.provider.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("pop.lab.test"),
          {1, "您的CNAME记录解析地址错误，请您联系你的域名运营商进行修改。\r\n"},
          advice("CNAME", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                          "   pop.lab.test  CNAME pop.other.test\r\n   smtp.lab.test  CNAME smtp.provider.test\r\n"
                          "")}},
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
         {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt,
          {1, "您的TXT记录解析地址lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
          advice("TXT", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n")}},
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
         {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt,
          {1, "您的TXT记录解析地址alt.lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
          advice("TXT", "   lab.test   MX mx9.provider.test\r\n")}},
        {"strict comparison wants the whole line", {kRight}, "", "checkType=0\nmxcount=1\nmx1=MX mx1.provider.test\n",
         {kStartMx, advice("MX", "   lab.test   MX mx1.provider.test\r\n")}},
        {"nothing configured at all passes without a query", {kSilent}, "", "",
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped,
          kPassed}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runStage(c.local, c.publicDns, c.keys), c.expected) << c.what;
}

// The MX query goes to every resolver of a list at once, yet the stage decides in list
// order: the log tells the same story as asking one resolver after the other.
TEST_F(DnsStageTest, ResolversOfAListDecideInListOrder)
{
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
    const Events localPassed = {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped, kPassed};
    struct Case {
        std::vector<Kind> local;
        std::vector<Kind> publicList;
        Events expected;
    };
    const std::vector<Case> cases = {
        {{RIGHT, SILENT, REFUSED, WRONG}, {}, localPassed},
        {{SILENT, RIGHT, REFUSED, WRONG}, {}, localPassed},
        {{SILENT, REFUSED, RIGHT, WRONG}, {}, localPassed},
        {{WRONG, REFUSED, SILENT, RIGHT}, {SILENT}, localPassed},
        {{REFUSED, WRONG}, {SILENT, RIGHT},
         {kStartMx, kMxPassed, {1, "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为：" + kRight}}},
        {{REFUSED}, {SILENT, WRONG},
         {kStartMx, advice("MX", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                                 "")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> local;
        std::string publicDns;
        for (Kind kind : c.local)
            local.push_back(addressOf.at(kind));
        for (Kind kind : c.publicList)
            publicDns += addressOf.at(kind) + ";";
        bool found = false;
        std::vector<std::string> expectedStory = sequentialStory(c.local, found);
        const std::vector<std::string> publicStory = sequentialStory(c.publicList, found);
        expectedStory.insert(expectedStory.end(), publicStory.begin(), publicStory.end());

        Events events;
        const std::string log = logDuring([&] { events = runStage(local, publicDns, kMxKeys); });
        EXPECT_EQ(events, c.expected) << publicDns;
        EXPECT_EQ(loggedStory(log), expectedStory) << publicDns;
    }
}

// After a passed TXT check the domain's SPF record must be one that receivers accept.
TEST_F(DnsStageTest, SpfValidity)
{
    const std::string keys = "txt=TEXT v=spf1\nspfAnswer=v=spf1 mx -all\n";
    const Events checked = {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt,
                            kTxtPassed};
    auto failure = [](const std::string& text) { return RecordedEvent{1, text}; };
    struct Case {
        const char* domain;
        RecordedEvent verdict;
    };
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
        EXPECT_EQ(runStage({kRight}, "", keys, std::string("alice@") + c.domain), expected) << c.domain;
    }
}

TEST_F(DnsStageTest, DkimAndDmarc)
{
    const Events mxPassed = {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped};
    const RecordedEvent startDkim{4, "开始检测DNS的DKIM记录"};
    const RecordedEvent dkimPassed{4, "DNS的DKIM记录检查成功！"};
    const RecordedEvent startDmarc{4, "开始检测DNS的DMARC记录"};
    const RecordedEvent dmarcPassed{4, "DNS的DMARC记录检查成功！"};
    const std::string mxLines = "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n";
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
    const std::vector<Case> cases = {
        {"both right", "dkimDomain=s1._domainkey.Default_Domain\ndkim=TEXT v=DKIM1\ndmarc=TEXT v=DMARC1\n",
         events({startDkim, dkimPassed, startDmarc, dmarcPassed, kPassed})},
        {"a DKIM name behind a CNAME", "dkimDomain=s2._domainkey.Default_Domain\ndkim=CNAME s2.dkim.lab.test\n",
         events({startDkim, dkimPassed, kPassed})},
        {"a wrong DKIM", "dkimDomain=s1._domainkey.Default_Domain\ndkim=TEXT v=DKIM2\ndmarc=TEXT v=DMARC1\n",
         events({startDkim, {1, "您的DKIM记录解析地址s1._domainkey.lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
                 advice("DKIM", mxLines + "   s1._domainkey.lab.test  TEXT v=DKIM2\r\n"
                                          "   _dmarc.lab.test  TEXT v=DMARC1\r\n")})},
        {"a wrong DMARC", "dmarc=TEXT v=DMARC1 p=none\n",
         events({startDmarc, {1, "您的DMARC记录解析地址_dmarc.lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
                 advice("DMARC", mxLines + "   _dmarc.lab.test  TEXT v=DMARC1 p=none\r\n")})},
        {"a missing DMARC record: the advice alone", "dmarcDomain=_dmarc.nowhere.lab.test\ndmarc=TEXT v=DMARC1\n",
         events({startDmarc,
                 advice("DMARC", mxLines + "   _dmarc.nowhere.lab.test  TEXT v=DMARC1\r\n")})},
        {"a name without answers, or answers without a name: not checked",
         "dkimDomain=s1._domainkey.Default_Domain\ndkim=\ndmarcDomain=\ndmarc=TEXT v=DMARC1\n", events({kPassed})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runStage({kRight}, "", kMxKeys + c.keys), c.expected) << c.what;
}

TEST_F(DnsStageTest, PassedCnameRecordsTheMailHosts)
{
    runStage({kRight}, "",
             kMxKeys + "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider\n"
                       "cnameDomain2=www.Default_Domain\ncnameAnswer2=\n");
    DnsFindings found = DnsChecker::instance()->findings();
    EXPECT_EQ(found.hostOf(MailService::Pop3), "pop.provider.test");
    EXPECT_EQ(found.hostOf(MailService::Imap), "");
    EXPECT_EQ(found.hostOf(MailService::Smtp), "");

    // A later run finds afresh: a host of an earlier run is not carried over.
    runStage({kWrong}, "", "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider\n");
    EXPECT_EQ(DnsChecker::instance()->findings().hostOf(MailService::Pop3), "");
}

TEST_F(DnsStageTest, PauseEndsTheQueryAndSilencesTheRunningStage)
{
    configure({kSilent}, kRight, kMxKeys, 30000);  // the silent resolver's query would last 30 s
    EventRecorder recorder;
    const std::string taskId = startStage(recorder);
    // Pause once the task has begun: it is then waiting on the silent resolver.
    recorder.waitForCount(1, std::chrono::seconds(30));
    const auto pausedAt = std::chrono::steady_clock::now();
    DnsChecker::instance()->stop();
    waitForTaskEnd(taskId);
    EXPECT_LT(std::chrono::steady_clock::now() - pausedAt, std::chrono::seconds(2));
    EXPECT_EQ(recorder.events(), Events{kStartMx});
}

}  // namespace
