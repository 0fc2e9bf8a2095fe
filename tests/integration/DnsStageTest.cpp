// The DNS stage end to end: DnsChecker on the worker thread against real nsd resolvers
// that are right or wrong, silent resolvers and addresses where nothing listens.
#include "checks/DnsChecker.h"
#include "checks/DnsHostNames.h"
#include "framework/CheckerTaskThread.h"
#include "platform/util/Config.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/TaskWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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
                                  "alt IN TXT \"v=spf1 -all\"\n";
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
        ASSERT_TRUE(lab->addServer(kRight, {{"lab.test", DnsLab::zone("lab.test", kRightRecords)}})) << lab->error();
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
    static std::string startStage(EventRecorder& recorder)
    {
        DnsChecker* checker = DnsChecker::instance();
        checker->listener = &recorder;
        checker->init("alice@lab.test");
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
    Events runStage(const std::vector<std::string>& local, const std::string& publicDns, const std::string& keys)
    {
        configure(local, publicDns, keys);
        EventRecorder recorder;
        const std::string taskId = startStage(recorder);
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
                          "   lab.test  \r\n")}},
        {"a name without CNAME is a failed query: the advice alone", {kRight}, "",
         kMxKeys + "cnamecount=1\ncnameDomain1=www.Default_Domain\ncnameAnswer1=CNAME www.provider.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("www.lab.test"),
          advice("CNAME", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n"
                          "   www.lab.test  CNAME www.provider.test\r\n   lab.test  \r\n")}},
        {"an empty CNAME answer is skipped and the next name asked", {kRight}, "",
         kMxKeys + "cnamecount=2\ncnameDomain1=imap.Default_Domain\ncnameAnswer1=\n"
                   "cnameDomain2=smtp.Default_Domain\ncnameAnswer2=CNAME smtp.provider.test\n",
         {kStartMx, kMxPassed, kStartCname, checkingName("imap.lab.test"),
          {4, "CNAME的imap.lab.test记录地址答案为空，跳过检查！"}, checkingName("smtp.lab.test"),
          namePassed("smtp.lab.test"), kCnameDone, kStartTxt, kTxtSkipped, kPassed}},
        {"a wrong TXT", {kWrong, kRight}, "", kMxKeys + "txt=TEXT v=spf1 include:spf.other.test;TEXT v=spf1 a\n",
         {kStartMx, kMxPassed, kStartCname, kCnameSkipped, kStartTxt,
          {1, "您的TXT记录解析地址lab.test错误，请您联系你的域名运营商进行修改。\r\n"},
          advice("TXT", "   lab.test   MX mx1.provider.test\r\n   lab.test   MX mx2.provider.test\r\n   lab.test  \r\n")}},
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
          advice("TXT", "   lab.test   MX mx9.provider.test\r\n   lab.test  \r\n")}},
        {"strict comparison wants the whole line", {kRight}, "", "checkType=0\nmxcount=1\nmx1=MX mx1.provider.test\n",
         {kStartMx, advice("MX", "   lab.test   MX mx1.provider.test\r\n   lab.test  \r\n")}},
        {"nothing configured at all passes without a query", {kSilent}, "", "",
         {kStartMx, {4, "MX 标准答案为空，跳过MX记录检查！"}, kStartCname, kCnameSkipped, kStartTxt, kTxtSkipped,
          kPassed}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runStage(c.local, c.publicDns, c.keys), c.expected) << c.what;
}

TEST_F(DnsStageTest, PassedCnameRecordsTheMailHosts)
{
    popHostFromDns = imapHostFromDns = smtpHostFromDns = "";
    runStage({kRight}, "",
             kMxKeys + "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider\n"
                       "cnameDomain2=www.Default_Domain\ncnameAnswer2=\n");
    EXPECT_EQ(popHostFromDns, "pop.provider.test");
    EXPECT_EQ(imapHostFromDns, "");
    EXPECT_EQ(smtpHostFromDns, "");

    // A later run that fails on pop. keeps the host found before.
    runStage({kWrong}, "", "cnamecount=1\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider\n");
    EXPECT_EQ(popHostFromDns, "pop.provider.test");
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
