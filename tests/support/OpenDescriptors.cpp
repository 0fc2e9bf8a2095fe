#include "tests/support/OpenDescriptors.h"

#include <filesystem>
#include <system_error>

int openNonFileDescriptors()
{
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        // Files (and the directory being listed) link to a path; the others to "socket:[...]",
        // "pipe:[...]", "anon_inode:[eventfd]".
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && !target.empty() && target.native().front() != '/')
            ++count;
    }
    return count;
}
