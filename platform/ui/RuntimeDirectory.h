#pragma once

#include <string>

// Qt wants the session's private runtime directory (XDG_RUNTIME_DIR) and warns without one.
// When the session has none, the process makes its own (mode 0700, under the temporary
// directory), points XDG_RUNTIME_DIR at it and removes it at the end.
class RuntimeDirectory {
public:
    RuntimeDirectory() = default;
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;
    ~RuntimeDirectory() { removeOwn(); }

    // Before the Qt application exists. The directory in use; "" when none could be made.
    std::string ensure();
    // Removes the directory if this object made it, and the variable naming it.
    void removeOwn();

private:
    std::string made_;
};
