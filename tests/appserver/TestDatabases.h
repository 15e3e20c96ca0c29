#pragma once
// Fresh databases for the conformance suites: a SQLite file in a temporary
// folder, or a PostgreSQL database of its own on the cluster named by
// ZAFREL_PG_URL (each test gets a new one, since tests run in parallel).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "appserver/Database.h"
#include "appserver/Seed.h"
#include "appserver/Service.h"
#include "appserver/SqlDateTime.h"

namespace apptest {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

class ScratchDatabase {
public:
    explicit ScratchDatabase(Backend backend) : backend_(backend) {
        static std::atomic<int> counter{0};
        const std::string tag = std::to_string(getpid()) + "_" + std::to_string(counter++);
        if (backend == Backend::Sqlite) {
            dir_ = std::filesystem::temp_directory_path() / ("zafrel_appserver_" + tag);
            std::filesystem::create_directories(dir_);
            url_ = (dir_ / "test.sqlite").string();
        } else {
            const char* base = std::getenv("ZAFREL_PG_URL");
            baseUrl_ = base ? base : "";
            name_ = "zt_" + tag;
            auto admin = appserver::OpenDatabase(baseUrl_);
            admin->ExecuteScript("CREATE DATABASE " + name_);
            // The database is the path's last part; a query (?host=/dir...) is kept.
            const size_t query = baseUrl_.find('?');
            const std::string head = baseUrl_.substr(0, query);
            url_ = head.substr(0, head.rfind('/') + 1) + name_ +
                   (query == std::string::npos ? "" : baseUrl_.substr(query));
        }
    }
    ~ScratchDatabase() {
        if (backend_ == Backend::Sqlite) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        } else {
            try {
                auto admin = appserver::OpenDatabase(baseUrl_);
                admin->ExecuteScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
            } catch (...) {
            }
        }
    }
    const std::string& Url() const { return url_; }

private:
    Backend backend_;
    std::filesystem::path dir_;
    std::string baseUrl_, name_, url_;
};

inline bool SkipWithoutPostgres(Backend backend) { return backend == Backend::Postgres && !std::getenv("ZAFREL_PG_URL"); }

// The clock the tests set: 15 March 2024, 10:00, moved by hand.
inline double& TestNow() {
    static double now = 0;
    return now;
}

constexpr const char* kAdminKey = "clave-Admin-1";
constexpr const char* kConsultKey = "clave consulta 2";

inline appserver::SeedOptions SmallSeed() {
    appserver::SeedOptions o;
    o.Seed = 7;
    o.Companies = 3;
    o.Employees = 12;
    o.Months = 3;
    o.LastYear = 2024;
    o.LastMonth = 3;
    o.AdminKey = kAdminKey;
    o.ConsultKey = kConsultKey;
    o.Strength = appserver::HashStrength::Minimal;
    return o;
}

// A seeded database with a service over it, for either backend.
class BackendTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (SkipWithoutPostgres(GetParam())) GTEST_SKIP() << "ZAFREL_PG_URL is not set";
        db_ = std::make_unique<ScratchDatabase>(GetParam());
        TestNow() = appserver::DaysFromCivil(2024, 3, 15) + 10.0 / 24;
        appserver::ServiceSettings s;
        s.DatabaseUrl = db_->Url();
        s.Clock = [] { return rtl::TDateTime(TestNow()); };
        Configure(s);
        service_ = std::make_unique<appserver::Service>(s);
        if (Seeded()) appserver::SeedDatabase(*service_, SmallSeed());
    }
    virtual void Configure(appserver::ServiceSettings&) {}
    virtual bool Seeded() const { return true; }

    std::unique_ptr<ScratchDatabase> db_;
    std::unique_ptr<appserver::Service> service_;
};

}  // namespace apptest
