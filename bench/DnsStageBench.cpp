// Wall time of the DNS stage with the default per-query bounds, against real nsd
// resolvers and silent ones on loopback. Run inside the test namespace (scripts/netns-run):
// it binds port 53 on loopback addresses. Prints figures; judges nothing.
#include "checks/dns/DnsChecker.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/LogManager.h"
#include "platform/net/DnsClient.h"
#include "platform/util/Config.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/TaskWait.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The zone served for lab.test by each answering resolver: MX, SPF text, two CNAMEs, DKIM and
// DMARC.
const std::string kRecords = "  IN MX 10 mx1.provider.test.\n"
                             "  IN TXT \"v=spf1 include:spf.provider.test -all\"\n"
                             "pop IN CNAME pop.provider.test.\n"
                             "smtp IN CNAME smtp.provider.test.\n"
                             "s1._domainkey IN TXT \"v=DKIM1; k=ed25519; p=U7j2Fi7NeobBVjGAzfFESipgmUthYIMsmvRLwCLnWlE=\"\n"
                             "_dmarc IN TXT \"v=DMARC1; p=reject\"\n";
// The provider zone, which lets the SPF include of lab.test resolve.
const std::string kProviderRecords = "spf IN TXT \"v=spf1 ip4:192.0.2.0/24 -all\"\n";
// The [DnsCheck] keys that describe the expected answers: one MX, two CNAMEs and the SPF text.
const std::string kKeys = "mxcount=1\nmx1=MX mx1.provider.test\n"
                          "cnamecount=2\ncnameDomain1=pop.Default_Domain\ncnameAnswer1=CNAME pop.provider.test\n"
                          "cnameDomain2=smtp.Default_Domain\ncnameAnswer2=CNAME smtp.provider.test\n"
                          "txt=TEXT v=spf1 include:spf.provider.test\n";
// Added only in the scenario that also checks DKIM and DMARC.
const std::string kAuthKeys = "dkimDomain=s1._domainkey.Default_Domain\ndkim=TEXT v=DKIM1\ndmarc=TEXT v=DMARC1\n";

// Puts the separator after every item, including the last. For example, {"a", "b"} with "\n" and
// "nameserver " gives "nameserver a\nnameserver b\n", and with ";" it gives "a;b;".
std::string join(const std::vector<std::string>& addresses, const char* separator, const char* prefix = "")
{
    std::string text;
    for (const std::string& address : addresses)
        text += prefix + address + separator;
    return text;
}

// `count` consecutive loopback addresses, starting at index `first`.
std::vector<std::string> range(int first, int count)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i)
        addresses.push_back(processLoopbackAddress(first + i));
    return addresses;
}

void measure(const char* scenario, const TempDir& dir, const std::vector<std::string>& local,
             const std::vector<std::string>& publicDns, const std::string& extraKeys = "")
{
    // The configuration is reloaded for each scenario. It holds a resolv.conf file that lists the
    // local resolvers, then the public list, then any extra keys ahead of kKeys.
    Config::instance()->load("[DnsCheck]\nresolvConf=" + dir.write("resolv.conf", join(local, "\n", "nameserver ")) +
                             "\npublicDns=" + join(publicDns, ";") + "\n" + extraKeys + kKeys);
    EventRecorder recorder;
    DnsChecker* checker = DnsChecker::instance();
    checker->listener = &recorder;
    checker->init("alice@lab.test");
    // The difference in the process-wide query counter gives the queries of this run alone.
    const unsigned long queriesBefore = dns::queriesSent();
    const auto start = std::chrono::steady_clock::now();
    checker->start();
    // Waits up to five minutes for the verdict, then for the task to end, so that the next
    // scenario starts from a finished stage.
    const bool ended = recorder.waitForVerdict(std::chrono::minutes(5));
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    waitForTaskEnd(checker->getTaskId(), std::chrono::minutes(5));
    const auto events = recorder.events();
    // The verdict shown is the code of the last recorded event, or "none" when no verdict came in
    // time.
    std::printf("%-50s %10.1f ms %5lu queries  verdict %s\n", scenario, wall.count(),
                dns::queriesSent() - queriesBefore, ended ? std::to_string(events.back().code).c_str() : "none");
    // The listener is detached before the recorder goes out of scope.
    checker->listener = nullptr;
}

}  // namespace

int main()
{
    TempDir logDir;
    IM_LogManager::instance()->setDirectory(logDir.path());
    TempDir dir;
    DnsLab lab;
    // Right resolvers use indices 2 to 4 and silent ones use 20 to 33, so the two sets never share
    // an address.
    const std::vector<std::string> right = range(2, 3);    // nsd with the right records
    const std::vector<std::string> silent = range(20, 14);  // bound, never answer
    // Each right resolver serves both zones. If any server cannot start, the lab's error is
    // printed and the benchmark exits with 1.
    for (const std::string& address : right)
        if (!lab.addServer(address, {{"lab.test", DnsLab::zone("lab.test", kRecords)},
                                     {"provider.test", DnsLab::zone("provider.test", kProviderRecords)}})) {
            std::fprintf(stderr, "%s\n", lab.error().c_str());
            return 1;
        }
    for (const std::string& address : silent)
        if (!lab.addSilent(address)) {
            std::fprintf(stderr, "%s\n", lab.error().c_str());
            return 1;
        }
    // The task thread starts only after every resolver is up. A nonzero result means it did not
    // start.
    if (CheckerTaskThread::instance()->start() != 0)
        return 1;

    // The first two silent resolvers act as local resolvers, and the remaining twelve form the
    // public list.
    const std::vector<std::string> twoSilent(silent.begin(), silent.begin() + 2);
    const std::vector<std::string> twelveSilent(silent.begin() + 2, silent.end());
    std::printf("DNS stage, default bounds (2000 ms per attempt, 1 retry); 2 local and up to 12 public resolvers\n");
    measure("all resolvers right (MX, 2 CNAME, TXT + SPF)", dir, {right[0], right[1]}, {right[2]});
    measure("all right, DKIM and DMARC too", dir, {right[0], right[1]}, {right[2]}, kAuthKeys);
    // Two silent public resolvers are listed ahead of the right one.
    measure("locals silent, third public right", dir, twoSilent, {silent[2], silent[3], right[0]});
    measure("all silent (2 local, 12 public)", dir, twoSilent, twelveSilent);
    // The extra keys tighten the per-query bounds for the same fully silent setup.
    measure("all silent, queryTimeout=500 queryRetries=0", dir, twoSilent, twelveSilent,
            "queryTimeout=500\nqueryRetries=0\n");
    CheckerTaskThread::instance()->shutdown();
    return 0;
}
