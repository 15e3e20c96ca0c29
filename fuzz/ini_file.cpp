// INI files of any content: every section and key reads without fault, and a
// write changes the key it names and nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The name is built on the first call and kept in a static, so each input a process runs reuses
// one file, and the process id keeps parallel fuzzing processes off each other's. An unset or
// empty TMPDIR gives way to /tmp: process 4321 then uses /tmp/zafrel-fuzz-4321.ini.
const std::string& Path() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/zafrel-fuzz-" + std::to_string(getpid()) + ".ini";
    }();
    return path;
}

// Flattens the sections and their values into one string, so that two states of the file compare
// with a plain ==. The section being written to must be left out, since it is expected to differ.
// SameText ignores case, so [grilla] is skipped along with [GRILLA].
std::string Snapshot(const rtl::TIniFile& ini, const std::string& skip) {
    rtl::TStringList sections;
    ini.ReadSections(sections);
    std::string all;
    for (const auto& s : sections) {
        if (rtl::SameText(s, skip)) continue;
        rtl::TStringList lines;
        ini.ReadSectionValues(s, lines);
        all += "[" + s + "]\n" + lines.Text();
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The inner block closes the stream, and so flushes it, before TIniFile opens the same
        // path. Truncating drops the tail of a longer previous input.
        std::ofstream f(Path(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    rtl::TIniFile ini(Path());
    rtl::TStringList sections;
    ini.ReadSections(sections);
    for (const auto& s : sections) {
        rtl::TStringList keys;
        ini.ReadSection(s, keys);
        for (const auto& k : keys) {
            (void)ini.ReadString(s, k, "");
            (void)ini.ReadInteger(s, k, 0);
            (void)ini.ReadBool(s, k, false);
            fuzz::Check(ini.ValueExists(s, k), "a listed key does not exist: [" + s + "] " + k);
        }
        fuzz::Check(ini.SectionExists(s), "a listed section does not exist: [" + s + "]");
    }

    // The frame writes its grid colours this way.
    const std::string section = "GRILLA", key = "ColorFilaA";
    // Must be taken before the write; the comparison at the end has nothing else to go by.
    const std::string before = Snapshot(ini, section);
    try {
        ini.WriteInteger(section, key, 12632256);
    } catch (const rtl::Exception&) {
        fuzz::Fault("a write to a readable file failed");
    }
    // The default of 0 differs from the number written, so a lost key cannot pass as a good read.
    fuzz::Check(ini.ReadInteger(section, key, 0) == 12632256, "the written key does not read back");
    fuzz::Check(Snapshot(ini, section) == before, "a write changed other sections:\n" + before + "\n---\n" +
                                                       Snapshot(ini, section));
    return 0;
}
