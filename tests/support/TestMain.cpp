// main() of every test executable: the log and the user's configuration folder (the window's
// remembered place) are private directories of the process, never the user's own, and the
// programs a test starts speak English whatever the developer's language (a test that wants
// another sets it for its program).
#include "tests/support/TempDir.h"

#include "platform/log/LogManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TempDir logDir;
    setenv("POSTGAUGE_LOG_DIR", logDir.path().c_str(), 1);
    TempDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    IM_LogManager::instance()->setDirectory(logDir.path());
    return RUN_ALL_TESTS();
}
