#pragma once

#include <string_view>

// Judging SMTP replies (RFC 5321, 4.2): a reply is complete at the CR LF of a line whose
// code is not followed by "-"; it is judged on its first three characters only.
namespace smtp {

bool isCompleteReply(std::string_view received);
bool hasCode(std::string_view reply, std::string_view code);

inline bool isOk(std::string_view reply) { return hasCode(reply, "250"); }
inline bool isStartMailInput(std::string_view reply) { return hasCode(reply, "354"); }
inline bool isAuthenticated(std::string_view reply) { return hasCode(reply, "235"); }
// The AUTH LOGIN challenges are compared on their first 16 characters, exactly.
inline bool isUsernameChallenge(std::string_view reply) { return reply.starts_with("334 VXNlcm5hbWU6"); }
inline bool isPasswordChallenge(std::string_view reply) { return reply.starts_with("334 UGFzc3dvcmQ6"); }

}  // namespace smtp
