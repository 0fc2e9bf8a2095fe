#pragma once

#include "checks/mail/MailChecker.h"
#include "tests/support/StageTest.h"

#include <string>
#include <vector>

// The mail stage on a running worker, started for a mailbox with `fromDns` as what the DNS
// stage found (nothing unless a test says so).
class MailStageTest : public StageTest<MailChecker> {
protected:
    std::vector<RecordedEvent> runFor(const std::string& user, const std::string& password, const std::string& config)
    {
        return run(config, [&] { checker()->start({user, password}, fromDns); });
    }

    DnsFindings fromDns;
};
