// The whole four-stage run of postgauge-cli against the real local provider, in plain text
// and over TLS: the median time of each stage over several runs, and curl doing the mail
// stage's three exchanges (POP3 LIST, SMTP send with AUTH, IMAP login) the same way, side
// by side. Prints figures; run inside
// scripts/netns-run.
#include "bench/BenchSupport.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 9;
const char* const kStages[] = {"network", "dns", "servers", "mail"};

// One run of the terminal client; the stage times from its last JSON line, plus "total".
std::map<std::string, double> runClient(const std::string& configPath, const std::string& passwordPath)
{
    const std::string command = std::string(PG_CLI_PATH) + " --json --config '" + configPath + "' " +
                                LocalProvider::kUser + " < '" + passwordPath + "'";
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    std::map<std::string, double> ms;
    if (!runCommand(command, text))
        return ms;
    ms["total"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::regex stage("\"(network|dns|servers|mail)\": (\\d+)");
    const std::string last = text.substr(text.rfind("{\"result\""));
    for (std::sregex_iterator it(last.begin(), last.end(), stage), end; it != end; ++it)
        ms[(*it)[1]] = std::stod((*it)[2]);
    return ms;
}

// The stage medians of postgauge-cli with `configPath`, then curl doing the mail stage's
// three exchanges (TLS ones when `caFile` is set), and the ratios.
void compare(const char* label, const std::string& configPath, const std::string& caFile, const TempDir& dir,
             const std::string& host)
{
    const std::string passwordPath = dir.write("password", std::string(LocalProvider::kPassword) + "\n");
    std::map<std::string, std::vector<double>> stageMs;
    int failures = 0;
    runClient(configPath, passwordPath);  // warm-up
    for (int i = 0; i < kRuns; ++i) {
        const auto ms = runClient(configPath, passwordPath);
        if (ms.empty()) {
            ++failures;
            continue;
        }
        for (const auto& [stage, value] : ms)
            stageMs[stage].push_back(value);
    }
    std::printf("%s: postgauge-cli, full run against the local provider (median of %d runs, %d failed):\n", label,
                kRuns, failures);
    for (const char* stage : kStages)
        std::printf("  %-8s %8.1f ms\n", stage, median(stageMs[stage]));
    std::printf("  %-8s %8.1f ms (process start to exit)\n", "total", median(stageMs["total"]));

    // curl: the same three exchanges as the mail stage, one process each.
    const std::string user = LocalProvider::kUser;
    const std::string password = LocalProvider::kPassword;
    const std::string mailFile = dir.write("mail.txt", benchMail(user));
    const std::string exchanges[] = {
        curlPop3Arguments(host, user, password, caFile),
        curlSmtpArguments(host, user, password, "LOGIN", mailFile, caFile),
        curlImapArguments(host, user, password, caFile),
    };
    std::vector<double> curlOwn;
    const Figures curl = measure(
        [&] {
            double total = 0;
            for (const auto& arguments : exchanges) {
                double ms = 0;
                if (!runCurl(arguments, ms))
                    return false;
                total += ms;
            }
            curlOwn.push_back(total);
            return true;
        },
        kRuns);
    const double ours = median(stageMs["mail"]);
    std::printf("%s: curl, POP3 LIST + SMTP AUTH send + IMAP login: %.1f ms as processes, %.1f ms curl's own"
                " (median of %d, %d failed)\n",
                label, curl.median, median(curlOwn), kRuns, curl.failures);
    std::printf("%s: mail stage ours/curl: %.2f (processes), %.2f (curl's own time)\n\n", label, ours / curl.median,
                ours / median(curlOwn));
}

}  // namespace

int main()
{
    useSourceDirectory(PG_SOURCE_DIR);
    LocalProvider provider(LocalProvider::Placement::SystemResolver);
    if (!provider.running()) {
        std::fprintf(stderr, "bench: the local provider did not start (run inside scripts/netns-run)\n");
        return 1;
    }
    TempDir dir;
    compare("plain", provider.configPath(), "", dir, provider.address());
    // POP3S, submission with STARTTLS, IMAPS; curl trusts what postgauge-cli trusts: the
    // provider's CA, plus the bundle SSL_CERT_FILE names when it is set (postgauge-cli then
    // parses that whole bundle before its first handshake; without it the system's
    // certificate directory is looked up by hash, which costs nothing up front).
    const char* bundle = std::getenv("SSL_CERT_FILE");
    std::printf("TLS: SSL_CERT_FILE %s\n", bundle ? bundle : "unset (the system's certificate directory)");
    const std::string curlTrust =
        bundle ? dir.write("trust.pem", readFile(bundle) + "\n" + readFile(provider.caPath())) : provider.caPath();
    compare("TLS", provider.tlsConfigPath(), curlTrust, dir, provider.address());
    return 0;
}
