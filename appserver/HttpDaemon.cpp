#include "appserver/HttpDaemon.h"

#include <httplib.h>

#include <iostream>

#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

struct HttpDaemon::Impl {
    httplib::Server server;
};

HttpDaemon::HttpDaemon(Service& service, DaemonSettings settings)
    : settings_(std::move(settings)),
      dispatcher_(service, DispatcherSettings{settings_.MaxBodyBytes, 10000}),
      impl_(std::make_unique<Impl>()) {
    auto& srv = impl_->server;
    const int threads = settings_.Threads > 0 ? settings_.Threads : 16;
    srv.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Headers and body go out in separate writes; without this each answer waits for a delayed ACK.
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
        WireRequest w{req.method, req.path, req.get_header_value(remote::SessionHeader), req.body};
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
    if (impl_) impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace appserver
