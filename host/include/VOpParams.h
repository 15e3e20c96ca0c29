#pragma once
// libVOpParams.so: the process's launch marker. The suite's menu (here the
// host) leaves a text with SetParams before it loads a module; the module's
// start-up reads it with GetParams and empties it. Only whether a text is
// present counts. Plain family (ZfString.h): GetParams hands its result back
// in the caller's result variable.
#include "host/include/ZfString.h"

extern "C" {

ZF_EXPORT void GetParams(ZfBSTR* result);
ZF_EXPORT void SetParams(ZfBSTR value);

}  // extern "C"

namespace host {

using GetParamsProc = decltype(&::GetParams);
using SetParamsProc = decltype(&::SetParams);

inline constexpr const char* kVOpParamsFileName = "libVOpParams.so";

}  // namespace host
