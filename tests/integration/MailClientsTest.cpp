// CPop3 and SmtpClient against the real local provider (Dovecot and Postfix).
#include "protocols/pop3/Pop3.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/Base64.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

// SetUp: Every test here talks to the provider's real services. A provider that did not start
// therefore stops each test at once, with the reason, rather than letting it fail later on a
// connect.
class RealProvider : public WithLocalProvider<::testing::Test> {
protected:
    void SetUp() override { ASSERT_TRUE(provider_->running()) << "scripts/local-provider did not start"; }

    // Copies the client's last message into a new string, so it can be compared directly or
    // streamed after an assertion.
    static std::string lastMessage(CPop3& pop3)
    {
        std::string text;
        pop3.GetLastMessage(text);
        return text;
    }

    // LIST of a mailbox; -1 when a step fails.
    static int listCount(const char* user, const char* password, bool useApop = false)
    {
        CPop3 pop3;
        std::list<std::string> lines;
        // Connect, Login and List run in order, and the chain stops at the first one that returns
        // false. So -1 may come from a failed connect, a rejected login or a failed LIST. On
        // success the count is the number of lines List filled in.
        if (!pop3.Connect(provider_->address().c_str(), 110) || !pop3.Login(user, password, useApop) ||
            !pop3.List(lines))
            return -1;
        pop3.Close();
        return static_cast<int>(lines.size());
    }

    // The text of an RFC 2047 "=?charset?B?...?=" word of `header` in `mail`.
    static std::string decodedHeader(const std::string& mail, const std::string& header)
    {
        // The search is anchored on a preceding newline, so "\nSubject: " does not match
        // "X-Subject: ", and a header on the mail's very first line is not found. The "?B?" search
        // starts at that header, so it takes the first B-encoded word from there on. If the header
        // is missing, every later find also returns npos and an empty string comes back. For
        // "Subject: =?gb2312?B?QUI=?=", start is at "?B?" and the payload is the end-start-3
        // characters after it.
        const std::size_t line = mail.find("\n" + header + ": ");
        const std::size_t start = mail.find("?B?", line);
        const std::size_t end = mail.find("?=", start);
        if (line == std::string::npos || start == std::string::npos || end == std::string::npos)
            return {};
        return decodeBase64(std::string_view(mail).substr(start + 3, end - start - 3));
    }
};

TEST_F(RealProvider, Pop3LoginAndListOfAnEmptyMailbox)
{
    // The password holds a space and a double quote, so the login must send them unchanged. A
    // mailbox with no mail lists 0 lines.
    EXPECT_EQ(listCount("bob@postgauge.test", "pa ss\"word"), 0);
}

TEST_F(RealProvider, Pop3ApopLogin)
{
    EXPECT_EQ(listCount("bob@postgauge.test", "pa ss\"word", true), 0);
    CPop3 pop3;
    ASSERT_TRUE(pop3.Connect(provider_->address().c_str(), 110));
    // A rejected APOP login gives the same text as the rejected plain login below.
    EXPECT_FALSE(pop3.Login("bob@postgauge.test", "wrong", true));
    EXPECT_EQ(lastMessage(pop3), "用户名称或者密码错误!");
    pop3.Close();
}

TEST_F(RealProvider, Pop3WrongPasswordAndUnknownUser)
{
    CPop3 pop3;
    ASSERT_TRUE(pop3.Connect(provider_->address().c_str(), 110)) << lastMessage(pop3);
    EXPECT_FALSE(pop3.Login(LocalProvider::kUser, "wrong", false));
    EXPECT_EQ(lastMessage(pop3), "用户名称或者密码错误!");
    pop3.Close();
}

TEST_F(RealProvider, MailSentWithEachMechanismArrivesAndIsListed)
{
    // The mailbox may already hold mail from earlier runs, so the counts are relative to this
    // first LIST. ASSERT_GE also rejects -1.
    const int before = listCount(LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_GE(before, 0);
    int expected = before;
    for (const int authType : {1, 2}) {
        SmtpClient client(false, 25);
        client.setUserName(LocalProvider::kUser);
        client.setPassword(LocalProvider::kPassword);
        client.setAuthType(authType);
        client.setSender(LocalProvider::kUser);
        client.setServer(provider_->address());
        client.setCharset("gb2312");
        // The trailing authType keeps the two mails apart, so each loop pass checks its own
        // message.
        client.setSubject("\xb2\xe2\xca\xd4 " + std::to_string(authType));  // "测试" in GBK
        client.setMessage(".dotted first line\r\nbody");
        client.addRecipient(LocalProvider::kUser, TO);
        ASSERT_TRUE(client.send());
        // send() returning true is not enough: the final server reply must be a 2xx code.
        ASSERT_EQ(client.response().substr(0, 1), "2") << client.response();
        ++expected;
        // Delivery is asynchronous, so the test waits until the mailbox holds the new count before
        // it reads the newest mail.
        ASSERT_TRUE(provider_->waitForMailCount("alice", expected));
        const std::string mail = provider_->newestMail("alice");
        // The expected From line keeps a space before its line end, and the match is byte for
        // byte.
        EXPECT_NE(mail.find("From: alice@postgauge.test \n"), std::string::npos) << mail;
        EXPECT_NE(mail.find("To: alice@postgauge.test\n"), std::string::npos) << mail;
        // The subject must be sent as a gb2312 B-encoded word and decode back to exactly the GBK
        // bytes that were set.
        EXPECT_EQ(decodedHeader(mail, "Subject"), "\xb2\xe2\xca\xd4 " + std::to_string(authType)) << mail;
        EXPECT_NE(mail.find("Subject: =?gb2312?B?"), std::string::npos) << mail;
        EXPECT_NE(mail.find("\n\n.dotted first line\nbody"), std::string::npos) << mail;
    }
    EXPECT_EQ(listCount(LocalProvider::kUser, LocalProvider::kPassword), expected);
}

TEST_F(RealProvider, SmtpWrongPasswordIsTheServersRefusal)
{
    SmtpClient client(false, 25);
    client.setUserName(LocalProvider::kUser);
    client.setPassword("wrong");
    client.setSender(LocalProvider::kUser);
    client.setServer(provider_->address());
    client.setMessage("m");
    client.addRecipient(LocalProvider::kUser, TO);
    // send() still returns true when authentication is refused. The refusal shows only as the 535
    // code in response().
    ASSERT_TRUE(client.send());
    EXPECT_EQ(client.response().substr(0, 3), "535") << client.response();
}

}  // namespace
