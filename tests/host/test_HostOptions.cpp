// The host's command line and settings file: which texts reach the module,
// what overrides what, and that a key is never taken from either.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "host/HostOptions.h"

namespace {

using host::HostError;
using host::HostOptions;

HostOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zafrel-host");
    return host::ParseHostOptions(args);
}

int ExitCodeOf(const std::vector<std::string>& args, std::string* message = nullptr) {
    try {
        Parse(args);
    } catch (const HostError& e) {
        if (message) *message = e.what();
        return e.ExitCode;
    }
    return -1;
}

class HostOptionsTest : public testing::Test {
protected:
    // Keep the user's own settings file out of these tests.
    void SetUp() override {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) savedXdg_ = xdg;
        ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (savedXdg_)
            ::setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    hosttest::TempDir dir_;
    std::optional<std::string> savedXdg_;
};

TEST_F(HostOptionsTest, EveryTextHasItsOption) {
    const HostOptions o = Parse({"--protocol", "DCOM", "--login=L1", "--server", "srv:8211", "--user", "ANA",
                                 "--rights", "12D  xS", "--filter", "\"and a.x = 1\" b", "--host-version", "7.1;01/02/2024"});
    EXPECT_EQ(o.Texts.Protocolo, "DCOM");
    EXPECT_EQ(o.Texts.DatoLogin, "L1");
    EXPECT_EQ(o.Texts.Servidor, "srv:8211");
    EXPECT_EQ(o.Texts.Usuario, "ANA");
    EXPECT_EQ(o.Texts.Derechos, "12D  xS");
    EXPECT_EQ(o.Texts.Filtro, "\"and a.x = 1\" b");
    EXPECT_EQ(o.Texts.Version, "7.1;01/02/2024");
    EXPECT_FALSE(o.Wide);
    EXPECT_FALSE(o.Marker.has_value());
}

TEST_F(HostOptionsTest, DefaultsRunTheServerInProcessWithTheHostsVersion) {
    const HostOptions o = Parse({});
    EXPECT_EQ(o.Texts.Protocolo, "LOCAL");
    EXPECT_EQ(o.Texts.Version, host::DefaultVersionText());
    EXPECT_NE(o.Texts.Version.find(';'), std::string::npos) << "version and date";
    EXPECT_EQ(std::filesystem::path(o.ModulePath).filename(), "VZafrel.omvl");
    EXPECT_TRUE(std::filesystem::path(o.ModulePath).is_absolute());
}

TEST_F(HostOptionsTest, SettingsFileGivesTextsAndOptionsOverrideIt) {
    const std::string ini = dir_.File("host.ini");
    hosttest::WriteFile(ini,
                        "; the suite's menu settings\n"
                        "[Host]\n"
                        "Protocol=LOCAL\n"
                        "Server=/data/demo.sqlite\n"
                        "User=DEMO\n"
                        "Rights=1A00000S\n"
                        "Filter=and x = 'a, b'\n"
                        "Module=mods/VZafrel.omvl\n"
                        "Wide=1\n");
    const HostOptions o = Parse({"--settings", ini, "--user", "OTRO"});
    EXPECT_EQ(o.SettingsFile, ini);
    EXPECT_EQ(o.Texts.Servidor, "/data/demo.sqlite");
    EXPECT_EQ(o.Texts.Usuario, "OTRO") << "the command line wins";
    EXPECT_EQ(o.Texts.Derechos, "1A00000S");
    EXPECT_EQ(o.Texts.Filtro, "and x = 'a, b'") << "commas stay in the text";
    EXPECT_EQ(o.ModulePath, dir_.File("mods/VZafrel.omvl")) << "relative to the settings file";
    EXPECT_TRUE(o.Wide);
    EXPECT_TRUE(o.Warnings.empty());
}

TEST_F(HostOptionsTest, TheDefaultSettingsFileIsReadWhenItExists) {
    std::filesystem::create_directories(dir_.File("zafrel"));
    hosttest::WriteFile(dir_.File("zafrel/host.ini"), "[Host]\nUser=DESDE_ARCHIVO\n");
    EXPECT_EQ(Parse({}).Texts.Usuario, "DESDE_ARCHIVO");
}

TEST_F(HostOptionsTest, AKeyInTheSettingsFileIsIgnoredWithAWarning) {
    const std::string ini = dir_.File("host.ini");
    hosttest::WriteFile(ini, "[Host]\nUser=DEMO\nKey=secret\n");
    const HostOptions o = Parse({"--settings", ini});
    ASSERT_EQ(o.Warnings.size(), 1u);
    EXPECT_NE(o.Warnings[0].find("ignored"), std::string::npos);
    EXPECT_EQ(o.Warnings[0].find("secret"), std::string::npos) << "the key itself is not repeated";
}

TEST_F(HostOptionsTest, RefusedCommandLines) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--key", "secret"}, host::kExitUsage, "never taken from the command line"},
        {{"--clave=secret"}, host::kExitUsage, "never taken from the command line"},
        {{"--password", "x"}, host::kExitUsage, "ZAFREL_KEY"},
        {{"--bogus"}, host::kExitUsage, "unknown option --bogus"},
        {{"--user"}, host::kExitUsage, "--user wants a value"},
        {{"--wide=yes"}, host::kExitUsage, "--wide takes no value"},
        {{"--size", "800"}, host::kExitUsage, "WIDTHxHEIGHT"},
        {{"--size", "20x600"}, host::kExitUsage, "from 100"},
        {{"--screenshot-delay", "soon"}, host::kExitUsage, "whole number"},
        {{"--marker-registry"}, host::kExitUsage, "--marker TEXT"},
        {{"--settings", "/nonexistent/host.ini"}, host::kExitUsage, "does not exist"},
        {{"--help"}, host::kExitOk, "usage: zafrel-host"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(ExitCodeOf(c.args, &message), c.exitCode) << c.args[0];
        EXPECT_NE(message.find(c.says), std::string::npos) << c.args[0] << ": " << message;
        for (const auto& a : c.args) {
            if (a.find("secret") != std::string::npos) {
                EXPECT_EQ(message.find("secret"), std::string::npos) << "the refused key is not echoed";
            }
        }
    }
}

TEST_F(HostOptionsTest, HostSwitches) {
    const HostOptions o = Parse({"--module", "x/m.omvl", "--wide", "--marker", "menu", "--marker-registry",
                                 "--screenshot", "shot.png", "--screenshot-delay", "50", "--size", "800x600", "--info"});
    EXPECT_TRUE(std::filesystem::path(o.ModulePath).is_absolute());
    EXPECT_EQ(std::filesystem::path(o.ModulePath).filename(), "m.omvl");
    EXPECT_TRUE(o.Wide);
    EXPECT_EQ(o.Marker, std::optional<std::string>("menu"));
    EXPECT_TRUE(o.MarkerInRegistry);
    EXPECT_TRUE(std::filesystem::path(o.Screenshot).is_absolute());
    EXPECT_EQ(o.ScreenshotDelayMs, 50);
    EXPECT_EQ(o.Width, 800);
    EXPECT_EQ(o.Height, 600);
    EXPECT_TRUE(o.Info);
    EXPECT_EQ(Parse({"--marker", ""}).Marker, std::optional<std::string>("")) << "an empty marker is still given";
}

}  // namespace
