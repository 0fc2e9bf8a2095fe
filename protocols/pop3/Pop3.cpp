#include "protocols/pop3/Pop3.h"

#include "platform/net/Ipv4Address.h"
#include "platform/net/LineChannel.h"
#include "protocols/pop3/Pop3Reply.h"

#include <ace/Guard_T.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kNotConnected[] = "没有初始化连接对象!";
constexpr char kNotLoggedIn[] = "没有连接成功!";
constexpr char kConnectionError[] = "连接错误!";

}  // namespace

CPop3::CPop3() : recvBuf(static_cast<std::size_t>(recvBufSize), '\0') {}

CPop3::~CPop3()
{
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
    if (connected)
        Close();
    connected = 0;
    loggedIn = 0;
    stopReceiveThread();
    respondEvent.reset();
    exitEvent.reset();
    closeSocket();
    {
        std::lock_guard guard(dataLock);
        dataBuf.clear();
    }
    replyDropped = false;
    if (!exitEvent.valid()) {
        SetLastMessage("初始化连接对象失败!");
        return false;
    }

    sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (sock < 0) {
        SetLastMessage("创建连接对象失败!");
        return false;
    }
    const std::string hostText = host ? host : "";
    const auto address = resolveIpv4(hostText);
    if (!address) {
        SetLastMessage("无法通过名称获取主机地址!");
        closeSocket();
        return false;
    }
    if (port < 0 || port > 65535 ||
        connectWithin(sock, ipv4Endpoint(*address, static_cast<std::uint16_t>(port)),
                      std::chrono::milliseconds(timeoutMs)) != 0) {
        SetLastMessage("连接POP3服务器失败!");
        closeSocket();
        return false;
    }

    SetLastMessage("连接成功!");
    {
        std::lock_guard guard(dataLock);
        terminator = pop3::kLineEnd;
    }
    connected = 1;
    receiveThread = std::thread(&CPop3::ReceiveLoop, this);

    std::string greeting;
    if (!WaitResponse(greeting, "\r\n"))
        return false;
    apopTimestamp = pop3::apopTimestamp(greeting);
    return true;
}

bool CPop3::Login(const char* user, const char* password, bool useApop)
{
    loggedIn = 0;
    if (!connected) {
        SetLastMessage(kNotConnected);
        return false;
    }
    const std::string userText = user ? user : "";
    const std::string passwordText = password ? password : "";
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
        if (pop3::isNegative(reply)) {
            SetLastMessage("用户名称错误!");
            return false;
        }
        if (!lineCommand("pass " + passwordText, reply))
            return false;
    }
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
        terminator = replyTerminator;
    }
    if (sendAllWithin(sock, line, std::chrono::milliseconds(timeoutMs)) != 0) {
        SetLastMessage(kConnectionError);
        connected = 0;
        loggedIn = 0;
        return false;
    }
    return true;
}

bool CPop3::lineCommand(const std::string& command, std::string& reply)
{
    return sendCommand(command + "\r\n", "\r\n") && WaitResponse(reply, "\r\n");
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
    if (sendAllWithin(sock, "quit\r\n", std::chrono::milliseconds(timeoutMs)) != 0) {
        SetLastMessage(kConnectionError);
        return false;
    }
    return true;
}

bool CPop3::Close()
{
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
        if (respondEvent.wait(std::chrono::milliseconds(timeoutMs))) {
            std::lock_guard guard(dataLock);
            if (dataBuf.empty() || dataBuf.front() == '\0') {
                if (!replyDropped)
                    SetLastMessage("没有接收到数据!");
            } else if (pop3::isReplyComplete(dataBuf, terminator)) {
                reply.assign(dataBuf.c_str());
                result = true;
            }
            // Otherwise the connection ended in mid-reply: a cut reply (a listing without
            // its "." line) is a failure, with the text the receive thread left.
            break;
        }
        if (!threadBusy) {
            SetLastMessage("连接超时!");
            break;
        }
    }
    std::lock_guard guard(dataLock);
    dataBuf.clear();
    dataBuf.shrink_to_fit();
    respondEvent.reset();
    return result;
}

void CPop3::ReceiveLoop()
{
    for (;;) {
        pollfd handles[2] = {{sock, POLLIN, 0}, {exitEvent.fd(), POLLIN, 0}};
        threadBusy = 0;
        const int ready = ::poll(handles, 2, -1);
        threadBusy = 1;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failureEnd("网络异常!");
            return;
        }
        if (handles[1].revents & POLLIN) {
            SetLastMessage("退出!");
            threadBusy = 0;
            return;
        }
        if (handles[0].revents == 0)
            continue;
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
        const ssize_t n = ::recv(sock, recvBuf.data(), recvBuf.size(), MSG_DONTWAIT);
        if (n > 0) {
            std::unique_lock guard(dataLock);
            if (dataBuf.size() + static_cast<std::size_t>(n) > kReplyLimit) {
                dataBuf.clear();
                replyDropped = true;
                guard.unlock();
                failureEnd("内存错误!");
                return false;
            }
            dataBuf.append(recvBuf.data(), static_cast<std::size_t>(n));
            gotData = true;
            if (n == recvBufSize)
                continue;
            break;
        }
        if (n == 0) {
            closedByPeer = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;  // nothing more yet: the rest of the reply comes with the next wake-up
        failureEnd("无法获取数据!");
        return false;
    }
    if (gotData) {
        std::lock_guard guard(dataLock);
        if (pop3::isReplyComplete(dataBuf, terminator))
            respondEvent.set();
    }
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
    respondEvent.set();
    threadBusy = 0;
}

void CPop3::stopReceiveThread()
{
    if (receiveThread.joinable()) {
        exitEvent.set();
        receiveThread.join();
        exitEvent.reset();
    }
}

void CPop3::closeSocket()
{
    if (sock >= 0) {
        ::shutdown(sock, SHUT_RD);
        ::close(sock);
        sock = -1;
    }
}
