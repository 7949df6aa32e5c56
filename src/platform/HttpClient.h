#pragma once

#include <QString>

#include <memory>

#include "platform/OrvelleError.h"

// A blocking HTTP client for one thing: fetching an account's original avatar from the address
// its profile record names. That address comes from the console, so it is untrusted: one GET,
// only http and https (for the request and for every redirect it is sent on), redirects followed
// up to a limit, time-outs on the connection and on the whole request, and a cap on the body.
// Nothing but libcurl's own headers goes out. Every failure throws OrvelleError with a text that
// names the address and carries libcurl's own explanation.
class HttpClient {
public:
    // How long to wait before giving up on a server that stops answering.
    struct Timeouts {
        int connectMs = 10000;
        int totalMs = 30000; // the whole request, redirects and body included
    };
    static Timeouts timeouts();
    // Used for testing: shorter waits.
    static void setTimeoutsForTesting(const Timeouts& t);

    static constexpr long kMaxRedirects = 5;
    // Far above any avatar; a larger body is refused, so a server can't fill the disk.
    static constexpr qint64 kMaxBody = 10 * 1024 * 1024;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET `url`, following redirects, and writes the body of the final answer to `targetPath`,
    // whatever its status code; returns that status code. The file is written only once the
    // whole body has arrived: after a failed request there is no new file at `targetPath`, and a
    // write that fails leaves none either.
    long get(const QString& url, const QString& targetPath);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
