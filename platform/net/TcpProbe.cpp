#include "platform/net/TcpProbe.h"

#include "platform/net/LineChannel.h"

#include <ace/Flag_Manip.h>

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxPort = 65535;

}  // namespace

TcpProbe::TcpProbe(std::string host, int port, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout)
{
}

TcpProbe::~TcpProbe()
{
    close();
}

bool TcpProbe::resolve()
{
    addresses_.clear();
    error_ = 0;
    // A NUL byte would silently cut the name short: such a host names nothing.
    if (host_.empty() || host_.find('\0') != std::string::npos) {
        error_ = EAI_NONAME;
        return false;
    }
    if (port_ < 0 || port_ > kMaxPort) {
        error_ = EAI_SERVICE;
        return false;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
    if (status != 0) {
        error_ = status == EAI_SYSTEM && errno != 0 ? errno : status;
        return false;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address;
        std::memcpy(&address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses_.push_back(address);
    }
    if (addresses_.empty()) {
        error_ = EAI_NONAME;
        return false;
    }
    return true;
}

bool TcpProbe::open()
{
    if (addresses_.empty())
        return true;
    return openFor(addresses_.front());
}

bool TcpProbe::connect()
{
    if (addresses_.empty()) {
        if (error_ == 0)
            error_ = EAI_NONAME;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (const Address& address : addresses_) {
        if (stream_.get_handle() == ACE_INVALID_HANDLE && !openFor(address))
            continue;
        error_ = connectBefore(stream_.get_handle(), reinterpret_cast<const sockaddr*>(&address.bytes),
                               address.length, deadline);
        if (error_ == 0) {
            if (ACE::clr_flags(stream_.get_handle(), ACE_NONBLOCK) != -1) {
                error_ = 0;
                return true;
            }
            error_ = errno;
        }
        close();
        if (error_ == ETIMEDOUT)
            break;  // the time-out covers the whole host
    }
    return false;
}

std::string TcpProbe::errorText() const
{
    if (error_ < 0)
        return ::gai_strerror(error_);
    return std::strerror(error_);
}

bool TcpProbe::openFor(const Address& address)
{
    close();
    if (stream_.open(SOCK_STREAM, address.bytes.ss_family, 0, 0) == -1) {
        error_ = errno;
        return false;
    }
    return true;
}

void TcpProbe::close()
{
    if (stream_.get_handle() != ACE_INVALID_HANDLE)
        stream_.close();
}
