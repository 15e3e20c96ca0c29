#pragma once
// The wire format between a client and the application server daemon: JSON
// bodies over HTTP/1.1. Values keep their exact variant kind, so what the
// server left in an argument comes back as that kind (a small integer stays a
// small integer, a date stays a date, an array keeps its bounds).
//
// HTTP API of the daemon (HttpAppServer is its client):
//   POST /call      body: call request        -> 200 call answer
//   POST /provider  body: provider request    -> 200 provider answer
//   GET  /ping      no body                   -> 200 {"server": "...", ...}; any HTTP answer
//                   proves the daemon is there (used when a connection opens)
//   Every request after the login carries the header "X-Zafrel-Session: <token>";
//   the call answer that opens a session (ProgramLogin) carries "session": "<token>".
//   Bodies are "application/json; charset=utf-8". A failed request answers with an
//   error answer and a status: 400 malformed body or layout, 401 no or unknown
//   session, 404 unknown path or method, 413 body too large, 500 any other error.
//   The client judges by the body: an "error" object raises the exception class it names.
//
// Variant values. Common kinds have a plain form:
//   null -> null, boolean -> true/false, integer (32-bit) -> 5, double -> 5.0,
//   Unicode string (valid UTF-8) -> "text", array with low bound 0 of variants -> [...]
// every other kind, and any value passed by reference, has a tagged form:
//   {"type": "<kind>", "value": <v>, "byref": true}
//   kinds: empty, null, boolean, shortint, byte, smallint, word, integer, longword, int64,
//          uint64, single, double, currency, date, olestr, string (ANSI), ustring
//   integers: a JSON integer, range-checked for the kind
//   single/double: a JSON number, or "NaN", "Infinity", "-Infinity"
//   currency: exact decimal text, "-12.3456" (at most four decimals)
//   date: days since 30 December 1899 as a number (the platform's value, exact);
//         on input also "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.mmm]" or with a "T"
//   texts: "value": "..." when valid UTF-8, otherwise "base64": "..." with the bytes
//   arrays: {"type": "array", "low": 1, "elementType": "smallint", "items": [...]}
//   "byref" is left out when false. Decoding accepts both forms for every kind.
//
// Call request:  {"method": "AsignaEmpresa", "args": [<variant>, ...]}
// Call answer:   {"result": <variant>, "byRef": {"0": <variant>, ...}, "session": "<token>"}
//                byRef holds, by argument index, every argument that was passed by
//                reference, as the server left it; "session" only when one was opened.
// Provider request: {"provider": "DtsGnEmpre", "commandText": "select ...",
//                    "params": [{"name": "PSM_COD_EMPR", "dataType": "ftSmallint",
//                                "paramType": "ptInput", "value": <variant>}]}
// Provider answer:  {"columns": [{"name": "COD_EMPR", "dataType": "ftSmallint",
//                                 "size": 0, "fixedChar": false}, ...],
//                    "rows": [[<cell>, ...], ...]}
//                A cell whose kind is its column's natural kind is written plain (a
//                small integer column: 5; a date-time column: days as a number; a
//                currency column: decimal text; a blob column: base64 text of the bytes);
//                null is null; any other cell is a tagged variant.
// Error answer:  {"error": {"class": "EDatabaseError", "message": "...", "helpContext": 0}}
//                class is one of the runtime's exception class names; helpContext only
//                when not 0.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../data/Provider.h"
#include "../rtl/Variant.h"

namespace remote {

using Json = nlohmann::json;

// The session header of the HTTP API.
inline constexpr const char* SessionHeader = "X-Zafrel-Session";
inline constexpr int DefaultServerPort = 8211;

// Every decoder raises rtl::EConvertError naming what is wrong and where
// (e.g. "args[1].items[0]: smallint out of range: 40000").
//
// Two ways in: messages as text (Encode..., WireDocument and Decode..., what
// the transports use: written and read in one pass, without an intermediate
// tree of the JSON library's), and messages as JSON values (...ToJson and
// ...FromJson, for code that builds or inspects the JSON itself). Both read
// and write the same format.

Json VariantToJson(const rtl::Variant& value);
rtl::Variant VariantFromJson(const Json& json);

struct CallRequest {
    std::string Method;
    std::vector<rtl::Variant> Args;  // as passed; by-reference ones flagged
};

struct CallAnswer {
    rtl::Variant Result;
    // Arguments passed by reference, as the server left them, by index.
    std::vector<std::pair<std::size_t, rtl::Variant>> ByRefArgs;
    std::string Session;  // set when the call opened a session
};

Json CallRequestToJson(const CallRequest& request);
CallRequest CallRequestFromJson(const Json& json);
Json CallAnswerToJson(const CallAnswer& answer);
CallAnswer CallAnswerFromJson(const Json& json);

// The server's side: the answer for a call whose arguments were passed with
// the by-reference flags of passedByRef (taken from the request before the
// method ran, since a method may assign over an argument's flag).
CallAnswer MakeCallAnswer(rtl::Variant result, const std::vector<rtl::Variant>& argsAfter,
                          const std::vector<bool>& passedByRef);
std::vector<bool> ByRefFlags(const std::vector<rtl::Variant>& args);

// The client's side: copies the server's values into the arguments passed by
// reference (keeping their by-reference flag); a by-value argument is never
// touched, whatever the answer says. An index outside args, or naming a
// by-value argument, raises rtl::EConvertError.
void ApplyCallAnswer(const CallAnswer& answer, std::vector<rtl::Variant>& args);

Json ProviderRequestToJson(const data::ProviderRequest& request);
data::ProviderRequest ProviderRequestFromJson(const Json& json);
Json ProviderAnswerToJson(const data::ProviderAnswer& answer);
data::ProviderAnswer ProviderAnswerFromJson(const Json& json);

struct ErrorAnswer {
    std::string Class = "Exception";  // runtime exception class name
    std::string Message;
    int HelpContext = 0;
};

// ---- messages as text ---------------------------------------------------------------

// What a decoded text may hold. A text that nests deeper or holds more values
// (every number, text, array and object counts) is refused as it is read,
// with rtl::EConvertError, so that its memory stays a small multiple of its
// size (RapidJSON values of 16 bytes, then the decoded message).
struct DecodeLimits {
    int MaxDepth = 160;                 // JSON nesting; a tagged array takes two levels
    std::size_t MaxValues = 1000000;    // a request of the client
};
// For answers of the server (row sets), whose size the server bounds.
inline DecodeLimits AnswerLimits() { return DecodeLimits{160, 200000000}; }

std::string EncodeVariant(const rtl::Variant& value);
std::string EncodeCallRequest(const CallRequest& request);
std::string EncodeCallAnswer(const CallAnswer& answer);
std::string EncodeProviderRequest(const data::ProviderRequest& request);
std::string EncodeProviderAnswer(const data::ProviderAnswer& answer);
std::string EncodeErrorAnswer(const ErrorAnswer& error);

// One received text, parsed once (malformed JSON or a text past the limits
// raises rtl::EConvertError), then read as the message it should be.
class WireDocument {
public:
    explicit WireDocument(std::string_view text, const DecodeLimits& limits = {});
    ~WireDocument();
    WireDocument(WireDocument&&) noexcept;
    WireDocument& operator=(WireDocument&&) noexcept;

    bool IsError() const;  // an error answer ({"error": {...}})
    ErrorAnswer AsErrorAnswer() const;
    CallRequest AsCallRequest() const;
    CallAnswer AsCallAnswer() const;
    data::ProviderRequest AsProviderRequest() const;
    data::ProviderAnswer AsProviderAnswer() const;
    rtl::Variant AsVariant() const;

    struct Parsed;

private:
    std::unique_ptr<Parsed> parsed_;
};

// The decoding entry points for one kind of message each.
CallRequest DecodeCallRequest(std::string_view text, const DecodeLimits& limits = {});
CallAnswer DecodeCallAnswer(std::string_view text, const DecodeLimits& limits = AnswerLimits());
data::ProviderRequest DecodeProviderRequest(std::string_view text, const DecodeLimits& limits = {});
data::ProviderAnswer DecodeProviderAnswer(std::string_view text, const DecodeLimits& limits = AnswerLimits());

// True when the JSON is an error answer ({"error": {...}}).
bool IsErrorAnswer(const Json& json);
Json ErrorAnswerToJson(const ErrorAnswer& error);
ErrorAnswer ErrorAnswerFromJson(const Json& json);
// The error answer for a caught exception: its runtime class name (the most
// derived one known; "Exception" for anything else) and its message.
ErrorAnswer ErrorAnswerFromException(const std::exception& e);
// The runtime class name of an exception ("EDatabaseError", ...).
std::string ExceptionClassName(const std::exception& e);
// Raises the runtime exception that the error answer names, with its message
// (rtl::Exception for an unknown class).
[[noreturn]] void RaiseErrorAnswer(const ErrorAnswer& error);

// Text helpers: ParseJson raises rtl::EConvertError for malformed JSON with
// the parser's position; DumpJson writes compact JSON.
Json ParseJson(const std::string& text);
std::string DumpJson(const Json& json);

// Field and parameter type names on the wire ("ftSmallint", "ptInput").
std::string FieldTypeToWire(data::TFieldType type);
data::TFieldType FieldTypeFromWire(const Json& json);  // name or number
std::string ParamTypeToWire(data::TParamType type);
data::TParamType ParamTypeFromWire(const Json& json);

// Small helpers the server shares: UTF-8 validity and base64.
bool IsValidUtf8(const std::string& text);
std::string Base64Encode(const std::string& bytes);
std::string Base64Decode(const std::string& text);  // EConvertError when malformed

}  // namespace remote
