#pragma once
// The daemon's dispatch, apart from any socket: an HTTP request as plain
// values in, the response as plain values out. It keeps the sessions (one
// connection object per session token) and speaks the JSON layout of the wire
// codec (platform/remote/WireCodec.h).
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "appserver/Service.h"

namespace appserver {

struct WireRequest {
    std::string Verb;          // "GET", "POST"
    std::string Path;          // "/call", "/provider", "/ping"
    std::string SessionToken;  // the X-Zafrel-Session header, empty when absent
    std::string Body;
    std::string Peer = {};     // the client's address as the transport sees it
};

struct WireResponse {
    int Status = 200;
    std::string Body;     // JSON
    std::string LogLine;  // what the request log says about it: never keys nor login values
};

struct DispatcherSettings {
    size_t MaxBodyBytes = 8u << 20;
    size_t MaxSessions = 10000;
};

// The "method" member of a call request's body, read without decoding the
// rest (empty when the body is no object with a plain method name).
std::string CallMethodOf(std::string_view body);
// How deeply a JSON text's arrays and objects nest, read without decoding it.
size_t JsonDepth(std::string_view body);

class Dispatcher {
public:
    Dispatcher(Service& service, DispatcherSettings settings = {});
    WireResponse Handle(const WireRequest& request);
    size_t SessionCount() const;
    const DispatcherSettings& Settings() const { return settings_; }

private:
    struct Entry {
        std::shared_ptr<Connection> Object;
        std::chrono::steady_clock::time_point LastUse;
    };
    WireResponse HandleCall(const WireRequest& request);
    WireResponse HandleProvider(const WireRequest& request);
    std::shared_ptr<Connection> Find(const std::string& token);
    void Purge();

    Service& service_;
    DispatcherSettings settings_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> sessions_;
    std::chrono::steady_clock::time_point lastPurge_;
};

}  // namespace appserver
