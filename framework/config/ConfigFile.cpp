#include "framework/config/ConfigFile.h"

#include "platform/util/Config.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application {

namespace {

// The whole text of the open file `fd`, when it holds at most kConfigFileMaxBytes.
ConfigProblem readBounded(int fd, std::string& text)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return ConfigProblem::Unreadable;
    if (S_ISDIR(status.st_mode))
        return ConfigProblem::IsDirectory;
    if (S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) > kConfigFileMaxBytes)
        return ConfigProblem::TooLarge;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return ConfigProblem::Unreadable;

    // A device or pipe tells no size: read one byte beyond the limit to know it is exceeded.
    text.resize(kConfigFileMaxBytes + 1);
    size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ConfigProblem::Unreadable;
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    if (length > kConfigFileMaxBytes)
        return ConfigProblem::TooLarge;
    text.resize(length);
    return ConfigProblem::None;
}

}  // namespace

ConfigProblem loadConfigFile(const std::string& file, Config& config)
{
    // O_NONBLOCK only for the open: a FIFO without a writer would block it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    std::string text;
    ConfigProblem problem = ConfigProblem::Unreadable;
    if (fd >= 0) {
        problem = readBounded(fd, text);
        ::close(fd);
    } else if (errno == EISDIR) {
        problem = ConfigProblem::IsDirectory;
    }
    if (problem != ConfigProblem::None) {
        config.load(std::string());
        return problem;
    }
    config.load(text, file);
    for (const char* section : kConfigSections) {
        if (config.hasSection(section))
            return ConfigProblem::None;
    }
    config.load(std::string());
    return ConfigProblem::NotAConfiguration;
}

}  // namespace application
