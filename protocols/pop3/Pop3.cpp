/*
 * CPop3 talks POP3 over one stream shared with a receive thread. The thread appends what arrives
 * to dataBuf and sets respondEvent once the buffer holds a reply ending in the current terminator.
 * Callers set that terminator, send a command and block in WaitResponse, which takes the reply and
 * empties the buffer. dataBuf, terminator and receivedLength-related state go under dataLock, and
 * the last message goes under lock; connected and loggedIn are read by both threads. The expected
 * order is Connect, which also reads the greeting and does the optional TLS or STLS, then Login,
 * then List, then Quit or Close. The thread is stopped around every TLS handshake and restarted
 * after it.
 */
#include "protocols/pop3/Pop3.h"

#include "platform/net/HostAddress.h"
#include "platform/net/LineChannel.h"
#include "platform/util/Secret.h"
#include "protocols/pop3/Pop3Reply.h"

#include <ace/Guard_T.h>

#include <netdb.h>

#include <cerrno>
#include <vector>

namespace {

constexpr char kNotConnected[] = "没有初始化连接对象!";
constexpr char kNotLoggedIn[] = "没有连接成功!";
constexpr char kConnectionError[] = "连接错误!";
constexpr char kConnectFailed[] = "连接POP3服务器失败!";
// QUIT is a courtesy: its send never holds up the caller for long, and its reply is not awaited.
constexpr std::chrono::seconds kQuitTimeout{1};

}  // namespace

// recvBuf is sized once, and each read fills at most that much.
CPop3::CPop3() : recvBuf(static_cast<std::size_t>(recvBufSize), '\0') {}

CPop3::~CPop3()
{
    // The thread is joined before the socket closes, so it never waits on a closed stream.
    stopReceiveThread();
    closeSocket();
}

void CPop3::SetLastMessage(const std::string& message)
{
    ACE_Guard<ACE_Thread_Mutex> guard(lock);
    lastMessage = message;
}

bool CPop3::GetLastMessage(std::string& message)
{
    ACE_Guard<ACE_Thread_Mutex> guard(lock);
    if (!lastMessage.empty())
        message = lastMessage;
    return true;
}

bool CPop3::Connect(const char* host, int port)
{
    // Close sends QUIT only when logged in; otherwise it just tears down.
    if (connected)
        Close();
    connected = 0;
    loggedIn = 0;
    // The old thread is gone before the events, socket and buffer are reset, so nothing writes to
    // them meanwhile.
    stopReceiveThread();
    respondEvent.reset();
    exitEvent.reset();
    closeSocket();
    {
        std::lock_guard guard(dataLock);
        dataBuf.clear();
    }
    replyDropped = false;
    if (!exitEvent.valid() || !respondEvent.valid()) {
        SetLastMessage("初始化连接对象失败!");
        return false;
    }

    std::vector<SocketAddress> addresses;
    // A null host becomes "". EAI_SERVICE, a bad port, is reported like a failed connection, and
    // other resolution errors get the host-name message.
    if (const int error = resolveHost(host ? host : "", port, addresses); error != 0) {
        SetLastMessage(error == EAI_SERVICE ? kConnectFailed : "无法通过名称获取主机地址!");
        return false;
    }
    // The socket takes the first address's family.
    if (stream.open(addresses.front().family()) != 0) {
        SetLastMessage("创建连接对象失败!");
        return false;
    }
    // Each address in turn, all within the reply time-out; a failure closes the socket.
    if (stream.connect(addresses, replyDeadline()) != 0) {
        SetLastMessage(kConnectFailed);
        return false;
    }
    // Cleared so a previous connection's report does not remain.
    tlsReport_ = TlsReport();
    if (security == TransportSecurity::Tls && !secured(stream.startTls(tlsOptions, replyDeadline()))) {
        closeSocket();
        return false;
    }

    SetLastMessage("连接成功!");
    {
        std::lock_guard guard(dataLock);
        // Set before the thread starts, so the greeting completes at its first CRLF.
        terminator = pop3::kLineEnd;
    }
    // Set before the thread starts, because the receive loop ends when it sees connected at 0.
    connected = 1;
    receiveThread = std::thread(&CPop3::ReceiveLoop, this);

    std::string greeting;
    if (!WaitResponse(greeting, "\r\n"))
        return false;
    // Empty when the greeting carried no timestamp, which later makes APOP fail.
    apopTimestamp = pop3::apopTimestamp(greeting);
    // STLS is sent only after the greeting, as POP3 requires.
    return security != TransportSecurity::StartTls || startTls();
}

void CPop3::setSecurity(TransportSecurity newSecurity, TlsClientOptions options)
{
    security = newSecurity;
    tlsOptions = std::move(options);
}

std::chrono::steady_clock::time_point CPop3::replyDeadline() const
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool CPop3::secured(int error)
{
    tlsReport_ = stream.tlsReport();
    if (error != 0) {
        SetLastMessage("加密连接失败!");
        return false;
    }
    return true;
}

bool CPop3::startTls()
{
    std::string reply;
    // Sends "stls\r\n" and waits for one line.
    if (!lineCommand("stls", reply))
        return false;
    tlsReport_.attempted = true;
    if (!reply.starts_with("+OK")) {
        tlsReport_.failure = TlsReport::Failure::NotOffered;
        SetLastMessage("服务器不支持STLS!");
        connected = 0;
        return false;
    }
    // The thread must not read while the handshake uses the stream.
    stopReceiveThread();
    // Every byte received past the go-ahead counts, a NUL byte and what follows it too.
    bool readPast = receivedLength != reply.find("\r\n") + 2;
    {
        std::lock_guard guard(dataLock);
        // Bytes that arrived after WaitResponse emptied the buffer, before the thread stopped,
        // also count.
        readPast = readPast || !dataBuf.empty();
    }
    if (!secured(stream.startTlsAfterGoAhead(tlsOptions, replyDeadline(), readPast))) {
        connected = 0;
        return false;
    }
    // A new thread reads the encrypted session.
    receiveThread = std::thread(&CPop3::ReceiveLoop, this);
    return true;
}

int CPop3::sendAll(const std::string& bytes, std::chrono::milliseconds timeout)
{
    return stream.writeAll(bytes, std::chrono::steady_clock::now() + timeout);
}

void CPop3::takeSessionEnd()
{
    // Only an encrypted session carries a report of how it ended.
    if (!stream.encrypted())
        return;
    if (TlsReport live = stream.tlsReport(); live.failure != TlsReport::Failure::None)
        tlsReport_ = std::move(live);
}

bool CPop3::Login(const char* user, const char* password, bool useApop)
{
    // Cleared first, so every failed path leaves it at 0.
    loggedIn = 0;
    if (!connected) {
        SetLastMessage(kNotConnected);
        return false;
    }
    const std::string userText = user ? user : "";
    std::string passwordText = password ? password : "";
    // The copy of the password is wiped on every return below.
    const SecretWipe wipe(passwordText);
    if (!fitsOnOneLine(userText) || !fitsOnOneLine(passwordText)) {
        SetLastMessage("用户名称或者密码含有非法字符!");
        return false;
    }

    std::string reply;
    if (useApop) {
        if (apopTimestamp.empty()) {
            SetLastMessage("Apop 认证错误!");
            return false;
        }
        const std::string digest = pop3::apopDigest(apopTimestamp, passwordText);
        if (!lineCommand("apop " + userText + " " + digest, reply))
            return false;
    } else {
        if (!lineCommand("user " + userText, reply))
            return false;
        // A refused USER stops before the password is sent.
        if (pop3::isNegative(reply)) {
            SetLastMessage("用户名称错误!");
            return false;
        }
        std::string command = "pass " + passwordText;
        const SecretWipe wipeCommand(command);
        if (!lineCommand(command, reply))
            return false;
    }
    // The last reply, to APOP or PASS, decides.
    if (pop3::isNegative(reply)) {
        SetLastMessage("用户名称或者密码错误!");
        return false;
    }
    loggedIn = 1;
    return true;
}

bool CPop3::sendCommand(const std::string& line, const char* replyTerminator)
{
    {
        std::lock_guard guard(dataLock);
        // Set before sending, so a fast reply is judged against the right terminator.
        terminator = replyTerminator;
    }
    // A failed send marks the session gone.
    if (sendAll(line, std::chrono::milliseconds(timeoutMs)) != 0) {
        takeSessionEnd();
        SetLastMessage(kConnectionError);
        connected = 0;
        loggedIn = 0;
        return false;
    }
    return true;
}

bool CPop3::lineCommand(const std::string& command, std::string& reply)
{
    std::string line;
    // Reserved so the appends never reallocate and leave an unwiped copy of the credentials
    // behind.
    line.reserve(command.size() + 2);
    line.append(command).append("\r\n");
    const SecretWipe wipe(line);  // USER, PASS and APOP carry credentials
    return sendCommand(line, "\r\n") && WaitResponse(reply, "\r\n");
}

bool CPop3::requireLoggedIn()
{
    if (!connected) {
        SetLastMessage(kNotConnected);
        return false;
    }
    if (!loggedIn) {
        SetLastMessage(kNotLoggedIn);
        return false;
    }
    return true;
}

bool CPop3::List(std::list<std::string>& lines)
{
    if (!requireLoggedIn())
        return false;
    // A listing ends with a ".\r\n" line rather than the first CRLF.
    if (!sendCommand("list\r\n", ".\r\n")) {
        SetLastMessage("发送失败!");
        return false;
    }
    std::string reply;
    if (!WaitResponse(reply, ".\r\n"))
        return false;
    if (pop3::isNegative(reply)) {
        SetLastMessage("获取邮件列表错误!");
        return false;
    }
    lines.clear();
    for (std::string& line : pop3::listingLines(reply))
        lines.push_back(std::move(line));
    return true;
}

bool CPop3::Quit()
{
    if (!requireLoggedIn())
        return false;
    // Marked closing first: the receive thread ends at the server's answer.
    connected = 0;
    loggedIn = 0;
    // The short time-out keeps a stalled server from holding up Close.
    if (sendAll("quit\r\n", kQuitTimeout) != 0) {
        SetLastMessage(kConnectionError);
        return false;
    }
    return true;
}

bool CPop3::Close()
{
    // If not logged in, this only sets a message and nothing is sent.
    Quit();
    stopReceiveThread();
    closeSocket();
    connected = 0;
    loggedIn = 0;
    return true;
}

bool CPop3::WaitResponse(std::string& reply, const char* replyTerminator)
{
    {
        std::lock_guard guard(dataLock);
        terminator = replyTerminator;
    }
    bool result = false;
    for (;;) {
        // 0 means the thread signaled, either a complete reply or failureEnd, and ECANCELED means
        // the task is stopping. Anything else is a timed-out wait, which is retried while the
        // thread is still in a read.
        const int waited = respondEvent.wait(std::chrono::milliseconds(timeoutMs));
        if (waited == 0) {
            std::lock_guard guard(dataLock);
            // A buffer starting with NUL counts as empty. replyDropped keeps the overflow message
            // from being overwritten.
            if (dataBuf.empty() || dataBuf.front() == '\0') {
                if (!replyDropped)
                    SetLastMessage("没有接收到数据!");
            } else if (pop3::isReplyComplete(dataBuf, terminator)) {
                // assign stops at the first NUL; receivedLength keeps the full size for startTls.
                reply.assign(dataBuf.c_str());
                receivedLength = dataBuf.size();
                result = true;
            }
            // Otherwise the connection ended in mid-reply: a cut reply (a listing without
            // its "." line) is a failure, with the text the receive thread left.
            break;
        }
        if (waited == ECANCELED) {  // the task is being stopped
            SetLastMessage("退出!");
            break;
        }
        if (!threadBusy) {
            SetLastMessage("连接超时!");
            break;
        }
    }
    if (!result)
        takeSessionEnd();
    std::lock_guard guard(dataLock);
    // Emptied, freed and the event reset, so the next command starts from nothing.
    dataBuf.clear();
    dataBuf.shrink_to_fit();
    respondEvent.reset();
    return result;
}

void CPop3::ReceiveLoop()
{
    for (;;) {
        // 0 while idle-waiting. WaitResponse uses this to tell a silent server from a read still
        // in progress.
        threadBusy = 0;
        int error = 0;
        const ByteStream::Wake wake = stream.waitReadableOr(exitEvent.fd(), error);
        threadBusy = 1;
        if (wake == ByteStream::Wake::Failed) {
            failureEnd("网络异常!");
            return;
        }
        if (wake == ByteStream::Wake::Woken) {
            SetLastMessage("退出!");
            threadBusy = 0;
            return;
        }
        // After Quit clears connected, the server's answer wakes the thread, which ends without
        // reading.
        if (!connected) {  // the answer to QUIT, or the close after it
            threadBusy = 0;
            return;
        }
        if (!readAvailable())
            return;
    }
}

bool CPop3::readAvailable()
{
    bool closedByPeer = false;
    bool gotData = false;
    for (;;) {
        std::size_t n = 0;
        int error = 0;
        const ByteStream::Read read = stream.readSome(recvBuf.data(), recvBuf.size(), n, error);
        if (read == ByteStream::Read::Data) {
            std::unique_lock guard(dataLock);
            // Past kReplyLimit everything is dropped, and replyDropped keeps WaitResponse from
            // replacing this message.
            if (dataBuf.size() + n > kReplyLimit) {
                dataBuf.clear();
                replyDropped = true;
                // dataLock is released before failureEnd sets the event.
                guard.unlock();
                failureEnd("内存错误!");
                return false;
            }
            dataBuf.append(recvBuf.data(), n);
            gotData = true;
            continue;  // until nothing is left: TLS may hold decrypted bytes the socket no longer shows
        }
        if (read == ByteStream::Read::Closed) {
            closedByPeer = true;
            break;
        }
        if (read == ByteStream::Read::WouldBlock)
            break;  // nothing more yet: the rest of the reply comes with the next wake-up
        failureEnd("无法获取数据!");
        return false;
    }
    if (gotData) {
        std::lock_guard guard(dataLock);
        // A partial reply does not set the event; the next wake-up adds the rest.
        if (pop3::isReplyComplete(dataBuf, terminator))
            respondEvent.set();
    }
    // Data that came before the close is signaled first.
    if (closedByPeer) {
        failureEnd("连接关闭!");
        return false;
    }
    return true;
}

void CPop3::failureEnd(const char* text)
{
    SetLastMessage(text);
    connected = 0;
    loggedIn = 0;
    // Wakes WaitResponse, which then finds the reply empty or incomplete and fails.
    respondEvent.set();
    threadBusy = 0;
}

void CPop3::stopReceiveThread()
{
    if (receiveThread.joinable()) {
        // exitEvent wakes waitReadableOr. It is reset after the join, so the next thread does not
        // end at once.
        exitEvent.set();
        receiveThread.join();
        exitEvent.reset();
    }
}

void CPop3::closeSocket()
{
    stream.close();
}
