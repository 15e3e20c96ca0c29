// zafrel-appserver: the application server daemon.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "appserver/HttpDaemon.h"
#include "appserver/Service.h"

namespace {

void Usage() {
    std::cerr << "usage: zafrel-appserver --db URL [--listen HOST:PORT] [--threads N] [--max-body BYTES]\n"
                 "                        [--max-per-address N] [--idle-seconds N]\n"
                 "                        [--query-seconds N] [--max-answer BYTES]\n"
                 "                        [--require-menu] [--date-format FORMAT] [--trace]\n"
                 "  URL: a SQLite file path or a postgresql:// URI; default listen 127.0.0.1:8211\n"
                 "  --threads: requests run at once (16); --max-body: largest request body (8 MiB)\n"
                 "  --max-per-address: connections open at once from one client address (64)\n"
                 "  --idle-seconds: a kept-alive connection without a request closes after it (30)\n"
                 "  --query-seconds: a client's query ends with an error past this time (30; 0: no limit)\n"
                 "  --max-answer: a client's query ends with an error past this many bytes of rows (64 MiB)\n"
                 "  PostgreSQL: client queries log in as the role zafrel_provider; when the cluster asks it\n"
                 "  for a password, give it in ZAFREL_PG_PROVIDER_PASSWORD or the password file (~/.pgpass).\n";
}

}  // namespace

int main(int argc, char** argv) {
    appserver::ServiceSettings s;
    appserver::DaemonSettings d;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "zafrel-appserver: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](long lo, long hi) {
            std::string v = value();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < lo || n > hi) {
                std::cerr << "zafrel-appserver: " << a << " expects a number from " << lo << " to " << hi << "\n";
                std::exit(2);
            }
            return n;
        };
        if (a == "--db") s.DatabaseUrl = value();
        else if (a == "--listen") {
            std::string v = value();
            size_t colon = v.rfind(':');
            if (colon == std::string::npos) {
                d.Host = v;
            } else {
                d.Host = v.substr(0, colon);
                char* end = nullptr;
                long port = std::strtol(v.c_str() + colon + 1, &end, 10);
                if (*end || port < 1 || port > 65535) {
                    std::cerr << "zafrel-appserver: bad port in " << v << "\n";
                    return 2;
                }
                d.Port = static_cast<int>(port);
            }
            if (d.Host.size() > 2 && d.Host.front() == '[' && d.Host.back() == ']') d.Host = d.Host.substr(1, d.Host.size() - 2);
        } else if (a == "--threads") d.Threads = static_cast<int>(number(1, 1024));
        else if (a == "--max-body") d.MaxBodyBytes = static_cast<size_t>(number(1024, 1L << 30));
        else if (a == "--require-menu") s.RequireLaunchFromMenu = true;
        else if (a == "--date-format") s.ShortDateFormat = value();
        else if (a == "--trace") s.TraceMode = true;
        else if (a == "--max-per-address") d.MaxPerAddress = static_cast<unsigned>(number(1, 100000));
        else if (a == "--idle-seconds") d.IdleSeconds = static_cast<int>(number(1, 86400));
        else if (a == "--query-seconds") s.QuerySeconds = static_cast<int>(number(0, 86400));
        else if (a == "--max-answer") s.MaxAnswerBytes = static_cast<size_t>(number(1024, 1L << 32));
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "zafrel-appserver: unknown option " << a << "\n";
            Usage();
            return 2;
        }
    }
    if (s.DatabaseUrl.empty()) {
        Usage();
        return 2;
    }
    s.ThreadCount = static_cast<int16_t>(d.Threads);
    // Each open connection takes a descriptor: allow as many as the system lets this process have.
    if (rlimit fds{}; getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur < fds.rlim_max) {
        fds.rlim_cur = fds.rlim_max;
        setrlimit(RLIMIT_NOFILE, &fds);
    }
    // Signals are taken by one thread, which stops the server cleanly.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        appserver::Service service(s);
        appserver::HttpDaemon daemon(service, d);
        daemon.Start();
        std::cerr << "zafrel-appserver " << appserver::kServerVersion << " listening on " << d.Host << ":"
                  << daemon.Port() << " (database " << (s.DatabaseUrl.rfind("postgres", 0) == 0 ? "PostgreSQL" : s.DatabaseUrl)
                  << ")" << std::endl;
        int sig = 0;
        sigwait(&set, &sig);
        std::cerr << "zafrel-appserver: stopping" << std::endl;
        daemon.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zafrel-appserver: " << e.what() << "\n";
        return 1;
    }
}
