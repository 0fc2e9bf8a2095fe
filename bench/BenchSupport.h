#pragma once

#include <functional>
#include <string>
#include <vector>

// Figures of repeated runs of one operation, in milliseconds.
struct Figures {
    double median = 0;
    double p90 = 0;
    int failures = 0;
};

// Runs `once` `runs` times after one warm-up and returns the figures; `once` returns false
// on a failure.
Figures measure(const std::function<bool()>& once, int runs);

double median(std::vector<double> values);

// Runs `command` through a shell and collects its standard output; true when it exits with 0.
bool runCommand(const std::string& command, std::string& output);

// Runs curl with `arguments` through a shell; true on success. `ownMs` receives curl's own
// time_total (without the process start).
bool runCurl(const std::string& arguments, double& ownMs);

// curl's arguments for logging in as user:password at POP3 on `host` and listing the mails.
// With `caFile` (trusted for the server's certificate): POP3S on 995.
std::string curlPop3Arguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& caFile = "");
// curl's arguments for sending `mailFile` from and to `user` through SMTP on `host`, logging
// in with AUTH `mechanism` (LOGIN or PLAIN). With `caFile`: submission on 587 with STARTTLS.
std::string curlSmtpArguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& mechanism, const std::string& mailFile,
                              const std::string& caFile = "");
// curl's arguments for an IMAP login (NOOP); with `caFile`: IMAPS on 993.
std::string curlImapArguments(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& caFile = "");
// The text of the mail the benchmarks send from and to `user`.
std::string benchMail(const std::string& user);

// Makes the local provider's script findable when the benchmark is started by hand.
void useSourceDirectory(const char* sourceDir);
