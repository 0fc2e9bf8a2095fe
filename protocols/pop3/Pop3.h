#pragma once

#include "platform/net/ByteStream.h"
#include "platform/net/ManualResetEvent.h"
#include "platform/net/TlsReport.h"

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

// A small POP3 client (RFC 1939): connect and greeting, USER/PASS or APOP login, LIST, QUIT.
// One receive thread per connection collects each reply; every operation sends one command
// and waits for the complete reply or the reply time-out. Every outcome leaves a short
// user text that GetLastMessage hands out.
//
//   CPop3 pop3;
//   if (pop3.Connect("mail.example.test", 110) && pop3.Login(user, password, false))
//       pop3.List(lines);
//   pop3.Close();
class CPop3 {
public:
    CPop3();
    // Ends the receive thread and closes the socket (also after a failed Connect).
    virtual ~CPop3();
    CPop3(const CPop3&) = delete;
    CPop3& operator=(const CPop3&) = delete;

    // A host name or an address literal of any family; each address in turn.
    bool Connect(const char* host, int port);
    bool Login(const char* user, const char* password, bool useApop);
    bool List(std::list<std::string>& lines);
    bool Quit();
    bool Close();
    bool GetLastMessage(std::string& message);

    // The reply time-out (20 s unless changed); also bounds the TCP connect.
    void setTimeout(std::chrono::milliseconds timeout) { timeoutMs = static_cast<int>(timeout.count()); }

    // TLS from the first byte, or STLS after the greeting (RFC 2595); login commands then
    // go only over the encrypted connection. Set before Connect.
    void setSecurity(TransportSecurity security, TlsClientOptions options);
    // How the encryption of the last Connect went, or how the session ended when a later
    // command failed with it (a renegotiation request).
    const TlsReport& tlsReport() const { return tlsReport_; }

    // Upper bound of one reply; a server that sends more ends the wait with a failure.
    static constexpr std::size_t kReplyLimit = 1024 * 1024;

private:
    void SetLastMessage(const std::string& message);
    // Stores the terminator of the reply that the command will produce, then sends it.
    bool sendCommand(const std::string& line, const char* terminator);
    bool WaitResponse(std::string& reply, const char* terminator);
    // False, with its text, unless connected and logged in.
    bool requireLoggedIn();
    // A command answered by one line: send, then wait for the reply.
    bool lineCommand(const std::string& command, std::string& reply);
    void ReceiveLoop();
    // Reads what the stream holds; false after a failure end.
    bool readAvailable();
    void failureEnd(const char* text);
    void stopReceiveThread();
    void closeSocket();
    // Sends every byte, through TLS once it is up.
    int sendAll(const std::string& bytes, std::chrono::milliseconds timeout);
    // After a failed send or wait: the session's report when the session ended it.
    void takeSessionEnd();
    // The outcome of a handshake on the connected stream (the receive thread is not running).
    bool secured(int error);
    // STLS and the handshake after the greeting.
    bool startTls();
    std::chrono::steady_clock::time_point replyDeadline() const;

    ManualResetEvent respondEvent;
    PollableEvent exitEvent;
    int recvBufSize = 2048;
    int timeoutMs = 20000;
    std::thread receiveThread;
    std::atomic<int> connected{0};
    std::atomic<int> loggedIn{0};
    // Opened and closed only while no receive thread runs; TLS serialises the two threads.
    ByteStream stream;
    std::atomic<int> threadBusy{0};
    std::string recvBuf;
    std::string terminator;   // guarded by dataLock
    std::string lastMessage;  // guarded by lock
    std::string dataBuf;      // guarded by dataLock
    std::size_t receivedLength = 0;  // bytes of the last complete reply, NUL bytes and all
    ACE_Thread_Mutex lock;
    std::mutex dataLock;
    std::string apopTimestamp;
    std::atomic<bool> replyDropped{false};  // the thread dropped an over-long reply
    TransportSecurity security = TransportSecurity::None;
    TlsClientOptions tlsOptions;
    TlsReport tlsReport_;
};
