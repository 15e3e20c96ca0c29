#pragma once
// The wide COM string that the plain entry points, VOpParams and VOpError
// exchange: a pointer to the first UTF-16 character of a block that begins
// four bytes earlier with the text's length in bytes (32-bit, without the
// terminator) and ends with a null character. A null pointer is the empty
// text.
//
// Whoever allocates one may hand it to another library of the process, which
// frees it: so every such string is allocated and freed by the one pair of
// functions below, exported by libzfstring.so, which the host, the module and
// the suite's libraries all link. Never free one with free() or delete, never
// build one by hand.
//
// Passing conventions: an input is passed by value and stays the caller's
// (the callee copies what it keeps); a text result is handed back in the
// caller's result variable (a ZfBSTR*), whose previous content the callee
// frees first, and the caller then owns it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "host/include/ZfUtf.h"

#define ZF_EXPORT __attribute__((visibility("default")))

using ZfBSTR = char16_t*;

extern "C" {

// A copy of a null-terminated text; null gives null. Null also when memory
// runs out (the C++ wrapper below turns that into std::bad_alloc).
ZF_EXPORT ZfBSTR ZfSysAllocString(const char16_t* text);
// `length` UTF-16 units from `text` (which may hold nulls); a null `text`
// gives a zero-filled string of that length. A length whose byte count does
// not fit the 32-bit prefix gives null.
ZF_EXPORT ZfBSTR ZfSysAllocStringLen(const char16_t* text, uint32_t length);
// A string converted from `bytes` bytes of UTF-8 (malformed bytes become
// U+FFFD). A null `utf8` gives null; an empty text gives an empty string.
ZF_EXPORT ZfBSTR ZfSysAllocStringUtf8(const char* utf8, size_t bytes);
// Replaces *target by a copy of `text` (freeing the old one). Returns 1 on
// success, 0 when memory ran out (*target is then left as it was).
ZF_EXPORT int ZfSysReAllocString(ZfBSTR* target, const char16_t* text);
// Frees a string from the functions above; null is ignored.
ZF_EXPORT void ZfSysFreeString(ZfBSTR text);
// Length in UTF-16 units, read from the prefix; 0 for null.
ZF_EXPORT uint32_t ZfSysStringLen(const char16_t* text);
// Length in bytes, read from the prefix; 0 for null.
ZF_EXPORT uint32_t ZfSysStringByteLen(const char16_t* text);

}  // extern "C"

namespace host {

// The text of a wide COM string, without copying (empty for null).
inline std::u16string_view View(const char16_t* bstr) {
    return bstr ? std::u16string_view(bstr, ZfSysStringLen(bstr)) : std::u16string_view();
}

inline std::string BstrToUtf8(const char16_t* bstr) { return Utf16ToUtf8(View(bstr)); }

// Owns one wide COM string. Move-only: copying would need a second
// allocation, so it is explicit (Copy()).
class WideString {
public:
    WideString() = default;
    explicit WideString(std::u16string_view text) : p_(Alloc(text)) {}
    WideString(WideString&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    WideString& operator=(WideString&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;
    ~WideString() { ZfSysFreeString(p_); }

    static WideString FromUtf8(std::string_view utf8) {
        WideString s;
        s.p_ = ZfSysAllocStringUtf8(utf8.data() ? utf8.data() : "", utf8.size());
        if (!s.p_) throw std::bad_alloc();
        return s;
    }
    // Takes over a string allocated elsewhere (a result variable's content).
    static WideString Attach(ZfBSTR p) {
        WideString s;
        s.p_ = p;
        return s;
    }

    WideString Copy() const { return WideString(View()); }
    ZfBSTR Get() const { return p_; }
    // Gives up ownership; the caller frees the string.
    ZfBSTR Detach() { return std::exchange(p_, nullptr); }
    // The result variable to pass to a plain-family function: the callee
    // frees what it holds and stores a string of its own.
    ZfBSTR* Out() { return &p_; }
    void Reset(ZfBSTR p = nullptr) {
        if (p != p_) ZfSysFreeString(p_);
        p_ = p;
    }
    // Overwrites the characters before freeing, for keys and other secrets.
    void Wipe() {
        if (p_) {
            volatile char16_t* c = p_;
            for (uint32_t i = 0, n = ZfSysStringLen(p_); i < n; ++i) c[i] = 0;
        }
        Reset();
    }

    bool IsNull() const { return p_ == nullptr; }
    uint32_t Length() const { return ZfSysStringLen(p_); }
    std::u16string_view View() const { return host::View(p_); }
    std::string ToUtf8() const { return BstrToUtf8(p_); }

private:
    static ZfBSTR Alloc(std::u16string_view text) {
        if (text.size() > UINT32_MAX / 2) throw std::bad_alloc();
        ZfBSTR p = ZfSysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        if (!p) throw std::bad_alloc();
        return p;
    }
    ZfBSTR p_ = nullptr;
};

}  // namespace host
