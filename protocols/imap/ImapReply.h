#pragma once

#include <string>
#include <string_view>

// The parts of IMAP reply reading that need no socket: when the greeting is complete, the
// tagged line that ends a command's reply, and its status.
namespace imap {

// The greeting is any complete line: true once `received` holds a CR LF.
bool hasCompleteLine(std::string_view received);

// The line of the tagged reply "<tag> ..." inside `received` (without its CR LF), or ""
// while it has not arrived whole; untagged lines before it are passed over.
std::string taggedLine(std::string_view received, std::string_view tag);

// True when the status of tagged `line` (the first word after the tag) is OK, in any case.
bool isTaggedOk(std::string_view line, std::string_view tag);

}  // namespace imap
