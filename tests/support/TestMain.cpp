// main() of every test executable: the log and the user's configuration folder (the window's
// remembered placement) are private directories of the process, never the user's own.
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
    IM_LogManager::instance()->setDirectory(logDir.path());
    return RUN_ALL_TESTS();
}
