// postgauge-cli: runs the four stages from a terminal.
//
//   postgauge-cli [--config PATH] [--json] ADDRESS
//   postgauge-cli [--config PATH] [--json] --discover ADDRESS
//   postgauge-cli --help | --version
//
// The password comes from standard input (or a prompt without echo). Exit status: 0 all
// stages passed, 1 a stage failed, 2 the login was refused, 130 interrupted, 64 bad usage or
// no usable configuration.

#include "app/cli/CommandLine.h"
#include "app/cli/DiscoverCommand.h"
#include "app/cli/EventPrinter.h"
#include "app/cli/Messages.h"
#include "app/cli/PasswordInput.h"
#include "app/cli/StageRun.h"
#include "app/cli/StopSignals.h"
#include "app/runlog/RunHeader.h"
#include "app/summary/SetupHints.h"
#include "checks/common/MailSecurity.h"
#include "checks/dns/DnsChecker.h"
#include "checks/mail/MailChecker.h"
#include "checks/network/NetworkChecker.h"
#include "checks/servers/ServerChecker.h"
#include "framework/Application.h"
#include "platform/log/LogManager.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/FormatText.h"
#include "platform/util/Secret.h"
#include "platform/util/Version.h"

#include <iostream>

namespace {

constexpr int kUsageError = 64;

// The stages judge the address; an argument without "@" is no address at all.
bool looksLikeAddress(const std::string& address)
{
    return address.find('@') != std::string::npos;
}

// The mail services of a full pass as the result line names them.
std::vector<RunSummary::TestedService> testedSetup(const MailChecker::TestedServices& testedServices)
{
    std::vector<RunSummary::TestedService> setup;
    for (const MailChecker::TestedService& tested : testedServices)
        setup.push_back({asciiLower(serviceName(tested.service)), tested.endpoint.host, tested.endpoint.port,
                         securityName(tested.endpoint.security), tested.verified});
    return setup;
}

}  // namespace

int main(int argc, char** argv)
{
    setUpMessages();
    const CommandLine options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case CommandLine::Action::Help:
        std::cout << helpText();
        return 0;
    case CommandLine::Action::Version:
        std::cout << "postgauge-cli " << kPostgaugeVersion << '\n';
        return 0;
    case CommandLine::Action::BadUsage:
        std::cerr << "postgauge-cli: " << options.error << '\n' << usageLine();
        return kUsageError;
    case CommandLine::Action::Discover:
        return runDiscover(options);
    case CommandLine::Action::Run:
        break;
    }
    if (!looksLikeAddress(options.address)) {
        std::cerr << "postgauge-cli: " << formatText(tr("not a mailbox address: %s"), {options.address}) << '\n';
        return kUsageError;
    }
    const application::Startup startup = application::configure(options.configPath);
    if (!startup.configured()) {
        std::cerr << "postgauge-cli: " << application::problemText(startup, tr) << '\n';
        return kUsageError;
    }
    auto password = readPassword();
    if (!password || password->empty()) {
        std::cerr << "postgauge-cli: " << tr("no password given") << '\n';
        return kUsageError;
    }

    // Every other thread (the worker included, which inherits the mask) keeps Ctrl-C and TERM blocked.
    const sigset_t stopSignals = blockStopSignals();

    application::startWorker();
    warmUpConfiguredTls();

    std::vector<CliStage> stages{
        {N_("network"), NetworkChecker::instance(), nullptr},
        {N_("dns"), DnsChecker::instance(),
         [&] {
             DnsChecker::instance()->init(options.address);
             DnsChecker::instance()->start();
         }},
        {N_("servers"), ServerChecker::instance(), nullptr},
        // The mail stage gets the mailbox and what the DNS stage found.
        {N_("mail"), MailChecker::instance(),
         [&] { MailChecker::instance()->start({options.address, *password}, DnsChecker::instance()->findings()); }},
    };
    EventPrinter printer(std::cout, options.json);
    printer.configuration(startup.lookup.file);
    StageRun run(std::move(stages), [&printer](const CliEvent& event) { printer.event(event); });

    onStopSignal(stopSignals, [&run] { run.interrupt(); });

    logRunHeader("postgauge-cli", options.address);
    RunSummary summary = run.run();
    application::stop();  // waits for the task still executing, if any
    wipeSecret(*password);
    if (summary.result == RunResult::Passed)
        summary.setup = testedSetup(MailChecker::instance()->testedServices());
    printer.summary(summary);
    if (summary.result == RunResult::Passed) {
        SetupHintsInput hints = setupHintsFor(options.address);
        hints.inTerminal = true;
        printer.setupHints(composeSetupHints(hints));
    }
    printer.logFile(std::cerr, summary.result, IM_LogManager::instance()->logFile());
    return exitCode(summary.result);
}
