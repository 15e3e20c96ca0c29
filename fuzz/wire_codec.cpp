// The wire codec on any body a client or a server might send. The text
// decoder (what the transports use) either decodes or raises the runtime's
// conversion error; what it decodes encodes again, and decoding that gives
// the same encoding; where the JSON-value decoder reads the same text too,
// both read the same message (a repeated key counts with its last value in both).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace {


// Tests one message type on one body. The text decoder's result and the JSON-value decoder's
// result are each encoded, and those encodings are what gets compared, so the message types need
// no equality operator. A null document or an empty json means that parser refused the body, and
// its half is skipped.
template <class T, class FromDocument, class FromJson, class Encode, class Decode>
void Check(const std::string& text, const remote::WireDocument* document, const std::optional<remote::Json>& json,
           FromDocument fromDocument, FromJson fromJson, Encode encode, Decode decode, const char* what) {
    // Optionals keep a refusal (no value) apart from a message that was read and encoded.
    std::optional<std::string> viaText, viaJson;
    if (document) {
        try {
            viaText = encode(fromDocument(*document));
        } catch (const rtl::Exception&) {
            // Refused with the codec's own error: what a malformed body must get.
        }
    }
    // A refusal here just leaves viaJson empty, which switches off the comparison at the end.
    if (json) {
        try {
            viaJson = encode(fromJson(*json));
        } catch (const rtl::Exception&) {
        }
    }
    // The input itself is not compared with its encoding, as the same message can be spelled in
    // other ways, with extra blanks for instance. The encoder's own output has no such excuse: it
    // must decode, and encode to the same bytes again.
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
    // Both must have read the body. One decoder accepting what the other refuses is not reported.
    if (viaText && viaJson)
        fuzz::Check(*viaText == *viaJson, std::string(what) + ": the text and JSON-value decoders read otherwise:\n" +
                                              text + "\n" + *viaText + "\n" + *viaJson);
}

}  // namespace

// Parses the body once with each parser, then tries it as each of the six message types in turn.
// Nothing in the input says which type it is, so a refusal by any of them is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<remote::WireDocument> document;
    try {
        // Built in place inside the optional; if the constructor throws, the optional stays empty
        // and doc below becomes null.
        document.emplace(text, remote::AnswerLimits());
    } catch (const rtl::Exception&) {
    }
    std::optional<remote::Json> json;
    try {
        json = remote::ParseJson(text);
    } catch (const rtl::Exception&) {
    }
    // Points into document, which must therefore stay alive and unchanged through the checks
    // below.
    const remote::WireDocument* doc = document ? &*document : nullptr;
    using namespace remote;
    // The second trip parses the encoded text into a new WireDocument, under the same limits as
    // the first.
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
    // This decode step builds its WireDocument without passing limits, unlike the variant check
    // above.
    Check<ErrorAnswer>(
        text, doc, json, [](const WireDocument& d) { return d.AsErrorAnswer(); }, ErrorAnswerFromJson,
        EncodeErrorAnswer, [](const std::string& t) { return WireDocument(t).AsErrorAnswer(); }, "error answer");
    try {
        if (doc) (void)doc->IsError();
        if (json) {
            (void)IsErrorAnswer(*json);
            // A body that is one JSON string doubles as base64 input: "aGk=" decodes to the bytes
            // "hi", which are encoded and decoded again. The decoded bytes are compared, because
            // the input text need not be spelled as the encoder would spell it.
            if (json->is_string()) {
                const std::string bytes = Base64Decode(json->get<std::string>());
                fuzz::Check(Base64Decode(Base64Encode(bytes)) == bytes, "base64 does not round-trip");
            }
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
