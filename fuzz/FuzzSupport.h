#pragma once
// What the fuzz targets share: a fault is reported by aborting, so that
// libFuzzer keeps the input that showed it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Fault(const std::string& what) {
    std::fprintf(stderr, "fault: %s\n", what.c_str());
    std::abort();
}

inline void Check(bool ok, const std::string& what) {
    if (!ok) Fault(what);
}

}  // namespace fuzz
