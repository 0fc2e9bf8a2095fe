#pragma once

// Qt wants the session's private runtime directory (XDG_RUNTIME_DIR) and warns without one.
// When the session has none, the process makes its own (mode 0700, under the temporary
// directory), points XDG_RUNTIME_DIR at it and removes it at the end.
namespace runtime_directory {

// Before the Qt application exists. Returns the directory in use ("" when none could be made).
const char* ensure();
// Removes the directory if this process made it.
void removeOwn();

}  // namespace runtime_directory
