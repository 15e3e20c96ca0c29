// The one allocator of the process's wide COM strings and reference-counted
// strings. Both layouts put their header right before the characters, so the
// block starts a fixed number of bytes before the pointer handed out.
#include "host/include/ZfString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/include/ZfUString.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* BlockOf(const char16_t* text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(text) - kPrefix);
}

ZfBSTR AllocBytes(const char16_t* text, uint64_t units) {
    const uint64_t bytes = units * sizeof(char16_t);
    if (bytes > UINT32_MAX - 8) return nullptr;  // the prefix holds 32 bits
    // malloc aligns for any type, so the characters after the 4-byte prefix
    // stay 2-byte aligned.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block) return nullptr;
    const auto byteLen = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLen, kPrefix);
    auto* chars = reinterpret_cast<char16_t*>(block + kPrefix);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[units] = 0;
    return chars;
}

ZfUStrHeader* HeaderOf(const char16_t* text) {
    return reinterpret_cast<ZfUStrHeader*>(reinterpret_cast<uintptr_t>(text) - sizeof(ZfUStrHeader));
}

}  // namespace

extern "C" {

ZfBSTR ZfSysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    return AllocBytes(text, host::Utf16Length(text));
}

ZfBSTR ZfSysAllocStringLen(const char16_t* text, uint32_t length) { return AllocBytes(text, length); }

ZfBSTR ZfSysAllocStringUtf8(const char* utf8, size_t bytes) {
    if (!utf8) return nullptr;
    const std::u16string wide = host::Utf8ToUtf16(std::string_view(utf8, bytes));
    return AllocBytes(wide.data(), wide.size());
}

int ZfSysReAllocString(ZfBSTR* target, const char16_t* text) {
    if (!target) return 0;
    ZfBSTR fresh = nullptr;
    if (text) {
        fresh = ZfSysAllocString(text);
        if (!fresh) return 0;
    }
    ZfSysFreeString(*target);
    *target = fresh;
    return 1;
}

void ZfSysFreeString(ZfBSTR text) {
    if (text) std::free(BlockOf(text));
}

uint32_t ZfSysStringByteLen(const char16_t* text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, BlockOf(text), kPrefix);
    return bytes;
}

uint32_t ZfSysStringLen(const char16_t* text) { return ZfSysStringByteLen(text) / sizeof(char16_t); }

ZfUStr ZfUStrNew(const char16_t* text, int32_t length) {
    if (length <= 0) return nullptr;
    const uint64_t bytes = uint64_t(length) * sizeof(char16_t);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(ZfUStrHeader) + bytes + sizeof(char16_t)));
    if (!block) return nullptr;
    auto* header = reinterpret_cast<ZfUStrHeader*>(block);
    header->refCount = 1;
    header->length = length;
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(ZfUStrHeader));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

ZfUStr ZfUStrFromUtf8(const char* utf8, size_t bytes) {
    if (!utf8) return nullptr;
    const std::u16string wide = host::Utf8ToUtf16(std::string_view(utf8, bytes));
    if (wide.size() > INT32_MAX) return nullptr;
    return ZfUStrNew(wide.data(), static_cast<int32_t>(wide.size()));
}

void ZfUStrAddRef(ZfUStr text) {
    if (!text) return;
    std::atomic_ref<int32_t> count(HeaderOf(text)->refCount);
    if (count.load() < 0) return;  // a constant
    count.fetch_add(1);
}

void ZfUStrRelease(ZfUStr text) {
    if (!text) return;
    std::atomic_ref<int32_t> count(HeaderOf(text)->refCount);
    if (count.load() < 0) return;
    if (count.fetch_sub(1) == 1) std::free(HeaderOf(text));
}

int32_t ZfUStrLength(const char16_t* text) { return text ? HeaderOf(text)->length : 0; }

int32_t ZfUStrRefCount(const char16_t* text) { return text ? HeaderOf(text)->refCount : 0; }

}  // extern "C"
