#pragma once
#include "platform/rtl/Exceptions.h"

namespace reportengine {

// A template that cannot be read, an expression that cannot be evaluated, a
// prepared-report file of another kind: the message says which and where.
class EReportError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace reportengine
