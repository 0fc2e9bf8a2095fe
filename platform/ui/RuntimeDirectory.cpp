/*
 * Ensures that XDG_RUNTIME_DIR names a directory: a non-empty value is kept; otherwise mkdtemp
 * creates a unique one under TMPDIR (used only when absolute) or /tmp, and the variable is set to
 * it. made_ holds only a directory this object created, so removeOwn deletes nothing else and
 * unsets the variable only while it still names that directory.
 */
#include "platform/ui/RuntimeDirectory.h"

#include "platform/log/Log.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string RuntimeDirectory::ensure()
{
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (current != nullptr && *current != '\0')
        return current;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/postgauge-runtime-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the created name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        PG_LOG(LM_ERROR, "RuntimeDirectory, [cannot create %s, errno = %d]", pattern.c_str(), errno);
        return "";
    }
    made_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
    return made_;
}

void RuntimeDirectory::removeOwn()
{
    if (made_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(made_, ignored);
    if (const char* current = std::getenv("XDG_RUNTIME_DIR"); current != nullptr && made_ == current)
        ::unsetenv("XDG_RUNTIME_DIR");
    made_.clear();
}
