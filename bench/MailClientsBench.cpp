// POP3 login + LIST and SMTP AUTH + send against the real local provider, ours and curl's
// side by side in the same run. Prints figures; run inside scripts/netns-run.
#include "bench/BenchSupport.h"
#include "protocols/pop3/Pop3.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/LocalProvider.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

// The number of runs passed to every measure call, and the count printed in the closing note.
constexpr int kRuns = 40;

// One row per exchange. Both ratios divide our median by curl's, first by curl as a whole process
// and then by curl's own time_total, so a value below 1 means ours took less time.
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
    useSourceDirectory(PG_SOURCE_DIR);
    LocalProvider provider;
    if (!provider.running()) {
        std::fprintf(stderr, "bench: the local provider did not start (run inside scripts/netns-run)\n");
        return 1;
    }
    const std::string host = provider.address();
    const std::string user = LocalProvider::kUser;
    const std::string password = LocalProvider::kPassword;
    // The mail body is written once, before any SMTP run, and every curl SMTP upload reuses it.
    const std::string mailFile = provider.directory() + "/bench-mail.txt";
    std::ofstream(mailFile) << benchMail(user);

    // Each run opens a fresh plain connection on port 110. The && chain stops at the first failing
    // step, and Close runs either way.
    const Figures pop3 = measure([&] {
        CPop3 client;
        std::list<std::string> lines;
        const bool ok = client.Connect(host.c_str(), 110) && client.Login(user.c_str(), password.c_str(), false) &&
                        client.List(lines);
        client.Close();
        return ok;
    }, kRuns);
    // curl asks CAPA and logs in with AUTH PLAIN where we send USER and PASS: the same
    // number of round trips.
    std::vector<double> own;
    // own gathers the time curl reports for each run. Its median is the "curl's own" column.
    const Figures curlPop3 = measure([&] {
        double ms = 0;
        const bool ok = runCurl(curlPop3Arguments(host, user, password), ms);
        own.push_back(ms);
        return ok;
    }, kRuns);
    report("POP3 login + LIST + QUIT", pop3, curlPop3, median(own));

    // Type 1 is paired with curl's LOGIN and type 2 with PLAIN, as the labels and curl arguments
    // below show.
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
            // A run counts as passed only when send succeeds and the server's reply starts with a
            // 2xx code.
            return client.send() && client.response().starts_with("2");
        }, kRuns);
        // Cleared so that each SMTP row's "curl's own" median covers only that auth type's curl
        // runs, not the POP3 ones or the previous SMTP type.
        own.clear();
        const Figures curlSmtp = measure([&] {
            double ms = 0;
            const bool ok =
                runCurl(curlSmtpArguments(host, user, password, authType == 1 ? "LOGIN" : "PLAIN", mailFile), ms);
            own.push_back(ms);
            return ok;
        }, kRuns);
        report(authType == 1 ? "SMTP AUTH LOGIN + send" : "SMTP AUTH PLAIN + send", smtp, curlSmtp, median(own));
    }
    std::printf("(medians of %d runs after one warm-up; \"curl process\" includes starting curl through a shell,"
                " \"curl's own\" is its time_total)\n",
                kRuns);
    return 0;
}
