#pragma once

#include "platform/net/TlsSession.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One HTTP(S) GET of a small document (libcurl), for files a program reads rather than
// pages a person views: only http and https, redirects followed by us (never from https
// to http), a size limit, every host resolved by the caller, and every wait through
// pollUntil, so the deadline and the thread's cancel signal end it at once.
namespace http {

enum class FetchStatus {
    Ok,               // 200 and the whole body
    HttpError,        // another status (`httpCode`), or a redirect without a location
    NoAddress,        // a host that resolves to nothing
    Unreachable,      // no connection, or the server spoke no HTTP
    TlsHandshake,     // the TLS handshake failed for another reason than the certificate
    TlsCertificate,   // the certificate was refused: `tls` says why
    TooLarge,         // the body passed `maxBytes`: the transfer was given up
    RedirectToHttp,   // an https address sent us to an http one: not followed
    TooManyRedirects,
    BadUrl,           // not an http or https address
    TimedOut,
    Cancelled,
};

// English text of a status, for the log.
const char* statusText(FetchStatus status);

struct FetchOptions {
    bool verify = true;                 // check the certificate chain and host name
    std::string caFile;                 // extra trusted certificates (PEM) beside the system's
    std::size_t maxBytes = 64 * 1024;
    int maxRedirects = 3;
    // The addresses of a host name (literals, either family); none: the host is unknown.
    // Called on the fetching thread; curl itself never resolves a name.
    std::function<std::vector<std::string>(const std::string& host)> resolve;
};

struct FetchResult {
    FetchStatus status = FetchStatus::BadUrl;
    long httpCode = 0;
    std::string body;
    std::string url;         // the address the result is about (after the redirects followed)
    std::string host;        // its host
    int redirects = 0;
    TlsReport tls;           // TlsCertificate: the verdict on the certificate
    std::string detail;      // curl's own words, for the log
};

// GETs `url` before `deadline`.
FetchResult fetch(const std::string& url, const FetchOptions& options, std::chrono::steady_clock::time_point deadline);

}  // namespace http
