// The wire codec on any body a client or a server might send. The text
// decoder (what the transports use) either decodes or raises the runtime's
// conversion error; what it decodes encodes again, and decoding that gives
// the same encoding; where the JSON-value decoder reads the same text too,
// both read the same message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Whether an object in the text names a key twice: JSON leaves the meaning
// open, and the two decoders take different ones (the text decoder the first,
// the JSON library the last), so such texts are not compared.
bool HasDuplicateKeys(const std::string& text) {
    struct Sax : remote::Json::json_sax_t {
        std::vector<std::set<std::string>> keys;
        bool duplicate = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            keys.emplace_back();
            return true;
        }
        bool key(string_t& k) override {
            if (!keys.back().insert(k).second) duplicate = true;
            return true;
        }
        bool end_object() override {
            keys.pop_back();
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    } sax;
    try {
        remote::Json::sax_parse(text, &sax);
    } catch (...) {
    }
    return sax.duplicate;
}

template <class T, class FromDocument, class FromJson, class Encode, class Decode>
void Check(const std::string& text, const remote::WireDocument* document, const std::optional<remote::Json>& json,
           FromDocument fromDocument, FromJson fromJson, Encode encode, Decode decode, const char* what) {
    std::optional<std::string> viaText, viaJson;
    if (document) {
        try {
            viaText = encode(fromDocument(*document));
        } catch (const rtl::Exception&) {
            // Refused with the codec's own error: what a malformed body must get.
        }
    }
    if (json) {
        try {
            viaJson = encode(fromJson(*json));
        } catch (const rtl::Exception&) {
        }
    }
    if (viaText) {
        std::string again;
        try {
            again = encode(decode(*viaText));
        } catch (const rtl::Exception& e) {
            fuzz::Fault(std::string(what) + ": the decoder refuses what the encoder wrote: " + e.what() + "\n" + *viaText);
        }
        fuzz::Check(again == *viaText, std::string(what) + ": encoding changed on a second round trip:\n" + *viaText +
                                           "\n" + again);
    }
    if (viaText && viaJson && !HasDuplicateKeys(text))
        fuzz::Check(*viaText == *viaJson, std::string(what) + ": the text and JSON-value decoders read otherwise:\n" +
                                              text + "\n" + *viaText + "\n" + *viaJson);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<remote::WireDocument> document;
    try {
        document.emplace(text, remote::AnswerLimits());
    } catch (const rtl::Exception&) {
    }
    std::optional<remote::Json> json;
    try {
        json = remote::ParseJson(text);
    } catch (const rtl::Exception&) {
    }
    const remote::WireDocument* doc = document ? &*document : nullptr;
    using namespace remote;
    Check<rtl::Variant>(
        text, doc, json, [](const WireDocument& d) { return d.AsVariant(); }, VariantFromJson, EncodeVariant,
        [](const std::string& t) { return WireDocument(t, AnswerLimits()).AsVariant(); }, "variant");
    Check<CallRequest>(
        text, doc, json, [](const WireDocument& d) { return d.AsCallRequest(); }, CallRequestFromJson,
        EncodeCallRequest, [](const std::string& t) { return DecodeCallRequest(t, AnswerLimits()); }, "call request");
    Check<CallAnswer>(
        text, doc, json, [](const WireDocument& d) { return d.AsCallAnswer(); }, CallAnswerFromJson, EncodeCallAnswer,
        [](const std::string& t) { return DecodeCallAnswer(t); }, "call answer");
    Check<data::ProviderRequest>(
        text, doc, json, [](const WireDocument& d) { return d.AsProviderRequest(); }, ProviderRequestFromJson,
        EncodeProviderRequest, [](const std::string& t) { return DecodeProviderRequest(t, AnswerLimits()); },
        "provider request");
    Check<data::ProviderAnswer>(
        text, doc, json, [](const WireDocument& d) { return d.AsProviderAnswer(); }, ProviderAnswerFromJson,
        EncodeProviderAnswer, [](const std::string& t) { return DecodeProviderAnswer(t); }, "provider answer");
    Check<ErrorAnswer>(
        text, doc, json, [](const WireDocument& d) { return d.AsErrorAnswer(); }, ErrorAnswerFromJson,
        EncodeErrorAnswer, [](const std::string& t) { return WireDocument(t).AsErrorAnswer(); }, "error answer");
    try {
        if (doc) (void)doc->IsError();
        if (json) {
            (void)IsErrorAnswer(*json);
            if (json->is_string()) {
                const std::string bytes = Base64Decode(json->get<std::string>());
                fuzz::Check(Base64Decode(Base64Encode(bytes)) == bytes, "base64 does not round-trip");
            }
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
