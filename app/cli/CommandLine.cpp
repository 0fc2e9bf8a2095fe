#include "app/cli/CommandLine.h"

#include <string_view>

namespace {

constexpr std::string_view kConfigOption = "--config";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
    }

    auto fail = [&line](std::string error) {
        line.action = CommandLine::Action::BadUsage;
        line.error = std::move(error);
        return line;
    };
    bool configGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            line.json = true;
        } else if (arg == kConfigOption || arg.rfind(std::string(kConfigOption) + "=", 0) == 0) {
            std::string value;
            if (arg != kConfigOption)
                value = arg.substr(kConfigOption.size() + 1);
            else if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0)
                value = args[++i];
            if (value.empty())
                return fail("--config needs a value: the path of a pg.conf");
            if (configGiven)
                return fail("--config given twice");
            configGiven = true;
            line.configPath = value;
        } else if (arg.rfind('-', 0) == 0) {
            return fail("unknown option: " + arg);
        } else if (!line.address.empty()) {
            return fail("unexpected argument: " + arg + " (one mailbox address only)");
        } else {
            line.address = arg;
        }
    }
    if (line.address.empty())
        return fail("no mailbox address given");
    line.action = CommandLine::Action::Run;
    return line;
}

constexpr char kUsage[] = "usage: postgauge-cli [--config PATH] [--json] ADDRESS";

std::string usageLine()
{
    return std::string(kUsage) + "   (postgauge-cli --help for more)\n";
}

std::string helpText()
{
    return std::string(kUsage) +
           "\n"
           "       postgauge-cli --help | --version\n"
           "\n"
           "Checks the mailbox ADDRESS in four stages, one after another: network, DNS, mail\n"
           "servers, mail. Every event is printed as it arrives, then the time each stage took\n"
           "and the result; a full pass ends with the client-setup hints. The password is read\n"
           "from standard input, or asked for without echo on a terminal.\n"
           "\n"
           "Options:\n"
           "  --config PATH   read the configuration from PATH (also --config=PATH)\n"
           "  --json          print one JSON object per event, and a last one with the result\n"
           "  -h, --help      print this help and exit\n"
           "  --version       print the version and exit\n"
           "\n"
           "Configuration: the first of these that exists is read:\n"
           "  1. the file named by --config (which must exist)\n"
           "  2. $XDG_CONFIG_HOME/postgauge/pg.conf\n"
           "  3. /etc/postgauge/pg.conf\n"
           "  4. pg.conf beside the executable\n"
           "\n"
           "Exit status:\n"
           "  0    all four stages passed\n"
           "  1    a stage failed\n"
           "  2    the POP3 login was refused\n"
           "  64   bad usage, or no configuration found\n"
           "  130  interrupted (Ctrl-C or TERM)\n";
}
