// postgauge-cli: runs the four stages from a terminal.
//
//   postgauge-cli [--config PATH] [--json] ADDRESS
//
// The password comes from standard input (or a prompt without echo). Exit status: 0 all
// stages passed, 1 a stage failed, 2 the login was refused, 130 interrupted, 64 bad usage.

#include "app/cli/EventPrinter.h"
#include "app/cli/PasswordInput.h"
#include "app/cli/StageRun.h"
#include "checks/DnsChecker.h"
#include "checks/MailChecker.h"
#include "checks/MailSecurity.h"
#include "checks/NetworkChecker.h"
#include "checks/ServerChecker.h"
#include "framework/Application.h"
#include "platform/util/AsciiCase.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

constexpr int kUsageError = 64;

struct Options {
    std::string configPath;
    std::string address;
    bool json = false;
};

void usage()
{
    std::cerr << "usage: postgauge-cli [--config PATH] [--json] ADDRESS\n"
                 "  The password is read from standard input, or asked for without echo.\n";
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--config" && i + 1 < argc) {
            options.configPath = argv[++i];
        } else if (arg.rfind("--config=", 0) == 0) {
            options.configPath = arg.substr(std::strlen("--config="));
        } else if (arg == "-h" || arg == "--help") {
            return false;
        } else if (!arg.empty() && arg[0] != '-' && options.address.empty()) {
            options.address = arg;
        } else {
            std::cerr << "postgauge-cli: unexpected argument: " << arg << '\n';
            return false;
        }
    }
    return !options.address.empty();
}

// Exactly one '@' with text on both sides; the stages check the rest.
bool plausibleAddress(const std::string& address)
{
    const auto at = address.find('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size()
           && address.find('@', at + 1) == std::string::npos;
}

// The mail services of a full pass as the result line names them.
std::vector<RunSummary::TestedService> testedSetup(const MailChecker::TestedServices& tested)
{
    std::vector<RunSummary::TestedService> setup;
    for (const auto& [service, endpoint] : tested)
        setup.push_back({asciiLower(serviceName(service)), endpoint.host, endpoint.port, securityName(endpoint.security)});
    return setup;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return kUsageError;
    }
    if (!plausibleAddress(options.address)) {
        std::cerr << "postgauge-cli: not a mailbox address: " << options.address << '\n';
        return kUsageError;
    }
    const auto password = readPassword();
    if (!password || password->empty()) {
        std::cerr << "postgauge-cli: no password given\n";
        return kUsageError;
    }

    // Ctrl-C and TERM are taken by one thread with sigwait; every other thread (the worker
    // included, which inherits the mask) keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    application::start(options.configPath);
    warmUpConfiguredTls();

    std::vector<CliStage> stages{
        {"network", NetworkChecker::instance(), nullptr},
        {"dns", DnsChecker::instance(), [&] { DnsChecker::instance()->init(options.address); }},
        {"servers", ServerChecker::instance(), nullptr},
        {"mail", MailChecker::instance(),
         [&] {
             MailChecker::instance()->mailAddress = options.address;
             MailChecker::instance()->password = *password;
         }},
    };
    EventPrinter printer(std::cout, options.json);
    StageRun run(std::move(stages), [&printer](const CliEvent& event) { printer.event(event); });

    std::thread([&run, stopSignals] {
        int signal = 0;
        if (sigwait(&stopSignals, &signal) == 0)
            run.interrupt();
    }).detach();

    RunSummary summary = run.run();
    application::stop();  // waits for the task still executing, if any
    if (summary.result == RunResult::Passed)
        summary.setup = testedSetup(MailChecker::instance()->testedServices());
    printer.summary(summary);
    return exitCode(summary.result);
}
