#pragma once
// The daemon's transport: cpp-httplib's server (HTTP/1.1, kept-alive
// connections, a thread pool, a bounded request size) in front of a
// Dispatcher. One log line per request. Each answer leaves in one write, and
// a kept-alive connection watches for its next request a moment before its
// thread sleeps.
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
    // How long a connection's thread polls for the next request (and for the
    // rest of one) before sleeping; a client that answers at once then finds
    // it awake. 0: sleep at once.
    int SpinMicroseconds = 200;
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
