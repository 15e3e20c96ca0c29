// The launch marker of the process. One text, guarded by a mutex because
// nothing stops a host from touching it off its user-interface thread.
#include "host/include/VOpParams.h"

#include <mutex>
#include <string>

namespace {

std::mutex& Guard() {
    static std::mutex m;
    return m;
}

std::u16string& Marker() {
    static std::u16string text;
    return text;
}

}  // namespace

extern "C" {

void GetParams(ZfBSTR* result) {
    if (!result) return;
    std::u16string copy;
    {
        std::lock_guard lock(Guard());
        copy = Marker();
    }
    // An empty marker comes back as the empty text (null), as any empty
    // wide string does.
    ZfBSTR fresh = copy.empty() ? nullptr : ZfSysAllocStringLen(copy.data(), static_cast<uint32_t>(copy.size()));
    ZfSysFreeString(*result);
    *result = fresh;
}

void SetParams(ZfBSTR value) {
    std::u16string text(host::View(value));
    std::lock_guard lock(Guard());
    Marker().swap(text);
}

}  // extern "C"
