#pragma once

#include <optional>
#include <string>

// Reads the mailbox password: from a prompt without echo when standard input is a
// terminal, else the first line of standard input (a trailing CR/LF removed).
// nullopt when nothing could be read.
std::optional<std::string> readPassword();
