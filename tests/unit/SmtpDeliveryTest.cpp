// SmtpClient::send() against scripted fake servers: the dialogue, its canned replies and
// the faults a real server does not produce.
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kUser = "a@x.test";
// kUser64 and kPass64 are the lines the client must send after the first and second 334 challenge
// of the LOGIN exchange.
const std::string kUser64 = "YUB4LnRlc3Q=";
const std::string kPass64 = "c2VjcmV0";  // "secret"
// The client announces itself with hostName(); the final 250 line advertises PLAIN and LOGIN.
const Script kGreetingAndEhlo = {"S: 220 fake ESMTP", "C: EHLO " + hostName(), "S: 250-fake", "S: 250 AUTH PLAIN LOGIN"};
const Script kAuthLogin = {"C: auth LOGIN", "S: 334 VXNlcm5hbWU6", "C: " + kUser64, "S: 334 UGFzc3dvcmQ6",
                           "C: " + kPass64, "S: 235 2.7.0 Authentication successful"};
const Script kMailRcptData = {"C: MAIL FROM:<a@x.test>", "S: 250 ok", "C: RCPT TO: <a@x.test>", "S: 250 ok",
                              "C: DATA", "S: 354 go ahead"};
// "M:" takes the message the client sends after 354, which server.mail() later returns.
const Script kAccepted = {"M:", "S: 250 2.0.0 queued as 42", "C: QUIT", "S: 221 bye"};

struct DialogueCase {
    const char* name;
    Script script;
    bool withUser;
    // Going by the cases, 1 selects LOGIN, 2 selects PLAIN and 3 is a type the client does not
    // handle.
    int authType;
    std::string expectedResponse;
    Script expectedClientLines;  // empty: the script's C: lines are all there is
};

void PrintTo(const DialogueCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmtpDialogue : public ::testing::TestWithParam<DialogueCase> {};

Script clientLinesOf(const Script& script)
{
    Script lines;
    for (const std::string& entry : script) {
        // rfind(prefix, 0) == 0 is a starts-with test; the "C: " prefix is stripped.
        if (entry.rfind("C: ", 0) == 0)
            lines.push_back(entry.substr(3));
    }
    return lines;
}

TEST_P(SmtpDialogue, EndsWithTheExpectedResponseAndTranscript)
{
    const DialogueCase& c = GetParam();
    ScriptedServer server(c.script);
    SmtpClient client(false, server.port());
    client.setTimeouts(2s, 500ms);
    if (c.withUser) {
        client.setUserName(kUser);
        client.setPassword("secret");
    }
    client.setAuthType(c.authType);
    client.setSender(kUser);
    client.addRecipient(kUser, TO);
    client.setServer(server.host());
    client.setSubject("s");
    client.setMessage("m");
    // send() returns true in every case, even refused dialogues, because a connection was
    // attempted; the outcome is in response().
    EXPECT_TRUE(client.send());
    EXPECT_EQ(client.response(), c.expectedResponse);
    // farewell() sends the closing QUIT, which is why some transcripts end in "C: QUIT" with no
    // server reply.
    client.farewell();
    server.finish();
    const Script expected = c.expectedClientLines.empty() ? clientLinesOf(c.script) : c.expectedClientLines;
    EXPECT_EQ(server.received(), expected) << server.report();
}

// Without a user, a 502 to EHLO falls back to HELO; with a user it fails. A lower-case
// "AUTH=login" advertisement is accepted. A challenge in other case stops the login with QUIT and
// becomes the response. A 554 greeting is not judged. After a refused RCPT the client still sends
// DATA, and the last reply wins. A 6000-byte EHLO reply with a pause must be read until its final
// "250 " line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpDialogue,
    ::testing::Values(
        DialogueCase{"AuthLoginAccepted250Then221", kGreetingAndEhlo + kAuthLogin + kMailRcptData + kAccepted, true, 1,
                     "250 2.0.0 queued as 42\r\n", {}},
        DialogueCase{"AuthPlainAccepted",
                     kGreetingAndEhlo +
                         Script{"C: auth plain " + SmtpClient::encodeBase64(kUser + '\0' + kUser + '\0' + "secret", false),
                                "S: 235 ok"} +
                         kMailRcptData + kAccepted,
                     true, 2, "250 2.0.0 queued as 42\r\n", {}},
        DialogueCase{"Ehlo502WithUser",
                     {"S: 220 old", "C: EHLO " + hostName(), "S: 502 unknown command"}, true, 1,
                     "554 possibly trying to use AUTH without ESMTP server, ERROR!", {}},
        DialogueCase{"Ehlo502WithoutUserFallsBackToHelo",
                     Script{"S: 220 old", "C: EHLO " + hostName(), "S: 502 unknown command", "C: HELO " + hostName(),
                            "S: 250 hello"} +
                         kMailRcptData + kAccepted,
                     false, 1, "250 2.0.0 queued as 42\r\n", {}},
        DialogueCase{"LowerCaseAuthLoginAdvertised",
                     Script{"S: 220 x", "C: EHLO " + hostName(), "S: 250-x", "S: 250 AUTH=login"} + kAuthLogin +
                         kMailRcptData + kAccepted,
                     true, 1, "250 2.0.0 queued as 42\r\n", {}},
        DialogueCase{"LoginChallengeInOtherCase",
                     kGreetingAndEhlo + Script{"C: auth LOGIN", "S: 334 vxnlcm5hbwu6", "C: QUIT"}, true, 1,
                     "334 vxnlcm5hbwu6\r\n", {}},
        DialogueCase{"PasswordRefused",
                     kGreetingAndEhlo + Script{"C: auth LOGIN", "S: 334 VXNlcm5hbWU6", "C: " + kUser64,
                                               "S: 334 UGFzc3dvcmQ6", "C: " + kPass64, "S: 535 5.7.8 bad", "C: QUIT"},
                     true, 1, "535 5.7.8 bad\r\n", {}},
        DialogueCase{"MechanismNotOffered",
                     Script{"S: 220 x", "C: EHLO " + hostName(), "S: 250 SIZE 100"} + Script{"C: QUIT"}, true, 2,
                     "554 Sendlet only handles LOGIN or PLAIN authentication at present!", {}},
        DialogueCase{"UnknownAuthType", kGreetingAndEhlo + Script{"C: QUIT"}, true, 3,
                     "554 Sendlet only handles LOGIN or PLAIN authentication at present!", {}},
        DialogueCase{"RcptRefusedThenDataRefused",
                     kGreetingAndEhlo + kAuthLogin +
                         Script{"C: MAIL FROM:<a@x.test>", "S: 250 ok", "C: RCPT TO: <a@x.test>", "S: 550 no such user",
                                "C: DATA", "S: 554 no valid recipients", "C: QUIT", "S: 221 bye"},
                     true, 1, "554 no valid recipients\r\n", {}},
        DialogueCase{"Greeting554IsNotJudged",
                     Script{"S: 554 go away", "C: EHLO " + hostName(), "S: 250 AUTH LOGIN"} + kAuthLogin +
                         kMailRcptData + kAccepted,
                     true, 1, "250 2.0.0 queued as 42\r\n", {}},
        DialogueCase{"ClosedInsteadOfAnsweringEhlo", {"S: 220 x", "C: EHLO " + hostName(), "X:"}, true, 1,
                     "554 possibly trying to use AUTH without ESMTP server, ERROR!", {}},
        DialogueCase{"SilentServer", {}, true, 1,
                     "554 Transaction failed: server connect response error. (timed out)", {}},
        DialogueCase{"SilentAfterData", kGreetingAndEhlo + kAuthLogin + kMailRcptData + Script{"M:"}, true, 1,
                     "554 DATA, server response error (actual send) (timed out)", {}},
        DialogueCase{"MailFromRefused",
                     kGreetingAndEhlo + kAuthLogin +
                         Script{"C: MAIL FROM:<a@x.test>", "S: 553 sender rejected", "C: QUIT", "S: 221 bye"},
                     true, 1, "553 sender rejected\r\n", {}},
        DialogueCase{"EhloReplyLargerThanOneRead",
                     Script{"S: 220 x", "C: EHLO " + hostName(), "S: 250-" + std::string(3000, 'a'),
                            "S: 250-" + std::string(3000, 'b'), "W: 50", "S: 250 AUTH LOGIN"} +
                         kAuthLogin + kMailRcptData + kAccepted,
                     true, 1, "250 2.0.0 queued as 42\r\n", {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Sends `body` from kUser to itself through a fake server that accepts everything; the
// mail as the server received it.
// A client that logs in as kUser to `server` to send `body` to itself.
void prepare(SmtpClient& client, const ScriptedServer& server, const std::string& body)
{
    client.setUserName(kUser);
    client.setPassword("secret");
    client.setSender(kUser);
    client.addRecipient(kUser, TO);
    client.setServer(server.host());
    client.setMessage(body);
}

std::string mailAsReceived(const std::string& body)
{
    ScriptedServer server(kGreetingAndEhlo + kAuthLogin + kMailRcptData + kAccepted);
    SmtpClient client(false, server.port());
    prepare(client, server, body);
    EXPECT_TRUE(client.send());
    EXPECT_EQ(client.response(), "250 2.0.0 queued as 42\r\n");
    client.farewell();
    EXPECT_TRUE(server.finish()) << server.report();
    // The test fails if the dialogue did not end with the queued reply or the script was not
    // followed.
    return server.mail();
}

TEST(SmtpDelivery, TheMailOnTheWireIsDotStuffedAndTerminatedOnce)
{
    const std::string mail = mailAsReceived("line\r\n.\r\nafter");
    // A body line holding only "." goes out as "..", a CRLF is added after "after", and the mail
    // ends with a single "\r\n.\r\n". The blank line before "line" separates the headers from the
    // body.
    EXPECT_NE(mail.find("\r\n\r\nline\r\n..\r\nafter\r\n.\r\n"), std::string::npos) << mail;
}

TEST(SmtpDelivery, AMailLargerThanTheSocketBuffersArrivesWhole)
{
    std::string body;
    // Grows the body to 4 MiB so that writing it takes many partial sends.
    for (int i = 0; body.size() < 4 * 1024 * 1024; ++i)
        body += "line " + std::to_string(i) + "\r\n";
    EXPECT_NE(mailAsReceived(body).find("\r\n\r\n" + body + "\r\n.\r\n"), std::string::npos);
}

TEST(SmtpDelivery, LocalFailuresOfThePreparation)
{
    const auto sendWith = [](const std::function<void(SmtpClient&)>& fill) {
        // Port 25 with no server: every case below fails before connecting, and send() returns
        // false.
        SmtpClient client(false, 25);
        fill(client);
        const bool sent = client.send();
        return std::make_pair(sent, client.response());
    };
    // The response names the first missing piece: the recipient is checked first, then the sender,
    // then the server, and then the server name's resolution.
    EXPECT_EQ(sendWith([](SmtpClient&) {}),
              std::make_pair(false, std::string("451 Requested action aborted: local error who am I mailing")));
    EXPECT_EQ(sendWith([](SmtpClient& c) { c.addRecipient("a@x.test", TO); }),
              std::make_pair(false, std::string("451 Requested action aborted: local error who am I")));
    EXPECT_EQ(sendWith([](SmtpClient& c) {
                  c.addRecipient("a@x.test", TO);
                  c.setSender("a@x.test");
              }),
              std::make_pair(false, std::string("451 Requested action aborted: local error no SMTP/name server/smtp server")));
    EXPECT_EQ(sendWith([](SmtpClient& c) {
                  c.addRecipient("a@x.test", TO);
                  c.setSender("a@x.test");
                  c.setServer("no-such-host.invalid");
              }),
              std::make_pair(false, std::string("451 Requested action aborted: local error in processing")));
}

// The outcome is known before the goodbye: send() returns without its QUIT, and a server
// that never answers QUIT holds farewell() for a second, not for the reply time-out.
TEST(SmtpDelivery, TheCourtesyQuitFollowsTheOutcomeAndWaitsAtMostASecond)
{
    ScriptedServer server(kGreetingAndEhlo + kAuthLogin +
                          Script{"C: MAIL FROM:<a@x.test>", "S: 553 sender rejected", "C: QUIT", "W: 2000"});
    SmtpClient client(false, server.port());
    prepare(client, server, "m");
    EXPECT_TRUE(client.send());
    EXPECT_EQ(client.response(), "553 sender rejected\r\n");
    // MAIL FROM is the last line received when send() returns, so send() itself sent no QUIT.
    EXPECT_EQ(server.received().back(), "MAIL FROM:<a@x.test>");
    const auto begin = std::chrono::steady_clock::now();
    client.farewell();
    // The server pauses 2 s after QUIT; the 3 s bound leaves room above farewell()'s one-second
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    EXPECT_TRUE(server.finish()) << server.report();
}

TEST(SmtpDelivery, RefusedConnectIsAnAttemptThatFailed)
{
    SmtpClient client(false, 25);
    client.setSender("a@x.test");
    client.addRecipient("a@x.test", TO);
    client.setServer(uniqueLoopbackAddress());  // nothing listens there
    // A refused connect still counts as an attempt, so send() returns true and the failure is in
    // response().
    EXPECT_TRUE(client.send());
    EXPECT_EQ(client.response(), "554 Transaction failed: server connect error.");
}

}  // namespace
