#include "platform/data/ClientDataSet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace data {

TClientDataSet::TClientDataSet(std::string name) : TDataSet(std::move(name)) { params_.OwnerName = Name; }

TClientDataSet::TClientDataSet(std::string name, std::initializer_list<TFieldDef> fieldDefs)
    : TDataSet(std::move(name)) {
    params_.OwnerName = Name;
    for (const TFieldDef& d : fieldDefs) FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
    CreateDataSet();
}

void TClientDataSet::InternalOpen() {
    params_.OwnerName = Name;
    if (!inMemory_ && !ProviderName.empty()) {
        if (!RemoteServer) Fail("Missing remote server for provider '" + ProviderName + "'");
        const ProviderAnswer answer = RemoteServer->RequestRows(BuildRequest());
        LoadAnswer(answer);
        return;
    }
    CreateFieldsFromDefs(inMemory_);
    if (FieldCount() == 0) Fail("Missing data provider or data packet");
}

void TClientDataSet::CreateDataSet() {
    Close();
    inMemory_ = true;
    try {
        Open();
    } catch (...) {
        inMemory_ = false;
        throw;
    }
    inMemory_ = false;
}

void TClientDataSet::EmptyDataSet() { ClearRows(); }

ProviderRequest TClientDataSet::BuildRequest() const {
    ProviderRequest r;
    r.ProviderName = ProviderName;
    r.CommandText = commandText_;
    r.Params = params_.ToProviderParams();
    return r;
}

// ---- XML data packet ------------------------------------------------------------

std::string DataPacketFieldType(const TField& field, std::string* subtype, int* width) {
    subtype->clear();
    *width = 0;
    switch (field.DataType()) {
        case ftString: *width = field.Size; if (field.FixedChar) *subtype = "FixedChar"; return "string";
        case ftFixedChar: *width = field.Size; *subtype = "FixedChar"; return "string";
        case ftGuid: *width = field.Size > 0 ? field.Size : 38; *subtype = "Guid"; return "string";
        case ftWideString: *width = field.Size * 2; return "string.uni";
        case ftFixedWideChar: *width = field.Size * 2; *subtype = "FixedChar"; return "string.uni";
        case ftSmallint: return "i2";
        case ftInteger: return "i4";
        case ftAutoInc: *subtype = "Autoinc"; return "i4";
        case ftWord: return "ui2";
        case ftLargeint: return "i8";
        case ftLongWord: return "ui4";
        case ftShortint: return "i1";
        case ftByte: return "ui1";
        case ftFloat: case ftExtended: return "r8";
        case ftSingle: return "r4";
        case ftCurrency: *subtype = "Money"; return "r8";
        case ftBCD: *width = 19; return "fixed";
        case ftFMTBcd: *width = 32; return "fixedFMT";
        case ftBoolean: return "boolean";
        case ftDate: return "date";
        case ftTime: return "time";
        case ftDateTime: return "dateTime";
        case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: return "SQLdateTime";
        case ftMemo: case ftOraClob: *subtype = "Text"; return "bin.hex";
        case ftFmtMemo: *subtype = "Formatted"; return "bin.hex";
        case ftWideMemo: *subtype = "WideText"; return "bin.hex";
        case ftGraphic: *subtype = "Graphics"; return "bin.hex";
        case ftBlob: case ftTypedBinary: case ftOraBlob: case ftStream:
        case ftParadoxOle: case ftDBaseOle: *subtype = "Binary"; return "bin.hex";
        case ftBytes: *width = field.Size; return "bytes";
        case ftVarBytes: *width = field.Size; *subtype = "VarBytes"; return "bytes";
        default: return "string";  // values of other kinds are written as their text
    }
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    while (i + 2 < bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
        i += 3;
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
size_t Utf8Len(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    if (len == 2 && c < 0xC2) return 0;  // overlong
    return len;
}

// An attribute value. XML 1.0 cannot carry control characters other than
// tab, line feed and carriage return, nor broken UTF-8: those become U+FFFD.
void AppendEscaped(std::string& out, const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '"': out += "&quot;"; ++i; continue;
            case '\t': out += "&#9;"; ++i; continue;
            case '\n': out += "&#10;"; ++i; continue;
            case '\r': out += "&#13;"; ++i; continue;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const size_t len = Utf8Len(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
}

bool IsXmlNameChar(unsigned char c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80) return true;
    return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

// The row attribute of a field: its name, with characters that an XML name
// cannot hold written as _xHHHH_.
std::string AttributeName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsXmlNameChar(c, out.empty())) {
            out += static_cast<char>(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            out += buf;
        }
    }
    return out.empty() ? "_" : out;
}

std::string Number(double d) {
    if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "INF" : "-INF");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

std::string Pad(unsigned v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

std::string DatePart(rtl::TDateTime dt) {
    uint16_t y, m, d;
    rtl::DecodeDate(dt, y, m, d);
    return Pad(y, 4) + Pad(m, 2) + Pad(d, 2);
}

std::string TimePart(rtl::TDateTime dt) {
    uint16_t h, n, s, ms;
    rtl::DecodeTime(dt, h, n, s, ms);
    return Pad(h, 2) + ":" + Pad(n, 2) + ":" + Pad(s, 2) + Pad(ms, 3);
}

std::string CurrencyText(rtl::Currency c) {
    const bool neg = c.Scaled < 0;
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(c.Scaled) : static_cast<uint64_t>(c.Scaled);
    std::string s = std::to_string(a / 10000);
    const uint64_t frac = a % 10000;
    if (frac) {
        std::string f = Pad(static_cast<unsigned>(frac), 4);
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return neg ? "-" + s : s;
}

std::string ValueText(const TField& f, const rtl::Variant& v) {
    const TFieldType t = f.DataType();
    if (IsIntegerType(t)) return std::to_string(v.AsInt64());
    if (t == ftBCD || t == ftFMTBcd) return CurrencyText(v.AsCurrency());
    if (IsFloatType(t)) return Number(v.AsDouble());
    if (t == ftBoolean) return v.AsBoolean() ? "TRUE" : "FALSE";
    if (t == ftDate) return DatePart(v.AsDateTime());
    if (t == ftTime) return TimePart(v.AsDateTime());
    if (IsDateTimeType(t)) {
        // Times of day before 1899-12-30 count backwards in the platform's value.
        const double d = v.AsDateTime().Val;
        const double frac = std::fabs(d - std::trunc(d));
        return DatePart(v.AsDateTime()) + "T" + TimePart(rtl::TDateTime(frac));
    }
    if (IsBlobType(t) || t == ftMemo || t == ftFmtMemo || t == ftWideMemo || t == ftOraClob)
        return Base64(v.AsString());
    return f.TextOf(v);
}

}  // namespace

std::string TClientDataSet::XMLData() {
    CheckActive();
    CheckBrowseMode();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    std::vector<const TField*> dataFields;
    for (const auto& f : Fields()) {
        if (f->Calculated() || f->FieldKind == fkLookup || f->FieldKind == fkAggregate) continue;
        dataFields.push_back(f.get());
        std::string subtype;
        int width = 0;
        const std::string type = DataPacketFieldType(*f, &subtype, &width);
        out += "<FIELD attrname=\"";
        AppendEscaped(out, f->FieldName);
        out += "\" fieldtype=\"" + type + "\"";
        if (!subtype.empty()) out += " SUBTYPE=\"" + subtype + "\"";
        if (width > 0) out += " WIDTH=\"" + std::to_string(width) + "\"";
        if (f->DataType() == ftBCD || f->DataType() == ftFMTBcd) out += " DECIMALS=\"4\"";
        if (f->Required) out += " required=\"true\"";
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    std::vector<std::string> attrs;
    for (const TField* f : dataFields) attrs.push_back(AttributeName(f->FieldName));
    for (const auto* row : RowValues()) {
        out += "<ROW";
        for (size_t i = 0; i < dataFields.size(); ++i) {
            const rtl::Variant& v = (*row)[static_cast<size_t>(dataFields[i]->Index())];
            if (v.IsNull() || v.IsEmpty()) continue;  // a missing attribute is a null
            out += " " + attrs[i] + "=\"";
            AppendEscaped(out, ValueText(*dataFields[i], v));
            out += "\"";
        }
        out += "/>";
    }
    out += "</ROWDATA></DATAPACKET>\n";
    return out;
}

void TClientDataSet::SaveToFile(const std::string& fileName, TDataPacketFormat format) {
    if (format == dfBinary) Fail("Binary data packets are not supported; save as XML");
    const std::string xml = XMLData();
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw rtl::EOSError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    file.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    file.close();
    if (!file) throw rtl::EOSError("Cannot write file \"" + fileName + "\". " + std::strerror(errno));
}

}  // namespace data
