// The wire codec's decoders on any body a client or a server might send:
// they either decode or raise the runtime's conversion error; whatever they
// decode encodes again, and decoding that gives the same encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace {

template <class Decode, class Encode>
void RoundTrip(const remote::Json& json, Decode decode, Encode encode) {
    try {
        auto value = decode(json);
        const std::string once = remote::DumpJson(encode(value));
        const std::string twice = remote::DumpJson(encode(decode(remote::ParseJson(once))));
        fuzz::Check(once == twice, "encoding changed on a second round trip:\n" + once + "\n" + twice);
    } catch (const rtl::Exception&) {
        // Refused with the codec's own error: what a malformed body must get.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    remote::Json json;
    try {
        json = remote::ParseJson(text);
    } catch (const rtl::Exception&) {
        return 0;
    }
    RoundTrip(json, remote::VariantFromJson, remote::VariantToJson);
    RoundTrip(json, remote::CallRequestFromJson, remote::CallRequestToJson);
    RoundTrip(json, remote::CallAnswerFromJson, remote::CallAnswerToJson);
    RoundTrip(json, remote::ProviderRequestFromJson, remote::ProviderRequestToJson);
    RoundTrip(json, remote::ProviderAnswerFromJson, remote::ProviderAnswerToJson);
    RoundTrip(json, remote::ErrorAnswerFromJson, remote::ErrorAnswerToJson);
    try {
        (void)remote::IsErrorAnswer(json);
        if (json.is_string()) {
            const std::string bytes = remote::Base64Decode(json.get<std::string>());
            fuzz::Check(remote::Base64Decode(remote::Base64Encode(bytes)) == bytes, "base64 does not round-trip");
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
