// zafrel-seed: writes the demo or scale data into a database and creates the
// demo users, printing their keys this once.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "appserver/Seed.h"
#include "appserver/Service.h"

namespace {

void Usage() {
    std::cerr << "usage: zafrel-seed --db URL [--seed N] [--companies C] [--employees E] [--months M]\n"
                 "                   [--last-month YYYY-MM] [--no-users]\n"
                 "  URL: a SQLite file path or a postgresql:// URI\n"
                 "  defaults: --seed 1 --companies 3 --employees 60 --months 12 --last-month 2024-12\n"
                 "  The demo users' keys are printed once; set ZAFREL_SEED_ADMIN_KEY and\n"
                 "  ZAFREL_SEED_CONSULTA_KEY to choose them instead.\n";
}

bool Number(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    appserver::SeedOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "zafrel-seed: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        auto number = [&](long long lo, long long hi) {
            const char* v = value();
            if (!Number(v, lo, hi, n)) {
                std::cerr << "zafrel-seed: " << a << " expects a whole number from " << lo << " to " << hi << ", not \""
                          << v << "\"\n";
                std::exit(2);
            }
            return n;
        };
        if (a == "--db") url = value();
        else if (a == "--seed") o.Seed = static_cast<uint64_t>(number(0, 1LL << 62));
        else if (a == "--companies") o.Companies = static_cast<int>(number(1, 300));
        else if (a == "--employees") o.Employees = static_cast<int>(number(1, 1000000));
        else if (a == "--months") o.Months = static_cast<int>(number(1, 240));
        else if (a == "--last-month") {
            const char* v = value();
            int y = 0, m = 0;
            if (std::sscanf(v, "%4d-%2d", &y, &m) != 2 || y < 1900 || y > 9999 || m < 1 || m > 12) {
                std::cerr << "zafrel-seed: --last-month expects YYYY-MM, not \"" << v << "\"\n";
                return 2;
            }
            o.LastYear = y;
            o.LastMonth = m;
        } else if (a == "--no-users") o.Users = false;
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "zafrel-seed: unknown option " << a << "\n";
            Usage();
            return 2;
        }
    }
    if (url.empty()) {
        Usage();
        return 2;
    }
    if (const char* k = std::getenv("ZAFREL_SEED_ADMIN_KEY")) o.AdminKey = k;
    if (const char* k = std::getenv("ZAFREL_SEED_CONSULTA_KEY")) o.ConsultKey = k;
    try {
        appserver::ServiceSettings s;
        s.DatabaseUrl = url;
        appserver::Service service(s);
        appserver::SeedReport r = appserver::SeedDatabase(service, o);
        std::cout << "zafrel-seed: " << o.Companies << " companies, " << o.Employees << " employees each, " << o.Months
                  << " months ending " << o.LastYear << "-" << (o.LastMonth < 10 ? "0" : "") << o.LastMonth << ": "
                  << r.Rows << " payroll rows\n";
        for (const auto& u : r.Users) {
            std::cout << "  user " << u.Code << " (type " << u.Type << ", companies";
            for (int c : u.Companies) std::cout << ' ' << c;
            std::cout << ")  key: " << u.Key << "\n";
        }
        if (!r.Users.empty())
            std::cout << "The keys are shown only now and stored only as hashes; run zafrel-seed again for new ones.\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zafrel-seed: " << e.what() << "\n";
        return 1;
    }
}
