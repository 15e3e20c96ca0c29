#pragma once
// The application server object over HTTP/1.1: each late-bound call and each
// provider request is one POST to the daemon on a kept-alive connection (the
// HTTP API and the JSON layout are described in WireCodec.h). It carries the
// session token that the login answer gives and sends it with every later
// request in the header X-Zafrel-Session.
//
// Errors: a connection refused, timed out or broken raises rtl::EOSError that
// names the server's address; an error answer of a call raises the runtime
// class the server named, with the server's text; an error answer of a provider
// request raises rtl::EDatabaseError with the server's text.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WireCodec.h"

#include "AppServerInterface.h"

namespace remote {

// Time-outs in milliseconds; each must be above 0.
struct HttpTimeouts {
    int ConnectMs = 5000;   // establishing the TCP connection
    int ReadMs = 60000;     // waiting for (each part of) an answer; reports may run long
    int WriteMs = 30000;    // sending a request
    // The defaults above, each replaced by the environment's setting when it
    // holds a whole number of milliseconds above 0: ZAFREL_CONNECT_TIMEOUT_MS,
    // ZAFREL_READ_TIMEOUT_MS, ZAFREL_WRITE_TIMEOUT_MS. Any other text there is
    // ignored, so a typing error cannot leave the link without a time-out.
    static HttpTimeouts FromEnvironment();
};

// A server address: "host", "host:port", "[v6 address]:port" or a bare IPv6
// address; an empty text is this machine. Raises rtl::EConvertError for a
// malformed port.
struct ServerAddress {
    std::string Host = "127.0.0.1";
    int Port = 8211;
    std::string Text() const;  // host:port, IPv6 hosts in brackets
    static ServerAddress Parse(const std::string& text, int defaultPort = 8211);
};

class HttpAppServer : public IAppServer {
public:
    explicit HttpAppServer(const std::string& address, HttpTimeouts timeouts = HttpTimeouts::FromEnvironment());
    HttpAppServer(ServerAddress address, HttpTimeouts timeouts);
    ~HttpAppServer() override;
    HttpAppServer(const HttpAppServer&) = delete;
    HttpAppServer& operator=(const HttpAppServer&) = delete;

    // Checks that the daemon answers (GET /ping; any HTTP answer will do).
    void Ping();

    rtl::Variant Call(const std::string& method, std::vector<rtl::Variant>& args) override;
    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override;

    std::string Address() const { return address_.Text(); }
    const HttpTimeouts& Timeouts() const { return timeouts_; }
    std::string SessionToken() const;
    void SetSessionToken(std::string token);

private:
    struct Impl;
    // Sends one POST and returns the JSON of a successful answer; raises for
    // transport errors and for error answers.
    WireDocument Post(const char* path, const std::string& body, bool providerRequest);

    ServerAddress address_;
    HttpTimeouts timeouts_;
    mutable std::mutex mutex_;  // one request at a time on the connection
    std::unique_ptr<Impl> impl_;
    std::string session_;
};

}  // namespace remote
