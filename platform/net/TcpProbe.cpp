/*
 * Carries out one bounded TCP connection attempt in separate steps: resolve fills addresses_, open
 * makes a socket of the first address's family, and connect hands it to connectInTurn under one
 * deadline for all addresses. error_ carries each outcome forward, so connect can report a
 * resolution failure.
 */
#include "platform/net/TcpProbe.h"

#include "platform/net/ByteStream.h"

#include <ace/Flag_Manip.h>

#include <netdb.h>

#include <cerrno>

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
    error_ = resolveHost(host_, port_, addresses_);
    return error_ == 0;
}

bool TcpProbe::open()
{
    close();
    if (addresses_.empty())
        return true;
    if (stream_.open(SOCK_STREAM, addresses_.front().family(), 0, 0) == -1) {
        error_ = errno;
        return false;
    }
    return true;
}

bool TcpProbe::connect()
{
    if (addresses_.empty()) {
        // Without resolve() having run, or with an empty result, connect still fails, with
        // EAI_NONAME.
        if (error_ == 0)
            error_ = EAI_NONAME;
        return false;
    }
    int fd = stream_.get_handle();
    // The stream lets go of the handle during the attempt and takes it back only on success.
    stream_.set_handle(ACE_INVALID_HANDLE);
    error_ = connectInTurn(fd, addresses_, std::chrono::steady_clock::now() + timeout_);
    if (error_ != 0)
        return false;
    stream_.set_handle(fd);
    if (ACE::clr_flags(fd, ACE_NONBLOCK) == -1) {
        error_ = errno;
        close();
        return false;
    }
    return true;
}

std::string TcpProbe::errorText() const
{
    return addressErrorText(error_);
}

void TcpProbe::close()
{
    if (stream_.get_handle() != ACE_INVALID_HANDLE)
        stream_.close();
}
