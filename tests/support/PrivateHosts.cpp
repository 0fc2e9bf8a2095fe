/*
 * Bind-mounts a copy of /etc/hosts, with the extra lines first, over the original inside a mount
 * namespace of this process.
 */
#include "tests/support/PrivateHosts.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>

void usePrivateHosts(const TempDir& dir, const std::string& lines)
{
    const std::string hosts = dir.write("hosts", lines + readFile("/etc/hosts"));
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << errno;
    // Making every mount private keeps the bind mount below from propagating out of this
    // namespace.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << errno;
    ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << errno;
}
