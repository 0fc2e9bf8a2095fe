/*
 * Runs shell commands through popen, reading all their output before reaping the exit status, and
 * reads single chunks from a descriptor within a poll deadline.
 */
#include "tests/support/ProcessOutput.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

CommandRun runCommand(const std::string& command)
{
    CommandRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(out);
    // A command ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool readAvailable(int fd, std::string& into, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    // A deadline already passed, a poll time-out and a poll error all return false without
    // reading.
    if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0)
        return false;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read of zero means end of file, so a closed writer also gives false.
    if (got <= 0)
        return false;
    into.append(chunk, static_cast<size_t>(got));
    return true;
}
