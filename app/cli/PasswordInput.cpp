#include "app/cli/PasswordInput.h"

#include "app/cli/Messages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

std::optional<std::string> readLine(std::istream& in)
{
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// The terminal while the prompt waits, for the signal handlers (set before they are installed).
termios g_normal{};
termios g_silent{};
const char* g_prompt = "";

void writeError(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// INT, TERM, QUIT, HUP: echo back on, then the signal's own ending (a shell sees how we ended).
void onEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_normal);
    writeError("\n");
    std::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered when the handler returns
}

void onSuspend(int);

void installSuspendHandler()
{
    struct sigaction action {};
    action.sa_handler = onSuspend;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl-Z: echo back on while stopped; once continued, silent again and the prompt anew.
void onSuspend(int)
{
    const int savedErrno = errno;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_normal);
    writeError("\n");
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);  // stops here; an orphaned process group is not stopped and goes on at once
    ::sigprocmask(SIG_BLOCK, &suspend, nullptr);
    installSuspendHandler();
    // Resumed in the background, this waits (SIGTTOU) until the job is in the foreground again.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_silent);
    writeError(g_prompt);
    errno = savedErrno;
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Installs the handlers for the time of the prompt and puts the previous ones back after it.
class PromptSignals {
public:
    PromptSignals()
    {
        struct sigaction action {};
        action.sa_handler = onEnd;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndSignals); ++i)
            ::sigaction(kEndSignals[i], &action, &previous_[i]);
        ::sigaction(SIGTSTP, nullptr, &previousSuspend_);
        installSuspendHandler();
    }
    ~PromptSignals()
    {
        ::sigaction(SIGTSTP, &previousSuspend_, nullptr);
        for (size_t i = 0; i < std::size(kEndSignals); ++i)
            ::sigaction(kEndSignals[i], &previous_[i], nullptr);
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

private:
    struct sigaction previous_[std::size(kEndSignals)] {};
    struct sigaction previousSuspend_ {};
};

}  // namespace

std::optional<std::string> readPassword()
{
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_normal) != 0)
        return readLine(std::cin);

    g_prompt = tr("Password: ");
    g_silent = g_normal;
    g_silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::optional<std::string> password;
    {
        const PromptSignals signals;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_silent);
        std::fputs(g_prompt, stderr);
        std::fflush(stderr);
        password = readLine(std::cin);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_normal);
    }
    std::fputs("\n", stderr);
    return password;
}
