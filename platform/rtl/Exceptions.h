#pragma once
// Exception classes of the runtime. The frame's error display sorts errors
// into kind letters by these classes, so every layer raises one of them.
#include <stdexcept>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    int HelpContext = 0;

private:
    std::string message_;
};

#define RTL_EXCEPTION(Name, Base)                 \
    class Name : public Base {                    \
    public:                                       \
        using Base::Base;                         \
    };

RTL_EXCEPTION(EConvertError, Exception)
RTL_EXCEPTION(EDatabaseError, Exception)
RTL_EXCEPTION(EOutOfMemory, Exception)
RTL_EXCEPTION(EOutOfResources, EOutOfMemory)
RTL_EXCEPTION(EVariantError, Exception)
RTL_EXCEPTION(EVariantTypeCastError, EVariantError)
RTL_EXCEPTION(EVariantOverflowError, EVariantError)
RTL_EXCEPTION(EVariantBadIndexError, EVariantError)
RTL_EXCEPTION(EListError, Exception)
RTL_EXCEPTION(EStringListError, EListError)
RTL_EXCEPTION(EIniFileException, Exception)
RTL_EXCEPTION(ERegistryException, Exception)
RTL_EXCEPTION(EOSError, Exception)
RTL_EXCEPTION(EIntOverflow, Exception)
RTL_EXCEPTION(EAbort, Exception)  // silent: the error display shows nothing

#undef RTL_EXCEPTION

}  // namespace rtl
