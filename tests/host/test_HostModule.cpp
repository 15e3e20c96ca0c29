// The host driving a module in its own process: opening it and checking its
// entry points, handing over the texts in both families, embedding the
// window behind the returned handle, telling it of size changes, unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "HostTestSupport.h"
#include "host/HostWindow.h"
#include "host/ModuleLibrary.h"
#include "platform/rtl/Exceptions.h"

namespace {

using hosttest::BinPath;
using host::Family;
using host::ModuleLibrary;

std::string FakeLog() {
    void* lib = ::dlopen(BinPath("test-module.omvl").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return "<module not loaded>";
    auto log = reinterpret_cast<const char* (*)()>(::dlsym(lib, "FakeModuleLog"));
    return log ? log() : "<no log>";
}

void ClearFakeLog() {
    void* lib = ::dlopen(BinPath("test-module.omvl").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (auto clear = lib ? reinterpret_cast<void (*)()>(::dlsym(lib, "FakeModuleClearLog")) : nullptr) clear();
}

bool LogHas(const std::string& line) { return FakeLog().find(line + "\n") != std::string::npos; }

host::HostTexts SampleTexts() {
    host::HostTexts t;
    t.Protocolo = "LOCAL";
    t.DatoLogin = "";  // travels as null in the plain family
    t.Servidor = "/tmp/demo.sqlite";
    t.Usuario = "PEÑA";
    t.Derechos = "12D00000S";
    t.Filtro = "\"and a.cod = 1\" x";
    t.Version = "1.0;31/12/2024";
    return t;
}

class HostModule : public testing::Test {
protected:
    void SetUp() override {
        hosttest::App();
        ::setenv("ZAFREL_FAKE_EXPECTED_KEY", "clave ñ", 1);
        ::unsetenv("ZAFREL_FAKE_MODULE_MODE");
        ::unsetenv("ZAFREL_FAKE_MODULE_LOG");
        ::setenv("ZAFREL_REGISTRY_FILE", dir_.File("registry").c_str(), 1);
        ClearFakeLog();
    }
    void TearDown() override { ::unsetenv("ZAFREL_REGISTRY_FILE"); }
    hosttest::TempDir dir_;
};

TEST_F(HostModule, AMissingOrIncompleteModuleIsRefusedByName) {
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {BinPath("no-such-module.omvl"), "does not exist"},
        {BinPath("test-module-partial.omvl"), "lacks the entry point(s): getServerPublicTW, CambiarTamanoW"},
        {BinPath("libVOpParams.so"), "lacks the entry point(s): VOpLoadDll, VOpLoadDllW, VOpUnLoadDll"},
    };
    for (const auto& c : cases) {
        try {
            ModuleLibrary module(c.path, Family::Plain);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.ExitCode, host::kExitModule);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << "names the file";
        }
    }
}

TEST_F(HostModule, ServerIdentitiesComeFromBothFamiliesWithoutALoad) {
    ModuleLibrary module(BinPath("test-module.omvl"), Family::Plain);
    const host::ServerIdentity plain = module.IdentityPlain();
    const host::ServerIdentity wide = module.IdentityWide();
    EXPECT_EQ(plain.GuidNet, "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}");
    EXPECT_EQ(plain.NameNet, "VZafrelBD.VZafrel");
    EXPECT_EQ(plain.PublicT, "0123456789abcdef");
    EXPECT_EQ(wide.GuidNet, plain.GuidNet);
    EXPECT_EQ(wide.NameNet, plain.NameNet);
    EXPECT_EQ(wide.PublicT, plain.PublicT);
    EXPECT_FALSE(module.IsLoaded());
}

TEST_F(HostModule, BothFamiliesHandOverTheEightTexts) {
    const struct {
        Family family;
        const char* line;
    } cases[] = {
        {Family::Plain,
         "VOpLoadDll protocolo=LOCAL login=<null> servidor=/tmp/demo.sqlite usuario=PEÑA clave-match=1 "
         "derechos=12D00000S filtro=\"and a.cod = 1\" x version=1.0;31/12/2024"},
        {Family::Wide,
         "VOpLoadDllW protocolo=LOCAL login= servidor=/tmp/demo.sqlite usuario=PEÑA clave-match=1 "
         "derechos=12D00000S filtro=\"and a.cod = 1\" x version=1.0;31/12/2024"},
    };
    for (const auto& c : cases) {
        ClearFakeLog();
        ModuleLibrary module(BinPath("test-module.omvl"), c.family);
        const ZfWindowHandle handle = module.Load(SampleTexts(), "clave ñ");
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(LogHas(c.line)) << FakeLog();
        EXPECT_TRUE(module.IsLoaded());
        module.Unload();
        module.Unload();
        EXPECT_FALSE(module.IsLoaded());
        const std::string log = FakeLog();
        size_t unloads = 0;
        for (size_t p = log.find("VOpUnLoadDll"); p != std::string::npos; p = log.find("VOpUnLoadDll", p + 1)) ++unloads;
        EXPECT_EQ(unloads, 1u) << "one unload per load";
    }
}

TEST_F(HostModule, AnErrorOfTheLoadReachesTheHost) {
    ::setenv("ZAFREL_FAKE_MODULE_MODE", "throw", 1);
    ModuleLibrary module(BinPath("test-module.omvl"), Family::Plain);
    EXPECT_THROW(module.Load(SampleTexts(), ""), rtl::EConvertError);
    EXPECT_TRUE(module.IsLoaded()) << "what the module created before the error still wants the unload";
    module.Unload();
    EXPECT_TRUE(LogHas("VOpUnLoadDll form=none"));
}

class Embedding : public HostModule, public testing::WithParamInterface<Family> {};

TEST_P(Embedding, TheFormFillsTheWindowWithinTheModulesMaximaAndIsUnloadedOnClose) {
    ModuleLibrary module(BinPath("test-module.omvl"), GetParam());
    host::HostWindow window(module);
    window.resize(800, 600);
    window.show();
    const ZfWindowHandle handle = module.Load(SampleTexts(), "clave ñ");
    window.Embed(handle);
    QApplication::processEvents();

    QWidget* form = window.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "FakeForm");
    EXPECT_EQ(form->parentWidget(), window.ClientArea());
    EXPECT_FALSE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(window.windowTitle(), "Reporte de prueba");

    auto expectSized = [&](const char* what) {
        const QSize client = window.ClientArea()->size();
        const std::string call = GetParam() == Family::Wide
                                     ? "CambiarTamanoW " + std::to_string(client.height()) + " " +
                                           std::to_string(client.width()) + " refs=2,2"
                                     : std::string(what) + " " + std::to_string(client.height()) +
                                           (std::string(what) == "CambiarTamano" ? " " + std::to_string(client.width()) : "");
        EXPECT_TRUE(LogHas(call)) << call << "\n" << FakeLog();
        // The module keeps 18 and 2 pixels for the host's frame; the form
        // takes the rest of the client area.
        EXPECT_EQ(form->height(), client.height() - 18);
        if (std::string(what) == "CambiarTamano" || GetParam() == Family::Wide) {
            EXPECT_EQ(form->width(), client.width() - 2);
        }
        EXPECT_EQ(form->pos(), QPoint(0, 0));
    };
    expectSized("CambiarTamano");

    ClearFakeLog();
    window.resize(900, 700);
    QApplication::processEvents();
    expectSized("CambiarTamano");

    ClearFakeLog();
    window.resize(900, 500);  // only the height changes
    QApplication::processEvents();
    expectSized("CambiarAltura");

    window.close();
    QApplication::processEvents();
    EXPECT_TRUE(LogHas("VOpUnLoadDll form=alive"));
    EXPECT_EQ(window.Form(), nullptr) << "the module freed its form";
    EXPECT_FALSE(module.IsLoaded());

    ClearFakeLog();
    window.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(FakeLog(), "") << "no size calls after the unload";
}

INSTANTIATE_TEST_SUITE_P(Families, Embedding, testing::Values(Family::Plain, Family::Wide),
                         [](const testing::TestParamInfo<Family>& info) {
                             return info.param == Family::Plain ? std::string("Plain") : std::string("Wide");
                         });

TEST_F(HostModule, AHandleOfNoWidgetOfThisProcessIsRefused) {
    ModuleLibrary module(BinPath("test-module.omvl"), Family::Plain);
    host::HostWindow window(module);
    for (ZfWindowHandle bogus : {0u, 0x7ffffff0u}) {
        try {
            window.Embed(bogus);
            ADD_FAILURE() << bogus << " was embedded";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.ExitCode, host::kExitWindow);
            EXPECT_NE(std::string(e.what()).find(std::to_string(bogus)), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(window.Form(), nullptr);
}

TEST_F(HostModule, AMalformedSizeTextIsReportedAndTheHostGoesOn) {
    // The W family's conversion error crosses the boundary as an exception:
    // the window records it instead of letting it end the event loop.
    ModuleLibrary module(BinPath("test-module.omvl"), Family::Wide);
    EXPECT_NO_THROW(module.Resize(100, 100, false)) << "no call before a load";
    EXPECT_EQ(FakeLog(), "");
    module.Load(SampleTexts(), "");
    host::UString bad = host::UString::FromUtf8("6x0");
    host::UString good = host::UString::FromUtf8("600");
    auto cambiarTamanoW = reinterpret_cast<host::CambiarTamanoWProc>(
        ::dlsym(::dlopen(BinPath("test-module.omvl").c_str(), RTLD_NOW | RTLD_NOLOAD), "CambiarTamanoW"));
    ASSERT_NE(cambiarTamanoW, nullptr);
    EXPECT_THROW(cambiarTamanoW(good.Get(), bad.Get()), rtl::EConvertError);
    EXPECT_EQ(good.RefCount(), 1) << "the module gave back its references when it failed";
    EXPECT_EQ(bad.RefCount(), 1);
    module.Unload();
}

}  // namespace
