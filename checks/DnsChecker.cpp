/*
 * Splits the mail address into a domain. On start, it either hands the DNS stage to a DnsCheckTask
 * for that domain or, when no domain was found, reports the stage as failed at once. stop adds
 * only tracing to the base class.
 */
#include "checks/DnsChecker.h"

#include "checks/DnsCheckTask.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/util/StringParser.h"

#include <vector>

void DnsChecker::init(const std::string& mailAddress)
{
    PG_TRACE("DnsChecker::init");
    std::vector<std::string> pieces;
    StringParser::tokenize(mailAddress, "@", pieces);
    // The domain is kept only when the address splits into exactly two pieces. Otherwise it stays
    // empty, and start turns that into an immediate failure event.
    domainName = pieces.size() == 2 ? pieces[1] : std::string();
}

void DnsChecker::start()
{
    PG_TRACE("DnsChecker::start");
    CheckerBase::start();
    if (domainName.empty()) {
        PG_LOG_TEXT(LM_ERROR, "DnsChecker, [domainName is null]");
        notifyListener(CHECK_EVENT_FAILED, "客户域名等于空！");
        PG_TRACE_RETURN_LINE();
        return;
    }
    postNewTask(new DnsCheckTask(domainName));
}

void DnsChecker::stop()
{
    PG_TRACE("DnsChecker::stop");
    CheckerBase::stop();
}
