#pragma once

#include "checks/dns/DnsHostNames.h"
#include "checks/mail/MailChecker.h"
#include "tests/support/StageTest.h"

#include <string>
#include <vector>

// The mail stage on a running worker, with no host recorded by a DNS stage before or after.
class MailStageTest : public StageTest<MailChecker> {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        forgetDnsHosts();
    }
    void TearDown() override
    {
        forgetDnsHosts();
        StageTest::TearDown();
    }
    std::vector<RecordedEvent> runFor(const std::string& user, const std::string& password, const std::string& config)
    {
        checker()->mailAddress = user;
        checker()->password = password;
        return run(config);
    }

private:
    static void forgetDnsHosts()
    {
        popHostFromDns.clear();
        smtpHostFromDns.clear();
        imapHostFromDns.clear();
    }
};
