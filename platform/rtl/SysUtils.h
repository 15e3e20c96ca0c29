#pragma once
// Number and text routines in the platform's manner. Texts are UTF-8; where
// the platform counts characters (Length, Pos, Copy) these count Unicode
// characters, not bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace rtl {

// ---- integers ---------------------------------------------------------
std::string IntToStr(int64_t value);
std::string IntToHex(int64_t value, int digits);
// Leading blanks, a sign and "$"/"0x" hexadecimal are accepted; anything
// else raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
int32_t StrToIntDef(const std::string& text, int32_t defaultValue);
int64_t StrToInt64Def(const std::string& text, int64_t defaultValue);
bool TryStrToInt(const std::string& text, int32_t& out);
bool TryStrToInt64(const std::string& text, int64_t& out);

// ---- floating point ---------------------------------------------------
// Blanks around the number are allowed; the decimal separator is the
// settings' one. EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const std::string& text);
double StrToFloat(const std::string& text, const TFormatSettings& fs);
double StrToFloatDef(const std::string& text, double defaultValue);
bool TryStrToFloat(const std::string& text, double& out);
bool TryStrToFloat(const std::string& text, double& out, const TFormatSettings& fs);

// Shortest general form with 15 significant digits ("1234.5", "1E20").
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& fs);
// The same with fewer significant digits (7 suits single-precision values).
std::string FloatToStr(double value, int precision, const TFormatSettings& fs);
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& fs);

// The platform's picture formats: "0" digit, "#" optional digit, "." the
// decimal separator, "," grouping by thousands, "E+00" exponent, quoted
// literals, and up to three sections "positive;negative;zero". Rounding is
// half away from zero on the value's 15 significant digits.
std::string FormatFloat(const std::string& pattern, double value);
std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& fs);

// Format with "%[index:][-][width][.precision]type", type one of d u x e f
// g n m p s; "*" takes width or precision from the arguments. A missing or
// mismatched argument raises EConvertError.
std::string Format(const TFormatSettings& fs, const std::string& format, const std::vector<Variant>& args);
std::string Format(const std::string& format, const std::vector<Variant>& args);
template <class... A>
std::string Format(const std::string& format, const A&... args) {
    return Format(format, std::vector<Variant>{Variant(args)...});
}

// ---- texts ------------------------------------------------------------
// ASCII letters only, as the platform's UpperCase and LowerCase.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Latin letters with their accents too (á -> Á, ñ -> Ñ).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Trim removes blanks and control characters (<= ' ') at both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
bool SameText(std::string_view a, std::string_view b);       // ASCII case-insensitive
int CompareText(std::string_view a, std::string_view b);     // ASCII case-insensitive, <0, 0, >0
int CompareStr(std::string_view a, std::string_view b);      // byte order
bool AnsiSameText(std::string_view a, std::string_view b);   // accents folded too
std::string QuotedStr(std::string_view s, char quote = '\'');
// Removes the surrounding quotes and undoubles inner ones; a text that does
// not start with the quote comes back unchanged.
std::string AnsiDequotedStr(std::string_view s, char quote);

enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          unsigned flags);

// Characters, 1-based positions, as the platform counts them.
int Length(std::string_view s);                          // Unicode characters
int Pos(std::string_view sub, std::string_view s);       // 0 when absent
std::string Copy(std::string_view s, int index, int count);
std::u16string Utf8ToUtf16(std::string_view s);
// The text as it comes back from the Western (Windows-1252) ANSI code page:
// characters that page cannot hold become '?'.
std::string AnsiCodePageRoundTrip(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

std::string BoolToStr(bool value, bool useBoolStrs = false);  // "-1"/"0", or "True"/"False"
bool StrToBool(const std::string& text);
bool TryStrToBool(const std::string& text, bool& out);

// ---- files ------------------------------------------------------------
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with the trailing '/'
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);   // with the dot
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);

}  // namespace rtl
