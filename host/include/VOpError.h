#pragma once
// libVOpError.so: the suite's error display. PGnMostrarError shows an error's
// text, its kind letter and the form's title in a modal dialog over the
// form, and returns when the user closes it. It never throws.
//
// Arguments, in this order: the form's window handle (its native window id,
// 0 for none), the form title, the kind (one letter: "R" resources, "D"
// database, "C" conversion, "X" any other error, "G" no error object), a
// reserved 32-bit value (0), and the error object (null for kind "G"). Texts
// are wide COM strings passed by value (ZfString.h).
//
// Without a QApplication, or when ZAFREL_ERROR_LOG is set, nothing is shown:
// one line is written instead, to the file ZAFREL_ERROR_LOG names (appended)
// or, without it, to stderr. The line is
//     kind TAB handle TAB title TAB message NEWLINE
// with backslash, tab, carriage return and newline inside the texts written
// as \\, \t, \r and \n, so every error is exactly one line.
#include <cstdint>
#include <exception>

#include "host/include/ZfString.h"

extern "C" {

ZF_EXPORT void PGnMostrarError(uint32_t pHandle, ZfBSTR pTitulo, ZfBSTR pTipo, int32_t pReservado,
                               const std::exception* pError);

}  // extern "C"

namespace host {

using PGnMostrarErrorProc = decltype(&::PGnMostrarError);

inline constexpr const char* kVOpErrorFileName = "libVOpError.so";
inline constexpr const char* kErrorLogVariable = "ZAFREL_ERROR_LOG";

}  // namespace host
