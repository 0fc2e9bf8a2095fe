#pragma once

#include <cstddef>
#include <string_view>

// Judging SMTP replies (RFC 5321, 4.2): a reply is complete at the CR LF of a line whose
// code is not followed by "-"; it is judged on its first three characters only.
namespace smtp {

bool isCompleteReply(std::string_view received);
bool hasCode(std::string_view reply, std::string_view code);
// The length of the first complete reply at the start of `received`, or npos when it is
// not complete. Bytes beyond it are a second reply the server sent unasked.
std::size_t firstReplyLength(std::string_view received);
// True when the EHLO reply lists the service extension `keyword` (its lines after the
// first, "250-KEYWORD ..." or "250 KEYWORD ...", the keyword in any case).
bool hasExtension(std::string_view ehloReply, std::string_view keyword);

inline bool isOk(std::string_view reply) { return hasCode(reply, "250"); }
inline bool isReady(std::string_view reply) { return hasCode(reply, "220"); }
inline bool isStartMailInput(std::string_view reply) { return hasCode(reply, "354"); }
inline bool isAuthenticated(std::string_view reply) { return hasCode(reply, "235"); }
// The AUTH LOGIN challenges are compared on their first 16 characters, exactly.
inline bool isUsernameChallenge(std::string_view reply) { return reply.starts_with("334 VXNlcm5hbWU6"); }
inline bool isPasswordChallenge(std::string_view reply) { return reply.starts_with("334 UGFzc3dvcmQ6"); }

}  // namespace smtp
