// POP3 login + LIST and SMTP AUTH + send against the real local provider, ours and curl's
// side by side in the same run. Prints figures; run inside scripts/netns-run.
#include "protocols/pop3/Pop3.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/LocalProvider.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 40;

struct Figures {
    double median = 0;
    double p90 = 0;
    int failures = 0;
};

Figures measure(const std::function<bool()>& once)
{
    std::vector<double> ms;
    Figures figures;
    once();  // warm-up
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!once())
            ++figures.failures;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    figures.median = ms[ms.size() / 2];
    figures.p90 = ms[ms.size() * 9 / 10];
    return figures;
}

// Runs curl; true on success. `ownMs` receives curl's own time_total (without the
// process start).
bool runCurl(const std::string& arguments, double& ownMs)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' --max-time 10 " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char text[64] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    const int status = ::pclose(pipe);
    ownMs = got > 0 ? std::atof(text) * 1000.0 : 0.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void report(const char* what, const Figures& ours, const Figures& curl, double curlOwnMedian)
{
    std::printf("%-30s ours %6.2f ms (p90 %6.2f) | curl process %6.2f ms (p90 %6.2f), curl's own %6.2f ms"
                " | ours/curl %.2f, ours/curl's own %.2f | failures %d/%d\n",
                what, ours.median, ours.p90, curl.median, curl.p90, curlOwnMedian, ours.median / curl.median,
                ours.median / curlOwnMedian, ours.failures, curl.failures);
}

}  // namespace

int main()
{
    if (!std::getenv("POSTGAUGE_SOURCE_DIR"))
        ::setenv("POSTGAUGE_SOURCE_DIR", PG_SOURCE_DIR, 1);
    LocalProvider provider;
    if (!provider.running()) {
        std::fprintf(stderr, "bench: the local provider did not start (run inside scripts/netns-run)\n");
        return 1;
    }
    const std::string host = provider.address();
    const std::string user = LocalProvider::kUser;
    const std::string password = LocalProvider::kPassword;
    const std::string credentials = user + ":" + password;
    const std::string mailFile = provider.directory() + "/bench-mail.txt";
    std::ofstream(mailFile) << "From: " << user << "\r\nTo: " << user << "\r\nSubject: bench\r\n\r\nbody\r\n";

    const Figures pop3 = measure([&] {
        CPop3 client;
        std::list<std::string> lines;
        const bool ok = client.Connect(host.c_str(), 110) && client.Login(user.c_str(), password.c_str(), false) &&
                        client.List(lines);
        client.Close();
        return ok;
    });
    // curl asks CAPA and logs in with AUTH PLAIN where we send USER and PASS: the same
    // number of round trips.
    std::vector<double> own;
    const Figures curlPop3 = measure([&] {
        double ms = 0;
        const bool ok = runCurl("--user '" + credentials + "' pop3://" + host + "/", ms);
        own.push_back(ms);
        return ok;
    });
    report("POP3 login + LIST + QUIT", pop3, curlPop3, median(own));

    for (const int authType : {1, 2}) {
        const Figures smtp = measure([&] {
            SmtpClient client(false, 25);
            client.setUserName(user);
            client.setPassword(password);
            client.setAuthType(authType);
            client.setSender(user);
            client.addRecipient(user, TO);
            client.setServer(host);
            client.setSubject("bench");
            client.setMessage("body");
            return client.send() && client.response().starts_with("2");
        });
        own.clear();
        const Figures curlSmtp = measure([&] {
            double ms = 0;
            const bool ok = runCurl(std::string("--login-options ") + (authType == 1 ? "AUTH=LOGIN" : "AUTH=PLAIN") +
                                        " --user '" + credentials + "' --mail-from " + user + " --mail-rcpt " + user +
                                        " -T '" + mailFile + "' smtp://" + host + ":25",
                                    ms);
            own.push_back(ms);
            return ok;
        });
        report(authType == 1 ? "SMTP AUTH LOGIN + send" : "SMTP AUTH PLAIN + send", smtp, curlSmtp, median(own));
    }
    std::printf("(medians of %d runs after one warm-up; \"curl process\" includes starting curl through a shell,"
                " \"curl's own\" is its time_total)\n",
                kRuns);
    return 0;
}
