#pragma once
// The daemon's transport: libmicrohttpd reads and writes every connection from
// one epoll thread, so an idle kept-alive connection or a slow sender holds no
// thread. A complete request runs on a pool of workers (the connection waits,
// suspended, meanwhile), so a long query delays no other client; /ping is
// answered on the event thread itself. Heads and bodies have deadlines,
// connections are capped per client address, and HTTP framing faults are
// answered at once and end the connection. One log line per request.
#include <functional>
#include <memory>
#include <string>

#include "appserver/Dispatcher.h"

namespace appserver {

struct DaemonSettings {
    std::string Host = "127.0.0.1";
    int Port = 8211;  // 0: any free port (tests)
    int Threads = 16;  // workers: requests run at once
    size_t MaxBodyBytes = 8u << 20;
    // Connections open at once, in all and from one client address.
    unsigned MaxConnections = 4096;
    unsigned MaxPerAddress = 64;
    // A kept-alive connection without a request is closed after IdleSeconds;
    // a request's head must arrive within HeadSeconds of its first line, and
    // its body within HeadSeconds plus its length at MinBodyBytesPerSecond.
    int IdleSeconds = 30;
    int HeadSeconds = 10;
    size_t MinBodyBytesPerSecond = 16 * 1024;
    // Receives each request's log line; empty: standard error.
    std::function<void(const std::string&)> Log;
};

class HttpDaemon {
public:
    HttpDaemon(Service& service, DaemonSettings settings);
    ~HttpDaemon();
    // Binds and serves on threads of its own; raises rtl::EOSError when the address cannot be bound.
    void Start();
    // Binds and serves until Stop (or a stop requested from another thread).
    void Run();
    // Stops accepting, ends the client texts still running, answers what is
    // waiting and closes every connection.
    void Stop();
    int Port() const { return port_; }
    Dispatcher& GetDispatcher() { return dispatcher_; }

private:
    struct Impl;
    DaemonSettings settings_;
    Dispatcher dispatcher_;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace appserver
