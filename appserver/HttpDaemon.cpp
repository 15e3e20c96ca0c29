#include "appserver/HttpDaemon.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kJson = "application/json; charset=utf-8";

// A worker that has just answered watches the queue this long before it sleeps:
// a kept-alive client's next request usually comes within it, and taking it
// without a wake-up saves the scheduler's latency. One worker at most spins, so
// the cost is bounded by one core while requests flow; idle, no worker spins.
constexpr auto kSpinAfterJob = std::chrono::microseconds(100);
constexpr int kMaxSpinning = 1;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

std::string ErrorBody(const std::string& cls, const std::string& message) {
    remote::ErrorAnswer e;
    e.Class = cls;
    e.Message = message;
    return remote::EncodeErrorAnswer(e);
}

// One client connection, as the deadline watch sees it. `deadline` (ms of the
// steady clock, 0: none) is when the phase the connection is in must be over.
struct ConnInfo {
    int Fd = -1;
    std::string Peer;
    std::atomic<long long> Deadline{0};
};

// One request on a connection, from its first line until its answer is sent.
struct Request {
    ConnInfo* Conn = nullptr;
    bool HeadSeen = false;
    bool Queued = false;         // handed to a worker; the connection is suspended
    std::atomic<bool> Done{false};
    std::string Verb, Path;
    std::string Body;
    size_t Expected = 0;
    long long BodyDeadline = 0;
    Clock::time_point Started;
    WireResponse Out;
    WireRequest In;
};

}  // namespace

struct HttpDaemon::Impl {
    Impl(HttpDaemon& owner, Service& service) : owner(owner), service(service) {}

    HttpDaemon& owner;
    Service& service;
    MHD_Daemon* mhd = nullptr;
    int listenFd = -1;

    // Workers.
    std::mutex jobsMutex;
    std::condition_variable jobsReady;
    std::deque<std::pair<MHD_Connection*, Request*>> jobs;
    std::atomic<size_t> queued{0};  // jobs.size(), for the spinning workers
    int spinning = 0;               // workers watching `queued`; under jobsMutex
    std::vector<std::thread> workers;
    std::atomic<int> suspended{0};  // requests handed to workers whose answer has not left yet
    std::atomic<bool> stopping{false};

    // Deadline watch.
    std::mutex connsMutex;
    std::set<ConnInfo*> conns;
    std::thread watch;
    std::condition_variable watchWake;
    bool watchStop = false;

    // Run() waits here.
    std::mutex runMutex;
    std::condition_variable runDone;
    bool stopped = false;

    const DaemonSettings& S() const { return owner.settings_; }

    void Log(std::string line) const {
        if (S().Log) {
            S().Log(line);
            return;
        }
        // One write per line, whole: lines of concurrent workers never interleave,
        // and nothing waits in a buffer if the process ends.
        line += '\n';
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }

    void LogAnswer(const Request& q) const {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - q.Started).count();
        Log(q.Out.LogLine + " status=" + std::to_string(q.Out.Status) + " us=" + std::to_string(us) +
            " peer=" + q.Conn->Peer);
    }

    // --- answers -----------------------------------------------------------

    static void FreeBody(void* p) { delete static_cast<std::string*>(p); }

    MHD_Result Answer(MHD_Connection* c, int status, std::string body, bool close) {
        auto* held = new std::string(std::move(body));
        MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(held->size(), held->data(),
                                                                                  &Impl::FreeBody, held);
        if (!r) {
            delete held;
            return MHD_NO;
        }
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kJson);
        if (close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
        MHD_destroy_response(r);
        return ok;
    }

    // An answer to a request the HTTP layer refuses: the connection closes after it,
    // so nothing left of that request is read as another one.
    MHD_Result Refuse(MHD_Connection* c, Request* q, int status, const std::string& message) {
        Log(q->Verb + " " + q->Path + " status=" + std::to_string(status) + " peer=" + q->Conn->Peer);
        return Answer(c, status, ErrorBody(status == 413 ? "EConvertError" : "Exception", message), true);
    }

    // --- callbacks -----------------------------------------------------------

    static void OnConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* info = new ConnInfo;
            if (const auto* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) info->Fd = i->connect_fd;
            if (const auto* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
                char host[NI_MAXHOST];
                const socklen_t len = i->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
                if (::getnameinfo(i->client_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
                    info->Peer = host;
            }
            info->Deadline = NowMs() + 1000LL * self->S().IdleSeconds;
            *context = info;
            std::lock_guard lock(self->connsMutex);
            self->conns.insert(info);
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* info = static_cast<ConnInfo*>(*context);
            if (!info) return;
            {
                // The library closes the socket after this returns, so the
                // watch never touches a descriptor that was reused.
                std::lock_guard lock(self->connsMutex);
                self->conns.erase(info);
            }
            delete info;
            *context = nullptr;
        }
    }

    static ConnInfo* InfoOf(MHD_Connection* c) {
        const auto* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return i ? static_cast<ConnInfo*>(i->socket_context) : nullptr;
    }

    // The request line has arrived: the head must follow within HeadSeconds.
    static void* OnRequestLine(void* cls, const char*, MHD_Connection* c) {
        auto* self = static_cast<Impl*>(cls);
        auto* q = new Request;
        static ConnInfo none;
        q->Conn = InfoOf(c);
        if (!q->Conn) q->Conn = &none;
        q->Conn->Deadline = NowMs() + 1000LL * self->S().HeadSeconds;
        q->Started = Clock::now();
        return q;
    }

    static void OnCompleted(void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        auto* q = static_cast<Request*>(*con_cls);
        if (!q) return;
        q->Conn->Deadline = NowMs() + 1000LL * self->S().IdleSeconds;
        // Counted down once the answer has left (or the connection is gone), so
        // that a stop waits for the answers the workers made, not just for them.
        if (q->Queued) --self->suspended;
        delete q;
        *con_cls = nullptr;
    }

    struct LengthCount {
        int Count = 0;
        bool Differ = false;
        std::string First;
    };
    static MHD_Result CountLength(void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto* n = static_cast<LengthCount*>(cls);
        if (key && strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
            const std::string v = value ? value : "";
            if (n->Count++ == 0)
                n->First = v;
            else if (v != n->First)
                n->Differ = true;
        }
        return MHD_YES;
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                                const char* upload, size_t* uploadSize, void** con_cls) {
        auto* self = static_cast<Impl*>(cls);
        auto* q = static_cast<Request*>(*con_cls);
        if (!q) return MHD_NO;  // no request line seen: cannot happen
        if (!q->HeadSeen) return self->OnHead(c, q, url, method);
        if (*uploadSize > 0) {
            if (NowMs() > q->BodyDeadline) {
                *uploadSize = 0;
                return self->Refuse(c, q, 408, "La solicitud tardó demasiado en llegar al servidor de aplicaciones.");
            }
            if (q->Body.size() + *uploadSize > self->S().MaxBodyBytes) {
                *uploadSize = 0;
                return self->Refuse(c, q, 413, "La solicitud supera el tamaño máximo de " +
                                                   std::to_string(self->S().MaxBodyBytes) + " bytes.");
            }
            q->Body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (!q->Queued) return self->Dispatch(c, q);
        if (!q->Done) return MHD_YES;  // a spurious wake-up while the worker runs
        return self->Finish(c, q);
    }

    MHD_Result OnHead(MHD_Connection* c, Request* q, const char* url, const char* method) {
        q->HeadSeen = true;
        q->Verb = method ? method : "";
        q->Path = url ? url : "";
        LengthCount lengths;
        MHD_get_connection_values(c, MHD_HEADER_KIND, &Impl::CountLength, &lengths);
        const char* chunked = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
        if (lengths.Differ || (lengths.Count > 0 && chunked))
            return Refuse(c, q, 400, "La solicitud HTTP declara longitudes contradictorias.");
        if (q->Verb == "POST" && lengths.Count == 0 && !chunked)
            return Refuse(c, q, 411, "La solicitud HTTP no declara su longitud (Content-Length).");
        size_t length = 0;
        if (lengths.Count > 0) {
            // The library has refused a length it cannot read; this one is a number.
            char* end = nullptr;
            const unsigned long long n = std::strtoull(lengths.First.c_str(), &end, 10);
            if (lengths.First.empty() || *end || lengths.First[0] == '-')
                return Refuse(c, q, 400, "La longitud declarada de la solicitud HTTP no es válida.");
            if (n > S().MaxBodyBytes)
                return Refuse(c, q, 413, "La solicitud supera el tamaño máximo de " + std::to_string(S().MaxBodyBytes) +
                                             " bytes.");
            length = static_cast<size_t>(n);
        }
        q->Expected = length;
        q->Body.reserve(length);
        q->BodyDeadline =
            NowMs() + 1000LL * S().HeadSeconds + static_cast<long long>(length * 1000 / std::max<size_t>(1, S().MinBodyBytesPerSecond));
        q->Conn->Deadline = q->BodyDeadline;
        return MHD_YES;
    }

    // Runs on a worker, so that a long request holds no event thread and the
    // other connections are read and answered meanwhile.
    MHD_Result Dispatch(MHD_Connection* c, Request* q) {
        bool wake = false;
        q->Conn->Deadline = 0;  // the request is the server's now
        q->In = WireRequest{q->Verb, q->Path, "", std::move(q->Body), q->Conn->Peer};
        if (const char* t = MHD_lookup_connection_value(c, MHD_HEADER_KIND, remote::SessionHeader)) q->In.SessionToken = t;
        if (q->Path == "/ping") {
            // Answered here: it proves the server is there even while every worker is busy.
            q->Out = owner.dispatcher_.Handle(q->In);
            return Finish(c, q);
        }
        {
            // Checked under the queue's lock: once the workers may have left,
            // nothing is queued (a connection left suspended could not be closed).
            std::unique_lock lock(jobsMutex);
            if (stopping) {
                lock.unlock();
                q->Out.Status = 503;
                q->Out.Body = ErrorBody("Exception",
                                        "El servidor de aplicaciones se está deteniendo; vuelva a intentarlo en un momento.");
                q->Out.LogLine = q->Verb + " " + q->Path + " stopping";
                return Finish(c, q);
            }
            q->Queued = true;
            ++suspended;
            MHD_suspend_connection(c);
            jobs.emplace_back(c, q);
            queued = jobs.size();
            // Each spinning worker takes one job; any job beyond them wakes a sleeper,
            // so no job ever waits behind another.
            wake = jobs.size() > static_cast<size_t>(spinning);
        }
        if (wake) jobsReady.notify_one();
        return MHD_YES;
    }

    MHD_Result Finish(MHD_Connection* c, Request* q) {
        if (!q->Queued) LogAnswer(*q);  // a worker has logged its own
        const int status = q->Out.Status;
        return Answer(c, status, std::move(q->Out.Body), status == 400 || status == 413);
    }

    void Work() {
        bool answered = false;
        while (true) {
            std::pair<MHD_Connection*, Request*> job;
            {
                std::unique_lock lock(jobsMutex);
                if (answered && jobs.empty() && !stopping && spinning < kMaxSpinning) {
                    ++spinning;
                    lock.unlock();
                    const auto until = Clock::now() + kSpinAfterJob;
                    while (queued.load(std::memory_order_relaxed) == 0 && !stopping && Clock::now() < until) CpuRelax();
                    lock.lock();
                    --spinning;
                }
                jobsReady.wait(lock, [&] { return !jobs.empty() || stopping; });
                if (jobs.empty()) return;
                job = jobs.front();
                jobs.pop_front();
                queued = jobs.size();
            }
            answered = true;
            auto [c, q] = job;
            if (stopping) {
                q->Out.Status = 503;
                q->Out.Body = ErrorBody("Exception", "El servidor de aplicaciones se está deteniendo; vuelva a intentarlo en un momento.");
                q->Out.LogLine = q->Verb + " " + q->Path + " stopping";
            } else {
                try {
                    q->Out = owner.dispatcher_.Handle(q->In);
                } catch (const std::exception& e) {
                    q->Out.Status = 500;
                    q->Out.Body = ErrorBody(remote::ExceptionClassName(e), e.what());
                    q->Out.LogLine = q->Verb + " " + q->Path + " error";
                }
            }
            // Logged here, off the event thread that serves every connection.
            LogAnswer(*q);
            q->Done = true;
            MHD_resume_connection(c);
        }
    }

    // Closes the connections whose head or body is late; the library then
    // sees the socket end and frees the connection on its own thread.
    void Watch() {
        std::unique_lock lock(connsMutex);
        while (!watchStop) {
            watchWake.wait_for(lock, std::chrono::milliseconds(500));
            const long long now = NowMs();
            for (ConnInfo* info : conns) {
                const long long d = info->Deadline;
                if (d != 0 && now > d && info->Fd >= 0) {
                    info->Deadline = 0;
                    ::shutdown(info->Fd, SHUT_RDWR);
                }
            }
        }
    }
};

HttpDaemon::HttpDaemon(Service& service, DaemonSettings settings)
    : settings_(std::move(settings)),
      dispatcher_(service, DispatcherSettings{settings_.MaxBodyBytes, 10000}),
      impl_(std::make_unique<Impl>(*this, service)) {}

HttpDaemon::~HttpDaemon() { Stop(); }

void HttpDaemon::Start() {
    auto& m = *impl_;
    if (m.mhd) return;
    const std::string where = settings_.Host + ":" + std::to_string(settings_.Port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(settings_.Port);
    if (int rc = ::getaddrinfo(settings_.Host.empty() ? nullptr : settings_.Host.c_str(), port.c_str(), &hints, &found))
        throw rtl::EOSError("No se pudo escuchar en " + where + ": dirección desconocida (" + gai_strerror(rc) + ").");
    int fd = -1, err = 0, family = AF_INET;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            err = errno;
            ::close(fd);
            fd = -1;
            continue;
        }
        family = a->ai_family;
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw rtl::EOSError("No se pudo escuchar en " + where + ": " + std::strerror(err) +
                            (err == EADDRINUSE ? " (otro programa ya usa ese puerto)." : "."));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    m.listenFd = fd;

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO;
    if (family == AF_INET6) flags |= MHD_USE_IPv6;
    m.stopping = false;
    m.mhd = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::OnRequest, &m,                                           //
        MHD_OPTION_LISTEN_SOCKET, fd,                                                               //
        MHD_OPTION_CONNECTION_LIMIT, settings_.MaxConnections,                                      //
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings_.MaxPerAddress,                                //
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max(1, settings_.IdleSeconds)),  //
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),                         //
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, &m,                                      //
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, &m,                                      //
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, &m,                                        //
        MHD_OPTION_END);
    if (!m.mhd) {
        ::close(fd);
        m.listenFd = -1;
        throw rtl::EOSError("No se pudo iniciar el servicio HTTP en " + where + ".");
    }
    const int threads = settings_.Threads > 0 ? settings_.Threads : 16;
    for (int i = 0; i < threads; ++i) m.workers.emplace_back([&m] { m.Work(); });
    {
        std::lock_guard lock(m.connsMutex);
        m.watchStop = false;
    }
    m.watch = std::thread([&m] { m.Watch(); });
    std::lock_guard lock(m.runMutex);
    m.stopped = false;
}

void HttpDaemon::Run() {
    Start();
    std::unique_lock lock(impl_->runMutex);
    impl_->runDone.wait(lock, [this] { return impl_->stopped; });
}

void HttpDaemon::Stop() {
    if (!impl_ || !impl_->mhd) return;
    auto& m = *impl_;
    // No new connections; requests still arriving on open ones are refused,
    // and the client texts still running end with an error.
    const int fd = MHD_quiesce_daemon(m.mhd);
    {
        std::lock_guard lock(m.jobsMutex);
        m.stopping = true;
    }
    m.service.StopQueries();
    m.jobsReady.notify_all();
    for (auto& t : m.workers) t.join();
    m.workers.clear();
    // Let the event thread send what the workers left before the connections close.
    for (int i = 0; i < 200 && m.suspended > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MHD_stop_daemon(m.mhd);
    m.mhd = nullptr;
    if (fd >= 0) ::close(fd);
    m.listenFd = -1;
    {
        std::lock_guard lock(m.connsMutex);
        m.watchStop = true;
    }
    m.watchWake.notify_all();
    if (m.watch.joinable()) m.watch.join();
    {
        std::lock_guard lock(m.runMutex);
        m.stopped = true;
    }
    m.runDone.notify_all();
}

}  // namespace appserver
