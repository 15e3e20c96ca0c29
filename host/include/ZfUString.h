#pragma once
// The reference-counted UTF-16 string of the host's runtime, as
// CambiarTamanoW takes it: a pointer to the first character, preceded by a
// header of two 32-bit integers (reference count, then length in UTF-16
// units), followed by a null character. A null pointer is the empty text; a
// negative count marks a constant that is never freed.
//
// Each holder of a reference calls ZfUStrAddRef when it keeps the string and
// ZfUStrRelease when it lets go; the last release frees it. Allocation and
// freeing live in libzfstring.so with the wide COM string.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "host/include/ZfString.h"

using ZfUStr = char16_t*;

struct ZfUStrHeader {
    int32_t refCount;
    int32_t length;
};

extern "C" {

// A new string holding `length` units of `text`, with one reference. A
// length of 0 gives null (the empty text); null also when memory runs out
// or the length is negative.
ZF_EXPORT ZfUStr ZfUStrNew(const char16_t* text, int32_t length);
ZF_EXPORT ZfUStr ZfUStrFromUtf8(const char* utf8, size_t bytes);
ZF_EXPORT void ZfUStrAddRef(ZfUStr text);
ZF_EXPORT void ZfUStrRelease(ZfUStr text);
ZF_EXPORT int32_t ZfUStrLength(const char16_t* text);
ZF_EXPORT int32_t ZfUStrRefCount(const char16_t* text);

}  // extern "C"

namespace host {

// Holds one reference; copies add one.
class UString {
public:
    UString() = default;
    explicit UString(std::u16string_view text) {
        if (text.size() > INT32_MAX) throw std::bad_alloc();
        p_ = ZfUStrNew(text.data(), static_cast<int32_t>(text.size()));
        if (!p_ && !text.empty()) throw std::bad_alloc();
    }
    static UString FromUtf8(std::string_view utf8) { return UString(Utf8ToUtf16(utf8)); }
    // Takes a reference of its own on a string someone else holds.
    static UString Share(ZfUStr p) {
        UString s;
        ZfUStrAddRef(p);
        s.p_ = p;
        return s;
    }
    UString(const UString& other) : p_(other.p_) { ZfUStrAddRef(p_); }
    UString(UString&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    UString& operator=(UString other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~UString() { ZfUStrRelease(p_); }

    ZfUStr Get() const { return p_; }
    int32_t Length() const { return ZfUStrLength(p_); }
    int32_t RefCount() const { return ZfUStrRefCount(p_); }
    std::u16string_view View() const {
        return p_ ? std::u16string_view(p_, static_cast<size_t>(ZfUStrLength(p_))) : std::u16string_view();
    }
    std::string ToUtf8() const { return Utf16ToUtf8(View()); }

private:
    ZfUStr p_ = nullptr;
};

}  // namespace host
