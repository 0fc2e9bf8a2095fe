#include "platform/ui/RuntimeDirectory.h"

#include "platform/log/Log.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace runtime_directory {

namespace {

std::string& madeHere()
{
    static std::string path;
    return path;
}

}  // namespace

const char* ensure()
{
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (current != nullptr && *current != '\0')
        return current;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/postgauge-runtime-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        PG_LOG(LM_ERROR, "RuntimeDirectory, [cannot create %s, errno = %d]", pattern.c_str(), errno);
        return "";
    }
    madeHere() = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return std::getenv("XDG_RUNTIME_DIR");
}

void removeOwn()
{
    std::string& path = madeHere();
    if (path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    if (const char* current = std::getenv("XDG_RUNTIME_DIR"); current != nullptr && path == current)
        ::unsetenv("XDG_RUNTIME_DIR");
    path.clear();
}

}  // namespace runtime_directory
