/*
 * Turns the argument list into a CommandLine in two passes and supplies the usage and help texts.
 * The first pass looks only before the first "--" for --help or --version and returns at once. The
 * second pass walks every argument: it reads options until "--", takes the single non-option as
 * the address, and returns BadUsage with a one-line error at the first problem.
 */
#include "app/cli/CommandLine.h"

#include "app/cli/Messages.h"
#include "platform/util/FormatText.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kConfigOption = "--config";
constexpr std::string_view kEndOfOptions = "--";

// A lone "-" is not an option, so it can serve as an address or as a --config value.
bool isOption(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    // Stopping at "--" means an argument such as --help placed after it reaches the second pass as
    // the address.
    const auto optionsEnd = std::find(args.begin(), args.end(), kEndOfOptions);
    for (auto arg = args.begin(); arg != optionsEnd; ++arg) {
        if (*arg == "--help" || *arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (*arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
    }

    // fail sets the action and error and returns a copy of line, so each caller just returns it.
    auto fail = [&line](std::string error) {
        line.action = CommandLine::Action::BadUsage;
        line.error = std::move(error);
        return line;
    };
    bool configGiven = false;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == kEndOfOptions) {
            options = false;
        } else if (options && arg == "--json") {
            line.json = true;
        } else if (options && arg == "--discover") {
            line.discover = true;
        } else if (options && (arg == kConfigOption || arg.rfind(std::string(kConfigOption) + "=", 0) == 0)) {
            std::string value;
            // A following argument that looks like an option is not taken, so --config --json
            // leaves the value empty and fails; --config= fails the same way.
            if (arg != kConfigOption)
                value = arg.substr(kConfigOption.size() + 1);
            else if (i + 1 < args.size() && !isOption(args[i + 1]))
                value = args[++i];
            if (value.empty())
                return fail(tr("--config needs a value: the path of a pg.conf"));
            if (configGiven)
                return fail(tr("--config given twice"));
            configGiven = true;
            line.configPath = value;
        } else if (options && isOption(arg)) {
            return fail(formatText(tr("unknown option: %s"), {arg}));
        } else if (!line.address.empty()) {
            return fail(formatText(tr("unexpected argument: %s (one mailbox address only)"), {arg}));
        } else {
            line.address = arg;
        }
    }
    // This is checked after the loop, so options may come before or after the address.
    if (line.address.empty())
        return fail(tr("no mailbox address given"));
    // --discover changes only the action; the address is still required.
    line.action = line.discover ? CommandLine::Action::Discover : CommandLine::Action::Run;
    return line;
}

std::string usageLine()
{
    // Three blanks separate the usage from the help hint on one line that ends in a newline.
    return std::string(tr("usage: postgauge-cli [--config PATH] [--json] [--discover] ADDRESS")) + "   " +
           tr("(postgauge-cli --help for more)") + "\n";
}

std::string helpText()
{
    // The usage line is translated apart from the rest, so it reads the same as in usageLine.
    return std::string(tr("usage: postgauge-cli [--config PATH] [--json] [--discover] ADDRESS")) + "\n" +
           tr("       postgauge-cli --help | --version\n"
              "\n"
              "Checks the mailbox ADDRESS in four stages, one after another: network, DNS records\n"
              "(MX, CNAME, SPF, DKIM, DMARC), mail servers, mail. Every event is printed as it\n"
              "arrives, then the time each stage took and the result; a full pass ends with the\n"
              "client-setup hints. The password is read from standard input, or asked for without\n"
              "echo on a terminal.\n"
              "\n"
              "Options:\n"
              "  --config PATH   read the configuration from PATH (also --config=PATH)\n"
              "  --json          print one JSON object per event, and a last one with the result\n"
              "  --discover      run no stage: print a pg.conf made from the mail client\n"
              "                  configuration ADDRESS's domain publishes (SRV records, the\n"
              "                  autoconfig file) and its live DNS records; with --json the\n"
              "                  servers found as one JSON object. Without a configuration\n"
              "                  file the system's resolvers and trust store are used\n"
              "  -h, --help      print this help and exit\n"
              "  --version       print the version and exit\n"
              "  --              end of the options: the next argument is the ADDRESS, even when\n"
              "                  it begins with \"-\"\n"
              "\n"
              "Configuration: the first of these that exists is read:\n"
              "  1. the file named by --config (which must exist)\n"
              "  2. $XDG_CONFIG_HOME/postgauge/pg.conf\n"
              "  3. /etc/postgauge/pg.conf\n"
              "  4. pg.conf beside the executable\n"
              "A file larger than 1 MiB, or with none of the sections [COMMON], [NETWORKCHECK],\n"
              "[DnsCheck] and [MAILCHECK], is refused. The text output's first line names the\n"
              "file read.\n"
              "\n"
              "Exit status:\n"
              "  0    all four stages passed (--discover: a configuration was found)\n"
              "  1    a stage failed (--discover: nothing is published)\n"
              "  2    the POP3 login was refused\n"
              "  64   bad usage, or no configuration found\n"
              "  130  interrupted (Ctrl-C or TERM)\n");
}
