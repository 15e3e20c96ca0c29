#include "appserver/HttpDaemon.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

namespace {

using Clock = std::chrono::steady_clock;

// A connection's socket for the server's request handling: reads through a
// buffer, and holds what is written until the answer is complete, so that its
// head and body go out in one segment and the client wakes once for it.
class BufferedSocketStream final : public httplib::Stream {
public:
    BufferedSocketStream(int sock, std::chrono::microseconds spin, int readTimeoutMs, int writeTimeoutMs)
        : sock_(sock), spin_(spin), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    bool is_readable() const override { return inPos_ < inLen_ || Wait(POLLIN, readTimeoutMs_); }
    bool is_writable() const override { return !failed_; }

    ssize_t read(char* ptr, size_t size) override {
        if (inPos_ == inLen_) {
            // Whatever the reader waits on (a "100 Continue") goes out first.
            if (!Flush() || !Wait(POLLIN, readTimeoutMs_)) return -1;
            ssize_t n;
            do n = ::recv(sock_, in_, sizeof in_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            inPos_ = 0;
            inLen_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, inLen_ - inPos_);
        std::memcpy(ptr, in_ + inPos_, n);
        inPos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (failed_) return -1;
        out_.append(ptr, size);
        if (out_.size() >= kFlushAt && !Flush()) return -1;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return sock_; }

    bool Flush() {
        size_t done = 0;
        while (!failed_ && done < out_.size()) {
            const ssize_t n = ::send(sock_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                failed_ = !Wait(POLLOUT, writeTimeoutMs_);
            } else {
                failed_ = true;
            }
        }
        out_.clear();
        return !failed_;
    }

    // Waits for the next request on a kept-alive connection, up to `idle`,
    // giving up early when `running` turns false.
    bool AwaitRequest(std::chrono::milliseconds idle, const std::atomic<bool>& stopping) const {
        if (inPos_ < inLen_ || Spin(POLLIN)) return true;
        const auto until = Clock::now() + idle;
        while (!stopping) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{sock_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

private:
    static constexpr size_t kFlushAt = 64 * 1024;

    bool Spin(short events) const {
        if (spin_.count() <= 0) return false;
        const auto until = Clock::now() + spin_;
        do {
            pollfd p{sock_, events, 0};
            const int r = ::poll(&p, 1, 0);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        } while (Clock::now() < until);
        return false;
    }

    bool Wait(short events, int timeoutMs) const {
        if (Spin(events)) return true;
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{sock_, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
            if (r > 0) return true;
            if (r == 0 || errno != EINTR) return false;
        }
    }

    void Address(bool peer, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int rc = peer ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                            : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (rc != 0) return;
        char host[NI_MAXHOST], serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }

    int sock_;
    std::chrono::microseconds spin_;
    int readTimeoutMs_, writeTimeoutMs_;
    char in_[16 * 1024];
    size_t inPos_ = 0, inLen_ = 0;
    std::string out_;
    bool failed_ = false;
};

// httplib's server with its connection loop over the buffered stream.
class Server final : public httplib::Server {
public:
    explicit Server(std::chrono::microseconds spin) : spin_(spin) {}
    void MarkStopping() { stopping_ = true; }

private:
    bool process_and_close_socket(socket_t sock) override {
        BufferedSocketStream stream(sock, spin_, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                    static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool ok = false;
        for (size_t left = keep_alive_max_count_; left > 0; --left) {
            if (stopping_ || svr_sock_ == INVALID_SOCKET) break;
            if (!stream.AwaitRequest(std::chrono::seconds(keep_alive_timeout_sec_), stopping_)) break;
            bool closed = false;
            ok = process_request(stream, left == 1 || stopping_, closed, nullptr);
            if (!stream.Flush() || !ok || closed) break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    std::chrono::microseconds spin_;
    std::atomic<bool> stopping_{false};
};

}  // namespace

struct HttpDaemon::Impl {
    explicit Impl(int spinUs) : server(std::chrono::microseconds(spinUs)) {}
    Server server;
};

HttpDaemon::HttpDaemon(Service& service, DaemonSettings settings)
    : settings_(std::move(settings)),
      dispatcher_(service, DispatcherSettings{settings_.MaxBodyBytes, 10000}),
      impl_(std::make_unique<Impl>(settings_.SpinMicroseconds)) {
    auto& srv = impl_->server;
    const int threads = settings_.Threads > 0 ? settings_.Threads : 16;
    srv.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // An answer goes out in one write as soon as it is complete, not after a delayed ACK.
    srv.set_tcp_nodelay(true);
    srv.set_keep_alive_max_count(1000000);
    srv.set_keep_alive_timeout(30);
    srv.set_read_timeout(30, 0);
    srv.set_payload_max_length(settings_.MaxBodyBytes);

    auto log = [this](const std::string& line) {
        if (settings_.Log)
            settings_.Log(line);
        else
            std::cerr << line << std::endl;
    };
    auto handle = [this, log](const httplib::Request& req, httplib::Response& res) {
        const auto t0 = std::chrono::steady_clock::now();
        WireRequest w{req.method, req.path, req.get_header_value(remote::SessionHeader), req.body, req.remote_addr};
        WireResponse out = dispatcher_.Handle(w);
        res.status = out.Status;
        res.set_content(out.Body, "application/json; charset=utf-8");
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        log(out.LogLine + " status=" + std::to_string(out.Status) + " us=" + std::to_string(us) +
            " peer=" + req.remote_addr);
    };
    srv.Post("/call", handle);
    srv.Post("/provider", handle);
    srv.Get("/ping", handle);
    // Errors the HTTP layer finds itself (too large, unknown path) answer in JSON too.
    srv.set_error_handler([log](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        remote::ErrorAnswer e;
        if (res.status == 413) {
            e.Class = "EConvertError";
            e.Message = "La solicitud supera el tamaño máximo permitido.";
        } else if (res.status == 404) {
            e.Message = "Ruta desconocida: " + req.path;
        } else {
            e.Message = "Solicitud HTTP no válida (" + std::to_string(res.status) + ").";
        }
        res.set_content(remote::DumpJson(remote::ErrorAnswerToJson(e)), "application/json; charset=utf-8");
        log(req.method + " " + req.path + " status=" + std::to_string(res.status) + " peer=" + req.remote_addr);
    });
}

HttpDaemon::~HttpDaemon() { Stop(); }

void HttpDaemon::Bind() {
    auto& srv = impl_->server;
    if (settings_.Port == 0) {
        port_ = srv.bind_to_any_port(settings_.Host.c_str());
        if (port_ <= 0) throw rtl::EOSError("No se pudo abrir un puerto en " + settings_.Host);
    } else {
        if (!srv.bind_to_port(settings_.Host.c_str(), settings_.Port))
            throw rtl::EOSError("No se pudo escuchar en " + settings_.Host + ":" + std::to_string(settings_.Port) +
                                " (¿la dirección está en uso?)");
        port_ = settings_.Port;
    }
}

void HttpDaemon::Start() {
    Bind();
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpDaemon::Run() {
    Bind();
    impl_->server.listen_after_bind();
}

void HttpDaemon::Stop() {
    if (impl_) {
        impl_->server.MarkStopping();
        impl_->server.stop();
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace appserver
