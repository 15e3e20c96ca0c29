#pragma once
// The message of the runtime error a call raises, for tests that compare
// error texts.
#include <functional>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace testsupport {

// The message of the rtl::Exception that `f` raises, or "(no error)".
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace testsupport
