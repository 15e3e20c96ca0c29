// Run-time libraries, system information and the process format settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace rtl;
namespace fs = std::filesystem;

// The extension is matched in either case, and a missing "lib" prefix and ".so" are added.
// Shared-object names, including versioned ones, pass unchanged. With a path, the prefix goes on
// the file name and the folder stays.
TEST(Library, MapsWindowsNamesToSharedObjects) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"VOpError.dll", "libVOpError.so"},
                 {"VOpParams.DLL", "libVOpParams.so"},
                 {"VOpParams", "libVOpParams.so"},
                 {"libfoo.so", "libfoo.so"},
                 {"libfoo.so.1", "libfoo.so.1"},
                 {"/opt/x/Motor.dll", "/opt/x/libMotor.so"}};
    for (const auto& c : cases) EXPECT_EQ(MapLibraryName(c.in), c.out) << c.in;
}

TEST(Library, TheModuleFolderIsThisProgramsFolder) {
    // The runtime is linked into this test program, so its folder is the
    // program's own, where the build puts the probe library too.
    std::string folder = ModuleFolder();
    // canonical() resolves the /proc link to the real program path. parent_path() drops the final
    // slash, so it is added back; other tests append file names to ModuleFolder() directly.
    EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path().string() + "/");
}

TEST(Library, LoadsFromTheModuleFolderAndLooksUpByName) {
    HMODULE h = LoadLibrary("ZafrelRtlProbe.dll");
    // An ASSERT, because the following calls need a real handle.
    ASSERT_NE(h, nullptr) << LibraryError();
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(GetProcAddress(h, "ZafrelProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddress(h, "NoSuchEntry"), nullptr);
    EXPECT_FALSE(LibraryError().empty());
    EXPECT_TRUE(FreeLibrary(h));

    // The same lookup through the wrapper: Proc takes the function type as its template argument,
    // so no cast is needed here.
    Library lib("ZafrelRtlProbe.dll");
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.Proc<Fn>("ZafrelProbeAnswer")(), 42);
}

TEST(Library, NeverSearchesTheWorkingFolder) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/zafrel-lib-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // The copy gets a new name: under its own name the probe would load from the module folder,
    // and the test would prove nothing about the working folder.
    fs::copy_file(ModuleFolder() + "libZafrelRtlProbe.so", dir + "/libZafrelRtlCwdOnly.so");
    // The working folder belongs to the whole process. The checks made before it is restored are
    // EXPECTs, so a failing one still reaches the restore.
    std::string oldCwd = fs::current_path().string();
    ASSERT_EQ(chdir(dir.c_str()), 0);

    HMODULE fromCwd = LoadLibrary("ZafrelRtlCwdOnly.dll");
    EXPECT_EQ(fromCwd, nullptr);
    EXPECT_FALSE(LibraryError().empty());
    EXPECT_EQ(LoadLibrary("./ZafrelRtlCwdOnly.dll"), nullptr) << "a relative path is not the working folder's";
    // a folder the caller names is searched
    HMODULE named = LoadLibrary("ZafrelRtlCwdOnly.dll", dir);
    EXPECT_NE(named, nullptr) << LibraryError();
    if (named) FreeLibrary(named);

    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    fs::remove_all(dir);
    EXPECT_EQ(LoadLibrary("NoSuchLibraryAnywhere.dll"), nullptr);
    // Null handles are tolerated and reported through the return value.
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

// Collects a command's output in pieces of up to 255 characters. Trim removes the final newline
// that would otherwise spoil the comparison, and a failed popen gives an empty text.
std::string Command(const char* cmd) {
    std::string out;
    if (FILE* p = popen(cmd, "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return Trim(out);
}

TEST(SysInfo, UserAndComputerNames) {
    EXPECT_EQ(GetUserName(), Command("id -un"));
    EXPECT_EQ(GetComputerName(), Command("cat /proc/sys/kernel/hostname"));
    EXPECT_FALSE(GetComputerName().empty());
}

// A numeric address comes back as it is. The .invalid domain is reserved and never resolves, so
// that lookup must give an empty list, not an exception. The call without a name may return
// nothing, so only the shape of its entries is checked.
TEST(SysInfo, IPv4AddressesOfAName) {
    auto local = GetIPv4Addresses("localhost");
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local[0].rfind("127.", 0), 0u) << local[0];
    EXPECT_EQ(GetIPv4Addresses("127.0.0.2"), (std::vector<std::string>{"127.0.0.2"}));
    EXPECT_TRUE(GetIPv4Addresses("no-such-host.invalid").empty());
    for (const std::string& a : GetIPv4Addresses()) {
        EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 3) << a;
    }
}

// An unknown locale name must behave like "C" and not raise an error.
TEST(FormatSettings, TheCLocaleGivesTheFallbacks) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "no_SUCH.locale"}) {
        TFormatSettings fs = GetLocaleFormatSettings(name);
        EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy") << name;
        EXPECT_EQ(fs.DateSeparator, "/");
        EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
        EXPECT_EQ(fs.TimeSeparator, ":");
        EXPECT_EQ(fs.ThousandSeparator, ",");
        EXPECT_EQ(fs.DecimalSeparator, ".");
        EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
    }
}

TEST(FormatSettings, TheSwitchStopsFollowingTheSystem) {
    TFormatSettings saved = FormatSettings();
    const char* lcAll = std::getenv("LC_ALL");
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    std::string savedLcAll = lcAll ? lcAll : "";
    // LC_ALL overrides the other locale variables, which makes the reread below independent of the
    // machine.
    setenv("LC_ALL", "C", 1);

    FormatSettings().ShortDateFormat = "yyyy-MM-dd";  // the server's format
    // With the switch off, SystemSettingsChanged() returns false and leaves the assigned date
    // format alone; once it is on again, the same call rereads the locale and overwrites it.
    SetUpdateFormatSettings(false);
    EXPECT_FALSE(UpdateFormatSettings());
    EXPECT_FALSE(SystemSettingsChanged());
    EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy-MM-dd");

    SetUpdateFormatSettings(true);
    EXPECT_TRUE(SystemSettingsChanged());
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/MM/yyyy");

    // An empty LC_ALL counts as unset in locale lookup, so both cases are restored by removing it.
    if (savedLcAll.empty()) unsetenv("LC_ALL"); else setenv("LC_ALL", savedLcAll.c_str(), 1);
    FormatSettings() = saved;
}

}  // namespace
