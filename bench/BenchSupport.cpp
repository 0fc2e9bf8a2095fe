/*
 * Support for the benchmarks. `measure` times a callable over repeated runs. `runCommand` and
 * `runCurl` run shell commands and capture what they print. The `curl*Arguments` functions compose
 * curl command lines for POP3, SMTP and IMAP logins.
 */
#include "bench/BenchSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::string curlLogin(const std::string& user, const std::string& password)
{
    return "--user '" + user + ":" + password + "'";
}

}  // namespace

Figures measure(const std::function<bool()>& once, int runs)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    Figures figures;
    // The warm-up's result and time are not counted.
    once();  // warm-up
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!once())
            ++figures.failures;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // Percentiles are read by index after sorting, e.g. with 10 runs the median is element 5 and
    // p90 is element 9.
    figures.median = ms[ms.size() / 2];
    figures.p90 = ms[ms.size() * 9 / 10];
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Upper median: with 4 values it returns the third smallest. An empty list gives 0.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool runCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[4096];
    // Reads until end of file, so output holds everything the command printed to standard output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    // Only a normal exit with status 0 counts as success. A command ended by a signal fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runCurl(const std::string& arguments, double& ownMs)
{
    std::string text;
    // The body is discarded and curl prints only time_total, in seconds. --max-time 10 bounds each
    // attempt.
    const bool ok = runCommand("curl -s -o /dev/null -w '%{time_total}' --max-time 10 " + arguments, text);
    // The seconds are converted to milliseconds, e.g. "0.125" gives 125. No output gives 0.
    ownMs = text.empty() ? 0.0 : std::atof(text.c_str()) * 1000.0;
    return ok;
}

std::string curlPop3Arguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& caFile)
{
    if (!caFile.empty())
        return curlLogin(user, password) + " --cacert '" + caFile + "' pop3s://" + host + "/";
    return curlLogin(user, password) + " pop3://" + host + "/";
}

std::string curlSmtpArguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& mechanism, const std::string& mailFile, const std::string& caFile)
{
    const std::string common = "--login-options AUTH=" + mechanism + " " + curlLogin(user, password) +
                               " --mail-from " + user + " --mail-rcpt " + user + " -T '" + mailFile + "' ";
    // With a CA file, the mail is sent through port 587 with TLS required. Without one, it goes
    // through plain port 25.
    if (!caFile.empty())
        return common + "--ssl-reqd --cacert '" + caFile + "' smtp://" + host + ":587";
    return common + "smtp://" + host + ":25";
}

std::string curlImapArguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& caFile)
{
    if (!caFile.empty())
        return curlLogin(user, password) + " --cacert '" + caFile + "' -X NOOP imaps://" + host + "/";
    return curlLogin(user, password) + " -X NOOP imap://" + host + "/";
}

std::string benchMail(const std::string& user)
{
    return "From: " + user + "\r\nTo: " + user + "\r\nSubject: bench\r\n\r\nbody\r\n";
}

void useSourceDirectory(const char* sourceDir)
{
    // A directory already set in the environment is kept.
    if (!std::getenv("POSTGAUGE_SOURCE_DIR"))
        ::setenv("POSTGAUGE_SOURCE_DIR", sourceDir, 1);
}
