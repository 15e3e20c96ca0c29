#pragma once
// Whole-file reads and safe rewrites for the small text stores of the
// runtime (INI files, the registry store).
#include <string>

namespace rtl::detail {

// False with errno set when the file cannot be read; a missing file is
// reported as ENOENT.
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes through a temporary file in the same folder and renames it over
// the target, so a failed write leaves the old content. A target that
// exists but may not be written is refused. False with errno set.
bool ReplaceFile(const std::string& path, const std::string& content);

}  // namespace rtl::detail
