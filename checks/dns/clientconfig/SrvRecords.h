#pragma once

#include "checks/dns/clientconfig/PublishedServer.h"
#include "platform/net/DnsClient.h"

#include <array>
#include <string>
#include <vector>

// The SRV names mail clients ask (RFC 6186, and RFC 8314 for implicit TLS), each with the
// service and the security it stands for.
struct SrvService {
    const char* label;  // "_submissions._tcp"
    MailService kind;
    TransportSecurity security;
};
const std::array<SrvService, 6>& srvServices();

// What the SRV records of one service name say.
struct SrvChoice {
    enum class State {
        Absent,      // no usable record
        NotOffered,  // only a target of "." (RFC 2782: decidedly not available)
        Offered,
    };
    State state = State::Absent;
    std::string target;
    int port = 0;
    int priority = 0;
    int weight = 0;
};

// The record a client takes: the lowest priority, then the highest weight (the first of
// equals). Records of another type or with odd fields are passed over; a "." target beside
// real ones is ignored.
SrvChoice chooseSrv(const std::vector<dns::DnsRecord>& records);

// The server a chosen record names.
PublishedServer srvServer(const SrvService& service, const SrvChoice& choice);
