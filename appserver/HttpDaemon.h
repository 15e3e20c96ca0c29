#pragma once
// The daemon's transport: cpp-httplib's server (HTTP/1.1, kept-alive
// connections, a thread pool, a bounded request size) in front of a
// Dispatcher. One log line per request.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "appserver/Dispatcher.h"

namespace appserver {

struct DaemonSettings {
    std::string Host = "127.0.0.1";
    int Port = 8211;  // 0: any free port (tests)
    int Threads = 16;
    size_t MaxBodyBytes = 8u << 20;
    // Receives each request's log line; empty: standard error.
    std::function<void(const std::string&)> Log;
};

class HttpDaemon {
public:
    HttpDaemon(Service& service, DaemonSettings settings);
    ~HttpDaemon();
    // Binds and serves on a thread of its own; raises rtl::EOSError when the address cannot be bound.
    void Start();
    // Binds and serves on the calling thread until Stop.
    void Run();
    void Stop();
    int Port() const { return port_; }
    Dispatcher& GetDispatcher() { return dispatcher_; }

private:
    struct Impl;
    void Bind();
    DaemonSettings settings_;
    Dispatcher dispatcher_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace appserver
