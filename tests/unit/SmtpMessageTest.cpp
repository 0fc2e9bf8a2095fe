// SmtpClient composition: the DATA text byte for byte, the setters' rules, base64.
#include "protocols/smtp/SmtpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Returns a clock that fills std::tm with one fixed local time and reports success, so
// buildMessage writes a known Date line. The fields follow std::tm: the year counts from 1900 and
// the month from 0. For example, fixedTime(2026, 12, 5, 9, 5, 3) gives tm_year 126 and tm_mon 11,
// and the golden text shows that time as "05 Dec 26 9:5:3".
SmtpClient::LocalTimeSource fixedTime(int year, int month, int day, int hour, int minute, int second)
{
    return [=](std::tm& t) {
        // Zeroing first sets every field not assigned below, such as the weekday and the daylight
        // flag, to 0 instead of keeping what the caller's struct held.
        t = {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return true;
    };
}

// A bare sender and one To recipient, both a@x.test, and the given body.
void selfAddressed(SmtpClient& c, const std::string& body)
{
    c.setSender("a@x.test");
    c.addRecipient("a@x.test", TO);
    c.setMessage(body);
}

// Ends every golden header: the Date from the fixed clock, the subject "hi" written as a base64
// encoded-word in the gb2312 charset, then the empty line that separates header from body.
const std::string kHeaderTail = "Date: 05 Dec 26 9:5:3\r\nSubject: =?gb2312?B?aGk=?=\r\n\r\n";

// One golden case. name becomes the instance's name suffix and its printed form. fill adds sender,
// recipients, body and parts. expected is the whole text buildMessage must return, up to the
// closing "\r\n.\r\n".
struct GoldenCase {
    const char* name;
    std::function<void(SmtpClient&)> fill;
    std::string expected;
};

// Argument-dependent lookup finds this, so a failing case prints its name instead of the raw bytes
// of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmtpGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SmtpGolden, BuildsTheExactText)
{
    SmtpClient client(false, 25);
    // The clock, charset and subject are fixed before fill runs, which is what lets every expected
    // text share kHeaderTail.
    client.setLocalTimeSource(fixedTime(2026, 12, 5, 9, 5, 3));
    client.setCharset("gb2312");
    client.setSubject("hi");
    GetParam().fill(client);
    // Compares the whole text, so any change in header order, folding or a single CR LF fails the
    // case.
    EXPECT_EQ(client.buildMessage(), GetParam().expected);
}

// In Simple, From carries a trailing blank, Reply-To repeats the sender's address, and there is no
// MIME-Version. DotStuffedBody turns ".first\r\n.\r\nmid.dle\n..x" into
// "..first\r\n..\r\nmid.dle\n...x": a dot at the start of the body, or after CR LF or a bare LF,
// is doubled, while the inner dot of mid.dle stays single. The last argument names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpGolden,
    ::testing::Values(
        GoldenCase{"Simple",
                   [](SmtpClient& c) { selfAddressed(c, "body"); },
                   "From: a@x.test \r\nReply-To: a@x.test\r\nTo: a@x.test\r\n"
                   "Content-Type: text/plain; charset=gb2312\r\n" +
                       kHeaderTail + "body\r\n.\r\n"},
        GoldenCase{"DisplayNamesAndEveryKind",
                   [](SmtpClient& c) {
                       // In From, the display name moves into a parenthesized comment after the
                       // address; Reply-To gets the address alone.
                       c.setSender("Alice Liddell <a@x.test>");
                       c.addRecipient("<b@x.test> Bob ", TO);
                       c.addRecipient("c@x.test", CC);
                       // The two To recipients appear in the order they were added, joined by a
                       // comma and folded onto a continuation line that begins with a blank.
                       c.addRecipient("Dan <d@x.test>", TO);
                       // A kind that is neither TO nor CC, here 7 and then -1, lands in the Bcc
                       // header, which is written into the DATA text.
                       c.addRecipient("e@x.test", 7);
                       c.addRecipient("f@x.test", -1);
                       c.setMessage("body");
                   },
                   "From: a@x.test (Alice Liddell) \r\nReply-To: a@x.test\r\n"
                   "To: b@x.test,\r\n d@x.test\r\nCc: c@x.test\r\nBcc: e@x.test,\r\n f@x.test\r\n"
                   "Content-Type: text/plain; charset=gb2312\r\n" +
                       kHeaderTail + "body\r\n.\r\n"},
        GoldenCase{"DotStuffedBody",
                   [](SmtpClient& c) { selfAddressed(c, ".first\r\n.\r\nmid.dle\n..x"); },
                   "From: a@x.test \r\nReply-To: a@x.test\r\nTo: a@x.test\r\n"
                   "Content-Type: text/plain; charset=gb2312\r\n" +
                       kHeaderTail + "..first\r\n..\r\nmid.dle\n...x\r\n.\r\n"},
        GoldenCase{"MultipartWithHtmlAndAttachments",
                   [](SmtpClient& c) {
                       // Adding HTML nests a multipart/alternative inside multipart/mixed, with
                       // the plain part sent as 7BIT and the HTML part in base64.
                       selfAddressed(c, "text");
                       c.setHtmlText("<b>x</b>");
                       // The type follows the name: "logo.gif" is sent as image/gif, while
                       // "LOGO.GIF" gets application/X-other-1, so the extension is matched
                       // case-sensitively.
                       c.addAttachment("logo.gif", "GIF");
                       // Attachment contents are base64: three bytes give four characters with no
                       // padding, and two bytes give four with one "=".
                       c.addAttachment("LOGO.GIF", "ab");
                   },
                   "From: a@x.test \r\nReply-To: a@x.test\r\nTo: a@x.test\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"bounds=_NextP_0056wi_0_8_ty789432_tp\"\r\n" +
                       kHeaderTail +
                       "This is a MIME encapsulated message\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp\r\n"
                       "Content-Type: multipart/alternative;\r\n\tboundary=\"inner_jfd_0078hj_0_8_part_tp\"\r\n"
                       "\r\n\r\n--inner_jfd_0078hj_0_8_part_tp\r\n"
                       "Content-type: text/plain; charset=gb2312\r\nContent-transfer-encoding: 7BIT\r\n\r\ntext"
                       "\r\n\r\n--inner_jfd_0078hj_0_8_part_tp\r\n"
                       "Content-type: text/html; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n\r\nPGI+eDwvYj4="
                       "\r\n\r\n--inner_jfd_0078hj_0_8_part_tp--\r\n"
                       "\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp\r\n"
                       "Content-Type: image/gif;\r\n\tname=\"logo.gif\"\r\nContent-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"logo.gif\"\r\n\r\nR0lG"
                       "\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp\r\n"
                       "Content-Type: application/X-other-1;\r\n\tname=\"LOGO.GIF\"\r\nContent-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"LOGO.GIF\"\r\n\r\nYWI="
                       "\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp--\r\n"
                       "\r\n.\r\n"},
        GoldenCase{"AttachmentWithoutHtml",
                   [](SmtpClient& c) {
                       // Without HTML there is no multipart/alternative; the plain part sits
                       // directly inside multipart/mixed after the preamble.
                       selfAddressed(c, "text");
                       // A ".txt" name is sent with the Content-Type "plain/txt".
                       c.addAttachment("a.txt", "abc");
                   },
                   "From: a@x.test \r\nReply-To: a@x.test\r\nTo: a@x.test\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"bounds=_NextP_0056wi_0_8_ty789432_tp\"\r\n" +
                       kHeaderTail +
                       "This is a MIME encapsulated message\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp\r\n"
                       "Content-type: text/plain; charset=gb2312\r\nContent-transfer-encoding: 7BIT\r\n\r\ntext"
                       "\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp\r\n"
                       "Content-Type: plain/txt;\r\n\tname=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nYWJj"
                       "\r\n\r\n--bounds=_NextP_0056wi_0_8_ty789432_tp--\r\n"
                       "\r\n.\r\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SmtpMessage, DateLineAndSubjectEdges)
{
    SmtpClient client(false, 25);
    client.setSender("a@x.test");
    client.addRecipient("a@x.test", TO);
    client.setMessage("m");
    // Neither charset nor subject is set here. The rendered Date pads the day to two digits and
    // shows a two-digit year, but leaves hour, minute and second unpadded.
    client.setLocalTimeSource(fixedTime(2027, 1, 3, 0, 0, 7));
    EXPECT_NE(client.buildMessage().find("\r\nDate: 03 Jan 27 0:0:7\r\nSubject: \r\n\r\nm\r\n.\r\n"), std::string::npos);
    // An empty subject is refused and leaves the subject unchanged, here empty.
    EXPECT_FALSE(client.setSubject(""));
    // A failing clock makes buildMessage drop the Date line entirely. The clock is consulted on
    // each build, so replacing it changes the next text.
    client.setLocalTimeSource([](std::tm&) { return false; });
    EXPECT_EQ(client.buildMessage().find("Date:"), std::string::npos);
    // With no Date line, Subject directly follows Content-Type, and a charset that was never set
    // comes out as UTF-8.
    EXPECT_NE(client.buildMessage().find("charset=UTF-8\r\nSubject: \r\n"), std::string::npos);
}

TEST(SmtpMessage, LineLengthRule)
{
    const auto body = [](const std::string& text) {
        SmtpClient client(false, 25);
        client.setSender("a@x.test");
        client.addRecipient("a@x.test", TO);
        // The failing clock removes the Date line, so the header has the same shape for every
        // input.
        client.setLocalTimeSource([](std::tm&) { return false; });
        client.setMessage(text);
        const std::string m = client.buildMessage();
        // The header ends at the first empty line; the + 4 skips its CR LF CR LF.
        const std::size_t start = m.find("\r\n\r\n") + 4;
        // The trailing 5 bytes are the "\r\n.\r\n" that closes the DATA text.
        return m.substr(start, m.size() - start - 5);
    };
    const std::string a1000(1000, 'a');
    // 1000 bytes with no blank and no break are left as they are.
    EXPECT_EQ(body(a1000), a1000);
    const std::string a2000(2000, 'a');
    // 2000 bytes are cut into pieces of 998, 998 and 4 bytes, with a CR LF added at each cut.
    EXPECT_EQ(body(a2000), a2000.substr(0, 998) + "\r\n" + a2000.substr(998, 998) + "\r\n" + a2000.substr(1996));
    // A line of 998 bytes followed by a blank: the blank starts the next line.
    EXPECT_EQ(body(std::string(998, 'b') + " tail" + std::string(10, 'c')),
              std::string(998, 'b') + "\r\n tail" + std::string(10, 'c'));
    // A blank inside the line: it ends the line.
    const std::string words = std::string(500, 'w') + " " + std::string(600, 'v');
    // The input is 500 + 1 + 600 = 1101 bytes; the break comes right after the blank, which stays
    // at the end of the first line.
    EXPECT_EQ(body(words), std::string(500, 'w') + " \r\n" + std::string(600, 'v'));
    // CR LF restarts the count.
    const std::string lines = std::string(900, 'x') + "\r\n" + std::string(900, 'y');
    // After the restart, each 900-byte line is within the limit, so the text comes back unchanged.
    EXPECT_EQ(body(lines), lines);
}

TEST(SmtpMessage, ParseMailbox)
{
    const struct {
        const char* text;
        const char* displayName;
        const char* address;
    } cases[] = {
        {"Alice <a@x.test>", "Alice", "a@x.test"},
        {"<a@x.test> Alice ", "Alice", "a@x.test"},
        {"<a@x.test> A", "A", "a@x.test"},
        {"<a@x.test>", "", "a@x.test"},
        {"a@x.test", "", "a@x.test"},
        {"Alice <a@x.test", "", ""},
        {"a@x.test>", "", ""},
        {"x> <y", "x>", ""},
    };
    for (const auto& c : cases) {
        const SmtpMailbox mailbox = SmtpClient::parseMailbox(c.text);
        // The input text labels each failure, since a single test covers every row.
        EXPECT_EQ(mailbox.displayName, c.displayName) << c.text;
        EXPECT_EQ(mailbox.address, c.address) << c.text;
    }
}

TEST(SmtpMessage, SettersRefuseEmptyTooManyAndLineBreaks)
{
    SmtpClient client(false, 25);
    EXPECT_FALSE(client.addRecipient("", TO));
    // A recipient without "@" is accepted, but domainOfFirstRecipient then has no domain to give
    // and returns empty.
    EXPECT_TRUE(client.addRecipient("nodomain", TO));
    EXPECT_EQ(client.domainOfFirstRecipient(), "");
    // Adds 99 more recipients of kind CC, making 100 in all.
    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE(client.addRecipient(std::to_string(i).append("@x.test"), CC));
    // The 101st recipient is refused whatever its kind, and the list stays at 100.
    EXPECT_FALSE(client.addRecipient("extra@x.test", TO));
    EXPECT_EQ(client.recipientList().size(), 100u);

    SmtpClient other(false, 25);
    EXPECT_TRUE(other.addRecipient("a@x.test", TO));
    EXPECT_TRUE(other.addRecipient("b@y.test", TO));
    // The domain comes from the first recipient, x.test, even though the second is at y.test.
    EXPECT_EQ(other.domainOfFirstRecipient(), "x.test");
    // A CR LF inside an address would start a second command line, so a line break makes the
    // setter fail. The sender and charset checks below follow the same rule.
    EXPECT_FALSE(other.addRecipient("c@x.test>\r\nRCPT TO:<evil@z.test", TO));
    EXPECT_FALSE(other.setSender("a@x.test\r\nRSET"));
    EXPECT_FALSE(other.setSender(""));
    EXPECT_TRUE(other.setSender("Alice <a@x.test"));  // unbalanced: stored empty
    EXPECT_EQ(other.senderMailbox().address, "");
    // The charset is written into the Content-Type header, so a line break in it could add a
    // header line.
    EXPECT_FALSE(other.setCharset("x\r\nBcc: y"));
    // The name is written inside the quoted name= and filename= parameters, so a double quote in
    // it is refused.
    EXPECT_FALSE(other.addAttachment("a\".txt", "x"));
    EXPECT_FALSE(other.setServer(""));
    EXPECT_FALSE(other.setMessage(""));
}

TEST(SmtpMessage, Base64)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
        EXPECT_EQ(SmtpClient::encodeBase64(c.in, false), c.out);
    // The length-taking string constructor keeps the NUL byte, where a plain C string would end.
    // 0xFF checks a byte with its top bit set.
    EXPECT_EQ(SmtpClient::encodeBase64(std::string("a\0b\xff", 4), false), "YQBi/w==");
    // With wrapping on, 120 bytes encode to 160 characters. The first CR LF comes after 76 of
    // them, and two CR LF pairs in all bring the size to 164.
    const std::string wrapped = SmtpClient::encodeBase64(std::string(120, 'z'), true);
    EXPECT_EQ(wrapped.find("\r\n"), 76u);
    EXPECT_EQ(wrapped.size(), 160u + 4u);
}

}  // namespace
