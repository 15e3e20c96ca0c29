#pragma once
// The module driven through its entry points as the host drives it, against
// the in-process application server over a small fixture database that each
// test makes afresh. Errors that reach the frame's error display land, one
// line each, in the log of the real libVOpError.so (ZAFREL_ERROR_LOG); every
// question goes to the scripted dialogs double.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/LocalServerObject.h"
#include "appserver/Service.h"
#include "report/CZafrel.h"
#include "framework/UPARAREP.h"
#include "framework/UPARAREPVars.h"
#include "host/include/ModuleExports.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Registry.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Screen.h"
#include "report/DZafrel.h"
#include "report/UZafrel.h"
#include "tests/support/ui/ScriptedDialogs.h"

namespace moduletest {

namespace fs = std::filesystem;

// Keys of the fixture users.
inline constexpr const char* kClaveAna = "clave-ana";      // A, companies 1 and 2
inline constexpr const char* kClaveCarlos = "clave-carlos";  // C, company 1 without program access
inline constexpr const char* kClaveCecilia = "clave-cecilia";  // C, company 1 with program access
inline constexpr const char* kClaveDora = "clave-dora";    // D, no company
inline constexpr const char* kClaveBeto = "clave-beto";    // D, blocked
inline constexpr const char* kClaveDiego = "clave-diego";  // D, company 2
inline constexpr const char* kClaveSinCodigo = "clave-vacia";  // a user row without a code

// The host's version text: version, then date and time in the format in
// force before the server's (set by the fixture to month first).
inline constexpr const char* kVersionHost = "2.0;03/15/2024 10:20:00";

// A fixed server clock: 15 March 2024, 10:00.
inline rtl::TDateTime RelojFijo() { return rtl::TDateTime(45366.0 + 10.0 / 24); }

// A private PostgreSQL database beside the one `base` (a postgresql:// URL)
// names, made empty; returns its URL. BorrarBasePostgres drops it again.
inline std::string CrearBasePostgres(const std::string& base, const std::string& nombre) {
    appserver::OpenDatabase(base)->ExecuteScript("DROP DATABASE IF EXISTS " + nombre + " WITH (FORCE)");
    appserver::OpenDatabase(base)->ExecuteScript("CREATE DATABASE " + nombre);
    return base.substr(0, base.rfind('/') + 1) + nombre;
}
inline void BorrarBasePostgres(const std::string& base, const std::string& nombre) {
    try {
        appserver::OpenDatabase(base)->ExecuteScript("DROP DATABASE IF EXISTS " + nombre + " WITH (FORCE)");
    } catch (...) {
    }
}

// Fills a fresh database: two companies (the second's name holds a comma and
// a blank, so it travels quoted in the comma list), the users above.
inline void LlenarBase(const std::string& url) {
    appserver::ServiceSettings s;
    s.DatabaseUrl = url;
    s.Clock = RelojFijo;
    appserver::Service svc(s);
    auto db = svc.OpenDb();
    db->Execute("INSERT INTO gn_empre (cod_empr, ini_empr, nom_empr, nit_empr) VALUES (1, 'NORTE', "
                "'Empresa del Norte', 900100)",
                {});
    db->Execute("INSERT INTO gn_empre (cod_empr, ini_empr, nom_empr, nit_empr) VALUES (2, 'SUR', "
                "'Empresa, del Sur', 900200)",
                {});
    const auto fast = appserver::HashStrength::Minimal;
    svc.AddUser("ana", "Ana", "A", kClaveAna, fast);
    svc.GrantCompany("ana", 1, "SSSSS");
    svc.GrantCompany("ana", 2, "SSSSS");
    svc.AddUser("carlos", "Carlos", "C", kClaveCarlos, fast);
    svc.GrantCompany("carlos", 1, "SSSSN");
    svc.AddUser("cecilia", "Cecilia", "C", kClaveCecilia, fast);
    svc.GrantCompany("cecilia", 1, "NNNNS");
    svc.AddUser("dora", "Dora", "D", kClaveDora, fast);
    svc.AddUser("diego", "Diego", "D", kClaveDiego, fast);
    svc.GrantCompany("diego", 2, "SSSSS");
    svc.AddUser("beto", "Beto", "D", kClaveBeto, fast);
    svc.GrantCompany("beto", 1, "SSSSS");
    svc.SetUserBlocked("beto", true, "Acceso suspendido por mantenimiento");
    // The server's administration refuses an empty user code; a row without
    // one stands for a server that lets such a login through, so that the
    // module's own check can be seen.
    db->Execute("INSERT INTO sv_users (cod_usua, nom_usua, key_hash, tip_usua, ind_bloq, num_fall) VALUES ('', "
                "'Sin código', :h, 'A', 'N', 0)",
                {data::ProviderParam{"h", data::ftString, data::ptInput, rtl::Variant(appserver::HashKey(kClaveSinCodigo, fast))}});
    db->Execute("INSERT INTO sv_rights (cod_usua, cod_empr, der_usua) VALUES ('', 1, 'SSSSS')", {});
}

class ModuloTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string nombre = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : nombre)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("zafrel_module_" + std::to_string(::getpid()) + "_" + nombre);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "fixture.sqlite").string();
        errores_ = (dir_ / "errores.log").string();
        ::setenv("ZAFREL_ERROR_LOG", errores_.c_str(), 1);
        ::setenv("ZAFREL_SUITE_DIR", (dir_ / "suite").c_str(), 1);
        rtl::SetRegistryStorePath((dir_ / "registry").string());
        // Dates in force before the server's format: month first, so that
        // the rewrite of the host's date shows.
        formatoPrevio_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
        rtl::FormatSettings().ShortDateFormat = "MM/dd/yyyy";
        rtl::SetUpdateFormatSettings(true);
        appserver::ResetLocalServices();
        appserver::ServiceSettings s;
        s.Clock = RelojFijo;
        appserver::SetLocalServiceSettings(s);
        if (LlenaBase()) LlenarBase(db_);
        // Each test stands for a fresh library: the colour flag is False when
        // the library loads, and no load clears it.
        zafrel::gBoColores = false;
        vcl::Application().ResetTerminated();
        vcl::Application().OnException = nullptr;
        vcl::Application().OnHint = nullptr;
        vcl::Application().Tag = 0;
        vcl::Screen().SetCursor(vcl::crDefault);
        dialogos_ = std::make_unique<testsupport::ScriptedDialogs>();
    }

    void TearDown() override {
        VOpUnLoadDll();
        dialogos_.reset();  // a question the test expected but nobody asked fails here
        appserver::ResetLocalServices();
        appserver::SetLocalServiceSettings({});
        rtl::SetRegistryStorePath("");
        rtl::FormatSettings() = formatoPrevio_;
        rtl::SetUpdateFormatSettings(true);
        ::unsetenv("ZAFREL_ERROR_LOG");
        ::unsetenv("ZAFREL_SUITE_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    virtual bool LlenaBase() const { return true; }

    // The load as the host calls it (W family), over the in-process server.
    uint32_t Cargar(const std::string& usuario, const std::string& clave, const std::string& derechos,
                    const std::string& protocolo = "LOCAL", const std::string& servidor = "",
                    const std::string& filtro = "", const std::string& version = kVersionHost) {
        auto w = [](const std::string& t) { return host::Utf8ToUtf16(t); };
        const std::u16string p = w(protocolo), l = w("dato-login"), s = w(servidor.empty() ? db_ : servidor),
                             u = w(usuario), c = w(clave), d = w(derechos), f = w(filtro), v = w(version);
        return VOpLoadDllW(0, p.c_str(), l.c_str(), s.c_str(), u.c_str(), c.c_str(), d.c_str(), f.c_str(),
                           v.c_str());
    }

    // Signs on as the administrator and checks that nothing went wrong.
    zafrel::TFrmZafrel& Firmar() {
        Cargar("ana", kClaveAna, "1ASSSSS");
        EXPECT_NE(zafrel::FrmZafrel, nullptr);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        return *zafrel::FrmZafrel;
    }

    std::vector<std::string> Errores() const {
        std::vector<std::string> lineas;
        std::ifstream in(errores_);
        for (std::string l; std::getline(in, l);) lineas.push_back(l);
        return lineas;
    }

    // The server's exit log, as ActualizarSalidas leaves it.
    struct Salida {
        std::string usuario, programa;
        int empresa = 0;
    };
    std::vector<Salida> Salidas() const {
        auto db = appserver::OpenDatabase(db_);
        auto a = db->Query("SELECT cod_usua, cod_prog, cod_empr FROM sv_exits ORDER BY id_sali", {});
        std::vector<Salida> out;
        for (const auto& r : a.Rows) out.push_back({r[0].AsString(), r[1].AsString(), r[2].AsInteger()});
        return out;
    }

    fs::path dir_;
    std::string db_, errores_;
    std::unique_ptr<testsupport::ScriptedDialogs> dialogos_;
    rtl::TFormatSettings formatoPrevio_;
};

}  // namespace moduletest
