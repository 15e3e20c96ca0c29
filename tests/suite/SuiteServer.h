#pragma once
// An application server in this process over a small SQLite database with
// demo data (two companies), and a suite connection logged in to it as the
// administrator of the demo, working in company 1.
#include <filesystem>
#include <memory>
#include <string>

#include "appserver/Seed.h"
#include "appserver/Service.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/SDCOMConnection.h"

namespace suitetest {

class SuiteServer {
public:
    static constexpr const char* kClassId = "{5B1D0C7E-3A44-4C2B-9E61-0F2C9D7A1B11}";
    static constexpr const char* kProgId = "SuiteTest.Server";
    static constexpr const char* kAdminKey = "clave-de-prueba-1";

    explicit SuiteServer(const std::string& name) {
        dir_ = std::filesystem::path(ZAFREL_BUILD_DIR) / "test-suite-db";
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / (name + ".sqlite")).string();
        std::filesystem::remove(path_);
        appserver::ServiceSettings settings;
        settings.DatabaseUrl = path_;
        settings.Clock = [] { return rtl::TDateTime(45400.5); };  // a fixed day of 2024
        service_ = std::make_unique<appserver::Service>(settings);
        appserver::SeedOptions o;
        o.Companies = 2;
        o.Employees = 12;
        o.Months = 2;
        o.AdminKey = kAdminKey;
        o.ConsultKey = "clave-de-prueba-2";
        o.Strength = appserver::HashStrength::Minimal;
        appserver::SeedDatabase(*service_, o);
        registry_.Register(kClassId, kProgId, "", [this] { return service_->OpenConnection(); });
        connection.Registry = &registry_;
        connection.SetServerGUID = kClassId;
        connection.SetServerName = kProgId;
        connection.Open();
    }

    ~SuiteServer() {
        connection.Close();
        service_.reset();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

    // ProgramLogin as the demo administrator in the given company; the
    // server's error text when refused.
    std::string Login(int company = 1) {
        auto byRef = [](rtl::Variant v) {
            v.SetByRef(true);
            return v;
        };
        std::vector<rtl::Variant> args{
            byRef(rtl::VarArrayOf({rtl::Variant("dato"), rtl::Variant("admin"), rtl::Variant(kAdminKey),
                                   rtl::Variant("A"), rtl::Variant(int32_t(company)), rtl::Variant("VZafrel"),
                                   rtl::Variant("127.0.0.1"), rtl::Variant("LOCAL")})),
            byRef(rtl::VarArrayCreate(0, -1)), byRef(rtl::Variant(std::string()))};
        int r = connection.Call("ProgramLogin", args).AsInteger();
        if (r == 1) return args[2].AsString();
        std::vector<rtl::Variant> company1{byRef(rtl::VarArrayOf({rtl::Variant(int32_t(company))}))};
        connection.Call("AsignaEmpresa", company1);
        return {};
    }

    remote::TSDCOMConnection connection;

private:
    std::filesystem::path dir_;
    std::string path_;
    std::unique_ptr<appserver::Service> service_;
    remote::ClassRegistry registry_;
};

// Where the screenshots go: <build>/screenshots.
std::string ScreenshotPath(const std::string& file);

}  // namespace suitetest
