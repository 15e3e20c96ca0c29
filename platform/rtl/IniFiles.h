#pragma once
// INI files with the rules of the Windows profile routines: sections and
// keys compared without regard to case, blanks around keys and values
// dropped, a value in matching quotes read without them, ';' comments.
// Every read reads the file and every write writes it at once, so two
// objects on one file always agree and nothing waits for a flush.
#include <string>

#include "platform/rtl/Classes.h"

namespace rtl {

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // A missing file, section or key gives the default; a key with an empty
    // value gives "".
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

    // Creates the file (not its folder), the section and the key as needed.
    // A write that cannot be done raises EIniFileException naming the file;
    // the file is then left as it was.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    void ReadSection(const std::string& section, TStringList& keys) const;         // key names
    void ReadSections(TStringList& sections) const;
    void ReadSectionValues(const std::string& section, TStringList& lines) const;  // key=value lines
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    void UpdateFile() {}  // writes are on disk already

private:
    std::string fileName_;
};

using IniFile = TIniFile;

}  // namespace rtl
