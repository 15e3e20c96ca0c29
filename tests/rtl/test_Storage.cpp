// INI files and the registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"

namespace {

using namespace rtl;
namespace fs = std::filesystem;

// Gives each test a fresh folder of its own and removes it afterwards, so files written by one
// test cannot be seen by another.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters with the chosen name, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/zafrel-rtl-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Errors of the clean-up land in ec and are ignored, so they do not fail a test that has
        // already passed.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        // Binary mode hands over line breaks and byte-order marks as they are on disk. A file that
        // cannot be opened reads as empty text, which is why tests check for absence with
        // fs::exists.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        // Opening truncates an existing file, so the text replaces its whole contents. The stream
        // is closed on return, before the caller goes on.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string dir_;
};

using IniFileTest = TempDir;

TEST_F(IniFileTest, WritesAndReadsBack) {
    TIniFile ini(Path("textos.ini"));
    ini.WriteString("GRILLA", "ColorFilaA", "clWhite");
    ini.WriteString("GRILLA", "ColorFilaB", "$00FFEEDD");
    ini.WriteString("GRILLA", "ColorFoco", "clAqua");
    ini.WriteInteger("OTRA", "Numero", -12);
    ini.WriteBool("OTRA", "Activo", true);

    // The first object is still alive here, so its writes must have reached the file without
    // waiting for its destructor.
    TIniFile again(Path("textos.ini"));  // every read goes to the file
    EXPECT_EQ(again.ReadString("GRILLA", "ColorFilaA", "x"), "clWhite");
    EXPECT_EQ(again.ReadString("GRILLA", "ColorFilaB", "x"), "$00FFEEDD");
    EXPECT_EQ(again.ReadString("GRILLA", "ColorFoco", "x"), "clAqua");
    EXPECT_EQ(again.ReadInteger("OTRA", "Numero", 0), -12);
    EXPECT_TRUE(again.ReadBool("OTRA", "Activo", false));
    // Pins the exact layout of a new file: sections and keys in the order of writing, "\n" as line
    // break, no blank lines, and true stored as 1.
    EXPECT_EQ(Read(Path("textos.ini")),
              "[GRILLA]\nColorFilaA=clWhite\nColorFilaB=$00FFEEDD\nColorFoco=clAqua\n"
              "[OTRA]\nNumero=-12\nActivo=1\n");

    // an update replaces the value in place
    ini.WriteString("grilla", "COLORFILAA", "clBlack");
    // "grilla" and "COLORFILAA" match the stored names without case, so the existing line changes
    // and no second section appears.
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaA", ""), "clBlack");
    EXPECT_EQ(Read(Path("textos.ini")).find("COLORFILAA"), std::string::npos) << "the key keeps its spelling";
}

TEST_F(IniFileTest, FollowsTheWindowsProfileRules) {
    // One text holds an example of each rule: a byte-order mark, "\r\n" breaks, padded names, a
    // quoted value, an empty value, a commented key, a line without "=" and a repeated section in
    // another case.
    Write(Path("help.ini"),
          "\xEF\xBB\xBF; lista de ayudas\r\n"
          "[ Ayudas ]\r\n"
          "  ZA  =  /ayuda/zafrel.chm  \r\n"
          "QU=\"  con blancos  \"\r\n"
          "VA=\r\n"
          ";ZB=comentado\r\n"
          "sin igual\r\n"
          "\r\n"
          "[OTRA]\r\n"
          "ZA=otra\r\n"
          "[AYUDAS]\r\n"
          "ZC=segunda seccion\r\n");
    TIniFile ini(Path("help.ini"));
    struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"AYUDAS", "ZA", "/ayuda/zafrel.chm"},  // names without case, blanks dropped
        {"ayudas", "za", "/ayuda/zafrel.chm"},
        {"AYUDAS", "QU", "  con blancos  "},    // quotes removed, inner blanks kept
        {"AYUDAS", "VA", ""},                   // present but empty: not the default
        {"AYUDAS", "ZB", "def"},                // a comment is no key
        {"AYUDAS", "sin igual", "def"},
        {"OTRA", "ZA", "otra"},
        {"AYUDAS", "ZC", "def"},                // only the first section of a name counts
        {"NADA", "ZA", "def"},
    };
    // The default "def" tells a missing key from one that is present but empty, which must return
    // "".
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_TRUE(ini.SectionExists("otra"));
    EXPECT_FALSE(ini.SectionExists("nada"));
    EXPECT_TRUE(ini.ValueExists("AYUDAS", "va"));
    EXPECT_FALSE(ini.ValueExists("AYUDAS", "ZB"));

    TStringList keys;
    ini.ReadSection("AYUDAS", keys);
    // Keys come in file order. The commented key and the line without "=" are not listed, nor is
    // ZC from the repeated section.
    EXPECT_EQ(keys.Items(), (std::vector<std::string>{"ZA", "QU", "VA"}));
    TStringList sections;
    ini.ReadSections(sections);
    // A section is listed once, with the spelling of its first header and without the inner
    // blanks.
    EXPECT_EQ(sections.Items(), (std::vector<std::string>{"Ayudas", "OTRA"}));

    // A write keeps the file's line breaks, byte-order mark and comments,
    // and puts a new key after the section's last key.
    ini.WriteString("AYUDAS", "NU", "nuevo");
    std::string text = Read(Path("help.ini"));
    // rfind with position 0 can match just at the start, so this tests that the text begins with
    // the mark and the comment.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF; lista de ayudas\r\n", 0), 0u);
    // The new line lands after "sin igual", the last line of the section with text, and before the
    // blank line that parts it from the next header.
    EXPECT_NE(text.find("sin igual\r\nNU=nuevo\r\n\r\n[OTRA]"), std::string::npos) << text;
    EXPECT_EQ(ini.ReadString("AYUDAS", "NU", ""), "nuevo");
}

TEST_F(IniFileTest, EraseAndDelete) {
    TIniFile ini(Path("x.ini"));
    ini.WriteString("A", "k1", "1");
    ini.WriteString("A", "k2", "2");
    ini.WriteString("B", "k", "b");
    // Names match without case for deletion too; k2 in the same section must stay.
    ini.DeleteKey("a", "K1");
    EXPECT_FALSE(ini.ValueExists("A", "k1"));
    EXPECT_EQ(ini.ReadString("A", "k2", ""), "2");
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ini.ReadString("B", "k", ""), "b");
    TStringList values;
    ini.ReadSectionValues("B", values);
    EXPECT_EQ(values.Items(), (std::vector<std::string>{"k=b"}));
}

TEST_F(IniFileTest, AMissingFileReadsDefaults) {
    TIniFile ini(Path("missing.ini"));
    // A file that does not exist is no error for reading: every lookup falls back to its default.
    EXPECT_EQ(ini.ReadString("S", "K", "por defecto"), "por defecto");
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
    EXPECT_FALSE(ini.SectionExists("S"));
}

TEST_F(IniFileTest, AWriteThatCannotBeDoneNamesTheFile) {
    // Two ways to make the path impossible: a parent folder that does not exist, and a plain file
    // in the place of the folder. Neither depends on access rights, so the test also works for the
    // superuser.
    std::vector<std::string> paths = {Path("no/such/folder/textos.ini")};
    Write(Path("plainfile"), "x");
    paths.push_back(Path("plainfile/textos.ini"));  // a file where a folder should be
    for (const std::string& p : paths) {
        TIniFile ini(p);
        try {
            ini.WriteString("GRILLA", "ColorFoco", "clAqua");
            ADD_FAILURE() << p;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + p);
        }
    }
    // keys and values that would not read back as written are refused
    TIniFile ini(Path("ok.ini"));
    // "=" ends a key, a line break ends a value and "]" ends a section header, so each of these
    // would be read back as something else.
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S]", "k", "v"), EIniFileException);
    // The refusal must come before the file is created.
    EXPECT_FALSE(fs::exists(Path("ok.ini")));
}

// Runs the check as an ordinary user: the superuser may write anywhere, so
// under it the check runs in a child process that gives up its rights.
bool AsOrdinaryUser(const std::function<bool()>& check) {
    // The check reports through its return value because it may run in a child process, where a
    // failed EXPECT would be recorded in the child's copy of the test state and be lost.
    if (geteuid() != 0) return check();
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group. Exit code 3 counts as a failure, like 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        bool ok = false;
        // An exception must not leave this block, or the child would carry on as a second copy of
        // the test runner.
        try {
            ok = check();
        } catch (...) {
        }
        // _exit skips the exit handlers and does not flush output buffers copied from the parent,
        // which would otherwise print twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(IniFileTest, AWriteToAReadOnlyFolderFailsAndChangesNothing) {
    std::string folder = Path("ro");
    fs::create_directory(folder);
    Write(folder + "/textos.ini", "[GRILLA]\nColorFoco=clRed\n");
    // mkdtemp creates the folder for its owner alone. The ordinary user needs to pass through it
    // to reach the read-only folder, or the test would fail for the wrong reason.
    chmod(dir_.c_str(), 0755);
    // The contents are written before the rights are taken away. Without write permission on the
    // folder no file can be created or renamed in it, and the mode of the file itself blocks
    // writing in place.
    chmod(folder.c_str(), 0555);
    chmod((folder + "/textos.ini").c_str(), 0444);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        TIniFile ini(folder + "/textos.ini");
        try {
            ini.WriteString("GRILLA", "ColorFoco", "clAqua");
            return false;
        } catch (const EIniFileException& e) {
            if (e.Message() != "Unable to write to " + folder + "/textos.ini") return false;
        }
        try {
            TIniFile(folder + "/nuevo.ini").WriteString("A", "b", "c");
            return false;
        } catch (const EIniFileException&) {
        }
        // After the refused write the same object must still return the old value, so the new one
        // may not linger in memory.
        return ini.ReadString("GRILLA", "ColorFoco", "") == "clRed";
    }));
    EXPECT_EQ(Read(folder + "/textos.ini"), "[GRILLA]\nColorFoco=clRed\n");
    EXPECT_FALSE(fs::exists(folder + "/nuevo.ini"));
}

TEST_F(IniFileTest, AReadOnlyFileInAWritableFolderIsNotReplaced) {
    std::string p = Path("locked.ini");
    Write(p, "[A]\nk=1\n");
    // In a folder open to everyone a new file could be renamed over the locked one despite its
    // 0444 mode. The write must respect the mode of the file and refuse.
    chmod(dir_.c_str(), 0777);
    chmod(p.c_str(), 0444);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        try {
            TIniFile(p).WriteString("A", "k", "2");
            return false;
        } catch (const EIniFileException&) {
            return true;
        }
    }));
    EXPECT_EQ(Read(p), "[A]\nk=1\n");
}

// Points the registry store at a file in the test's own folder, so the tests do not touch the
// store of the user who runs them.
class RegistryTest : public TempDir {
protected:
    void SetUp() override {
        // The base must run first, because Path() builds on the folder it creates.
        TempDir::SetUp();
        // The "cfg" folder does not exist yet, so the first write has to create it.
        SetRegistryStorePath(Path("cfg/registry"));
    }
    void TearDown() override {
        // An empty path drops the override, which is shared by the process, before the folder it
        // points into is removed.
        SetRegistryStorePath("");
        TempDir::TearDown();
    }
};

TEST_F(RegistryTest, OpenWithoutCreateNeedsAnExistingKey) {
    TRegistry reg(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    reg.RootKey = HKEY_CURRENT_USER;
    EXPECT_FALSE(reg.KeyExists("ZaVedIdirOzi"));
    EXPECT_FALSE(reg.OpenKey("ZaVedIdirOzi", false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(fs::exists(Path("cfg/registry"))) << "nothing written by a failed open";

    ASSERT_TRUE(reg.OpenKey("ZaVedIdirOzi", true));
    // A missing value reads as "", the same as a stored empty one, so ValueExists is what tells
    // them apart. The end of the test stores "" and checks the other side.
    EXPECT_FALSE(reg.ValueExists("CusVerV"));
    EXPECT_EQ(reg.ReadString("CusVerV"), "");
    // Quotes, a line break, a non-ASCII letter and a final backslash must all come back unchanged
    // through the stored file.
    reg.WriteString("CusVerV", "marca \"de\" inicio\nsegunda línea\\");
    reg.CloseKey();

    // A second object finds the key from the stored data, without case. It sets no RootKey, so the
    // default root must be the current user's.
    TRegistry other(0xF013F);
    EXPECT_TRUE(other.KeyExists("zavedidirozi"));
    ASSERT_TRUE(other.OpenKey("ZAVEDIDIROZI", false));
    EXPECT_TRUE(other.ValueExists("cusverv"));
    EXPECT_EQ(other.ReadString("CusVerV"), "marca \"de\" inicio\nsegunda línea\\");
    other.WriteString("CusVerV", "");
    EXPECT_TRUE(other.ValueExists("CusVerV"));
    EXPECT_EQ(other.ReadString("CusVerV"), "");
}

TEST_F(RegistryTest, KeyPathsNestAndResolve) {
    TRegistry reg;
    // A leading backslash starts at the root and is not part of CurrentPath. Without one the name
    // is taken below the open key, as with "Preview" further down.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Fast Reports", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Fast Reports");
    reg.WriteString("Zoom", "100");
    ASSERT_TRUE(reg.OpenKey("Preview", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Fast Reports\\Preview");
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists("Software"));  // a parent of a stored key exists
    EXPECT_TRUE(reg.KeyExists("\\software\\fast reports\\preview"));
    // "Soft" is the beginning of a stored path but not a whole part of it, so paths must be
    // compared part by part.
    EXPECT_FALSE(reg.KeyExists("Soft"));
    TStringList names;
    // After CloseKey the name is resolved from the root again. "Software" was created just as a
    // parent, yet it opens, and GetKeyNames lists direct children without the deeper "Preview".
    ASSERT_TRUE(reg.OpenKey("Software", false));
    reg.GetKeyNames(names);
    EXPECT_EQ(names.Items(), (std::vector<std::string>{"Fast Reports"}));
    reg.CloseKey();
    // Deleting a key takes its subkeys along.
    EXPECT_TRUE(reg.DeleteKey("Software\\Fast Reports"));
    EXPECT_FALSE(reg.KeyExists("Software\\Fast Reports\\Preview"));
    // the root of another hive is a store of its own
    TRegistry machine;
    machine.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(machine.KeyExists("ZaVedIdirOzi"));
}

TEST_F(RegistryTest, AReadOnlyKeyRefusesWrites) {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("ZaVedIdirOzi", true));
    writer.WriteString("CusVerV", "x");
    TRegistry reader(KEY_READ);
    // Opening with read access succeeds; the refusal comes at the write and names the value.
    ASSERT_TRUE(reader.OpenKey("ZaVedIdirOzi", false));
    try {
        reader.WriteString("CusVerV", "y");
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'CusVerV'");
    }
    TRegistry ro;
    // OpenKeyReadOnly limits the key even though the object was made with the default access.
    ASSERT_TRUE(ro.OpenKeyReadOnly("ZaVedIdirOzi"));
    EXPECT_THROW(ro.WriteString("CusVerV", "z"), ERegistryException);
    // Neither refused write may have changed the value.
    EXPECT_EQ(writer.ReadString("CusVerV"), "x");
    EXPECT_TRUE(writer.DeleteValue("cusverv"));
    EXPECT_FALSE(writer.ValueExists("CusVerV"));
}

TEST_F(RegistryTest, TheStorePathComesFromTheSetting) {
    // With the explicit path cleared, the path comes from ZAFREL_REGISTRY_FILE, and once that is
    // unset, from a "zafrel/registry" file below XDG_CONFIG_HOME.
    SetRegistryStorePath("");
    const char* old = std::getenv("ZAFREL_REGISTRY_FILE");
    // Copied at once, because the pointer from getenv may become invalid when the environment
    // changes.
    std::string saved = old ? old : "";
    setenv("ZAFREL_REGISTRY_FILE", Path("env-store").c_str(), 1);
    EXPECT_EQ(RegistryStorePath(), Path("env-store"));
    unsetenv("ZAFREL_REGISTRY_FILE");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedXdg = xdg ? xdg : "";
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    EXPECT_EQ(RegistryStorePath(), Path("zafrel/registry"));
    // The environment belongs to the whole process, so both variables are put back for the tests
    // that follow.
    if (savedXdg.empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (!saved.empty()) setenv("ZAFREL_REGISTRY_FILE", saved.c_str(), 1);
    SetRegistryStorePath(Path("cfg/registry"));
    EXPECT_EQ(RegistryStorePath(), Path("cfg/registry"));
}

}  // namespace
