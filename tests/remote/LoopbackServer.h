/*
 * Runs an HTTP server on a background thread and answers a ping, method calls and provider
 * requests. A POST is counted, its body is decoded by the wire codec, the method or provider name
 * picks the behaviour, and the outcome goes back through the codec's encoders, except for the
 * bodies that are broken on purpose. Handlers run on the server's worker threads, so the counter
 * is atomic and the set of client ports sits behind a mutex. The port is bound before the thread
 * starts, and destruction stops the server before joining the thread.
 */
#pragma once
// A small daemon of the tests' own on loopback (real socket, ephemeral port)
// that speaks the application server's HTTP API through the wire codec. Its
// methods exist to exercise the client: echoing, overwriting arguments passed
// by reference, sessions, errors of a chosen class, slowness, broken answers.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace remote_test {

// The listening thread and the route handlers capture this, so the object has to stay where it was
// built; its mutex and atomic members already rule out copying and moving.
class LoopbackServer {
public:
    explicit LoopbackServer(int keepAliveSeconds = 5) {
        // Up to 1000 requests may share a connection, so ConnectionsSeen shows how the client
        // reuses connections rather than how soon the server closes them.
        server_.set_keep_alive_max_count(1000);
        server_.set_keep_alive_timeout(keepAliveSeconds);
        server_.set_tcp_nodelay(true);
        server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"server\":\"loopback\"}", "application/json");
        });
        server_.Post("/call", [this](const httplib::Request& req, httplib::Response& res) { OnCall(req, res); });
        server_.Post("/provider", [this](const httplib::Request& req, httplib::Response& res) { OnProvider(req, res); });
        // The system picks a free port here, before the thread exists, so Port() and Address() can
        // be read as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Listening blocks until stop(), hence a thread of its own. The wait below is bounded: at
        // most 5000 sleeps of 1 ms or a little more.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only acts on a running server, so wait for the accept loop.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        // Order matters: stop() makes the listening call return, and without it join() would wait
        // forever.
        server_.stop();
        thread_.join();
    }

    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Client ports seen, one per TCP connection the client opened.
    std::size_t ConnectionsSeen() {
        std::lock_guard lock(mutex_);
        return clientPorts_.size();
    }
    // Counts the POSTs to both routes, including those whose body fails to decode; pings are left
    // out.
    int Requests() const { return requests_; }
    static constexpr const char* Token = "tok-7f3a";

private:
    static void Answer(httplib::Response& res, int status, const remote::Json& body) {
        res.status = status;
        res.set_content(remote::DumpJson(body), "application/json; charset=utf-8");
    }
    static void Error(httplib::Response& res, int status, const std::string& cls, const std::string& message) {
        Answer(res, status, remote::ErrorAnswerToJson(remote::ErrorAnswer{cls, message, 0}));
    }

    // Requests on a kept-alive connection come from the same client port, which the set holds
    // once.
    void Count(const httplib::Request& req) {
        ++requests_;
        std::lock_guard lock(mutex_);
        clientPorts_.insert(req.remote_port);
    }

    void OnCall(const httplib::Request& req, httplib::Response& res) {
        Count(req);
        remote::CallRequest call;
        try {
            call = remote::CallRequestFromJson(remote::ParseJson(req.body));
        } catch (const std::exception& e) {
            return Error(res, 400, "EConvertError", e.what());
        }
        // The flags are read before the method runs, because Fill replaces the arguments with new
        // variants and the caller's marks would be lost.
        const std::vector<bool> flags = remote::ByRefFlags(call.Args);
        auto& args = call.Args;
        try {
            rtl::Variant result;
            std::string session;
            if (call.Method == "Login") {
                session = Token;
                result = rtl::Variant(int32_t(0));
            } else if (call.Method == "Whoami") {
                // A missing header reads as an empty text, so it gets the same 401 as a wrong
                // session.
                if (req.get_header_value(remote::SessionHeader) != Token)
                    return Error(res, 401, "EDatabaseError", "Sesión no válida");
                result = rtl::Variant(req.get_header_value(remote::SessionHeader));
            } else if (call.Method == "Echo") {
                // The flags are cleared on a copy, so the echoed items are by value while args
                // keeps the marks it came with.
                std::vector<rtl::Variant> plain = args;
                for (auto& a : plain) a.SetByRef(false);
                result = rtl::VarArrayOf(plain);
            } else if (call.Method == "Fill") {
                // Overwrites every argument, by value or not: only by-reference ones may flow back.
                for (std::size_t i = 0; i < args.size(); ++i)
                    args[i] = rtl::VarArrayOf({rtl::Variant(int16_t(i)), rtl::Variant("lleno")});
                // The result is the argument count: two arguments become [0, "lleno"] and [1,
                // "lleno"], and the result is 2.
                result = rtl::Variant(int32_t(static_cast<int32_t>(args.size())));
            } else if (call.Method == "Fail") {
                // With fewer than two arguments at() throws, and the handler below answers 500
                // with that exception instead.
                remote::ErrorAnswer e{args.at(0).AsString(), args.at(1).AsString(), 0};
                return Answer(res, 500, remote::ErrorAnswerToJson(e));
            } else if (call.Method == "Sleep") {
                std::this_thread::sleep_for(std::chrono::milliseconds(args.at(0).AsInteger()));
                result = rtl::Variant("despierto");
            } else if (call.Method == "Garbage") {
                res.status = 502;
                res.set_content("<html>bad gateway</html>", "text/html");
                return;
            } else if (call.Method == "NotJson") {
                res.set_content("not json", "application/json");
                return;
            } else if (call.Method == "HugeNumber") {
                // Valid JSON grammar, but beyond the largest double (about 1.8E308), so a reader
                // has to refuse it.
                res.set_content("{\"result\":1E400}", "application/json");
                return;
            } else if (call.Method == "WrongIndex") {
                // Index 99 lies past the end of a shorter argument list, which the client must
                // notice before writing.
                remote::CallAnswer a;
                a.ByRefArgs.emplace_back(99, rtl::Variant("x"));
                return Answer(res, 200, remote::CallAnswerToJson(a));
            } else {
                return Error(res, 404, "Exception", "Unknown method " + call.Method);
            }
            remote::CallAnswer answer = remote::MakeCallAnswer(result, args, flags);
            answer.Session = session;
            Answer(res, 200, remote::CallAnswerToJson(answer));
        } catch (const std::exception& e) {
            Answer(res, 500, remote::ErrorAnswerToJson(remote::ErrorAnswerFromException(e)));
        }
    }

    void OnProvider(const httplib::Request& req, httplib::Response& res) {
        Count(req);
        data::ProviderRequest request;
        try {
            request = remote::ProviderRequestFromJson(remote::ParseJson(req.body));
        } catch (const std::exception& e) {
            return Error(res, 400, "EConvertError", e.what());
        }
        if (request.ProviderName == "DtsPFalla")
            return Error(res, 500, "Exception", "no such table: nm_nada");
        if (request.ProviderName == "DtsPConversion")
            return Error(res, 400, "EConvertError", "only one SELECT statement is allowed");
        // Echo the parameters back as one row, with the command text first.
        data::ProviderAnswer answer;
        answer.Columns.push_back({"COMMAND", data::ftString, static_cast<int>(request.CommandText.size()), false});
        std::vector<rtl::Variant> row{rtl::Variant(request.CommandText)};
        // Column and cell are added in the same pass, so the row keeps one cell per column: two
        // parameters give three of each.
        for (const auto& p : request.Params) {
            answer.Columns.push_back({p.Name, p.DataType, 0, false});
            row.push_back(p.Value);
        }
        answer.Rows.push_back(row);
        Answer(res, 200, remote::ProviderAnswerToJson(answer));
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::set<int> clientPorts_;
};

// A loopback port with nobody listening on it.
int ClosedPort();

}  // namespace remote_test
