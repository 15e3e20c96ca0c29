/*
 * Holds the parameters of a command, finds them by name or index, and reads their names out of the
 * command text. ParseParams rebuilds a list from what ParseParamNames finds, callers then set
 * values through TParam, and ToProviderParams copies the result into the plain structs that a
 * request carries. Each TParam lives in its own heap object, so a reference to one survives growth
 * of the list but not its deletion, Clear or an assignment to the list.
 */
#include "platform/data/Params.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace data {

TFieldType VarTypeToDataType(rtl::TVarType t) {
    // The array flag is tested first because the mask below keeps only the element kind, which
    // would make an array of integers look like ftInteger.
    if (t & rtl::varArray) return ftUnknown;
    switch (t & rtl::varTypeMask) {
        case rtl::varSmallint: return ftSmallint;
        case rtl::varInteger: return ftInteger;
        case rtl::varSingle: return ftSingle;
        case rtl::varDouble: return ftFloat;
        case rtl::varCurrency: return ftCurrency;
        case rtl::varDate: return ftDateTime;
        case rtl::varBoolean: return ftBoolean;
        case rtl::varShortInt: return ftShortint;
        case rtl::varByte: return ftByte;
        case rtl::varWord: return ftWord;
        case rtl::varLongWord: return ftLongWord;
        case rtl::varInt64:
        // Unsigned 64-bit values share ftLargeint with the signed ones.
        case rtl::varUInt64: return ftLargeint;
        case rtl::varOleStr: return ftWideString;
        case rtl::varString:
        case rtl::varUString: return ftString;
        case rtl::varVariant: return ftVariant;
        default: return ftUnknown;
    }
}

void TParam::SetValue(const rtl::Variant& v) {
    // Only an unknown type follows the value. After a first integer the type stays ftInteger even
    // if a text is set later; a null leaves it unknown, so the next value can still decide.
    if (DataType == ftUnknown) DataType = VarTypeToDataType(v.Type());
    value_ = v.IsEmpty() ? rtl::Variant::Null() : v;
    // The by-reference mark is taken off the stored copy only; the caller's variant is const and
    // stays as it was.
    value_.SetByRef(false);
}

// Like the other typed setters, this replaces any earlier DataType, which SetValue would have
// kept.
void TParam::SetAsSmallInt(int16_t v) {
    DataType = ftSmallint;
    value_ = rtl::Variant(v);
}
void TParam::SetAsInteger(int32_t v) {
    DataType = ftInteger;
    value_ = rtl::Variant(v);
}
void TParam::SetAsLargeInt(int64_t v) {
    DataType = ftLargeint;
    value_ = rtl::Variant(v);
}
void TParam::SetAsFloat(double v) {
    DataType = ftFloat;
    value_ = rtl::Variant(v);
}
void TParam::SetAsCurrency(rtl::Currency v) {
    DataType = ftCurrency;
    value_ = rtl::Variant(v);
}
void TParam::SetAsString(const std::string& v) {
    DataType = ftString;
    value_ = rtl::Variant(v);
}
// SetAsDate, SetAsDateTime and SetAsTime store the value in the same way; only DataType tells the
// provider which of the three is meant.
void TParam::SetAsDate(rtl::TDateTime v) {
    DataType = ftDate;
    value_ = rtl::Variant(v);
}
void TParam::SetAsDateTime(rtl::TDateTime v) {
    DataType = ftDateTime;
    value_ = rtl::Variant(v);
}
void TParam::SetAsTime(rtl::TDateTime v) {
    DataType = ftTime;
    value_ = rtl::Variant(v);
}
void TParam::SetAsBoolean(bool v) {
    DataType = ftBoolean;
    value_ = rtl::Variant(v);
}

ProviderParam TParam::ToProviderParam() const {
    ProviderParam p;
    p.Name = Name;
    p.DataType = DataType;
    p.ParamType = ParamType;
    p.Value = IsNull() ? rtl::Variant::Null() : value_;
    return p;
}

// ---- TParams ------------------------------------------------------------

TParams::TParams(const TParams& other) : OwnerName(other.OwnerName) {
    // Every parameter is copied into a new object, so changing the copy leaves the source alone.
    for (const auto& p : other.items_) items_.push_back(std::make_unique<TParam>(*p));
}

TParams& TParams::operator=(const TParams& other) {
    // Without this test, self-assignment would clear the list it is about to copy from.
    if (this == &other) return *this;
    items_.clear();
    for (const auto& p : other.items_) items_.push_back(std::make_unique<TParam>(*p));
    return *this;  // the owner's name stays: the list still belongs to the same dataset
}

TParam& TParams::operator[](int index) {
    // The sign is checked before the cast, since a negative index would turn into a huge size_t.
    if (index < 0 || index >= Count())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

const TParam& TParams::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

// With duplicate names the first one added wins; CreateParam does not check for them.
TParam* TParams::FindParam(const std::string& name) {
    for (auto& p : items_)
        if (rtl::SameText(p->Name, name)) return p.get();
    return nullptr;
}

const TParam* TParams::FindParam(const std::string& name) const {
    for (const auto& p : items_)
        if (rtl::SameText(p->Name, name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
    if (TParam* p = FindParam(name)) return *p;
    // For an owner named Orders the text is "Orders: Parameter 'id' not found"; without an owner
    // name the prefix and its colon are dropped.
    throw rtl::EDatabaseError((OwnerName.empty() ? "" : OwnerName + ": ") + "Parameter '" + name + "' not found");
}

const TParam& TParams::ParamByName(const std::string& name) const {
    if (const TParam* p = FindParam(name)) return *p;
    throw rtl::EDatabaseError((OwnerName.empty() ? "" : OwnerName + ": ") + "Parameter '" + name + "' not found");
}

TParam& TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
    items_.push_back(std::make_unique<TParam>(name, dataType, paramType));
    return *items_.back();
}

void TParams::Delete(int index) {
    (void)(*this)[index];  // the index error
    // Destroys the parameter and moves later ones down by one index; the addresses of those that
    // remain do not change.
    items_.erase(items_.begin() + index);
}

// Compares position by position, so the same parameters in another order are unequal, and names
// must match in case too, unlike in FindParam.
bool TParams::IsEqual(const TParams& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = (*this)[i];
        const TParam& b = other[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType) return false;
        // Nulls are settled here, so that values are compared only when both sides hold one.
        if (a.IsNull() != b.IsNull()) return false;
        if (!a.IsNull() && !(a.Value() == b.Value())) return false;
    }
    return true;
}

std::vector<ProviderParam> TParams::ToProviderParams() const {
    std::vector<ProviderParam> out;
    out.reserve(items_.size());
    for (const auto& p : items_) out.push_back(p->ToProviderParam());
    return out;
}

// ---- parsing ------------------------------------------------------------

namespace {
// Takes an unsigned char so that bytes from 0x80 up compare as such; all bytes of a multi-byte
// UTF-8 character then count as name characters and the name is not cut inside it.
bool IsNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
}  // namespace

// One pass from left to right: quoted parts and comments are skipped whole before a colon is
// looked at, so a colon inside them is never seen.
std::vector<std::string> ParseParamNames(const std::string& text) {
    std::vector<std::string> names;
    auto addName = [&](std::string n) {
        // A colon with no name after it, as in ":=", arrives here as an empty text and is dropped.
        if (n.empty()) return;
        // A repeat in another case is the same parameter; the first spelling is kept.
        for (const auto& e : names)
            if (rtl::SameText(e, n)) return;
        names.push_back(std::move(n));
    };
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text or identifier; a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (text[i] == c) {
                    // In 'it''s :x' the doubled quote does not end the text, so :x stays inside
                    // it.
                    if (i + 1 < n && text[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote. If the quote was never closed, i goes past n and the
            // scan ends.
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // A block comment without an end swallows the rest of the text.
            i = end == std::string::npos ? n : end + 2;
            continue;
        }
        if (c == ':') {
            if (i + 1 < n && text[i + 1] == ':') {  // "::" is no parameter
                // Skips the type name too: "a::date" yields nothing.
                i += 2;
                while (i < n && IsNameChar(static_cast<unsigned char>(text[i]))) ++i;
                continue;
            }
            // In "10:30" the character before the colon is a digit, so 30 is read over below but
            // not added.
            const bool afterWord = i > 0 && IsNameChar(static_cast<unsigned char>(text[i - 1]));
            if (!afterWord && i + 1 < n && text[i + 1] == '"') {
                const size_t end = text.find('"', i + 2);
                // Without a closing quote this falls through to the plain scan, which finds an
                // empty name and leaves the quote to the next turn of the loop.
                if (end != std::string::npos) {
                    addName(text.substr(i + 2, end - i - 2));
                    i = end + 1;
                    continue;
                }
            }
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(text[j]))) ++j;
            if (!afterWord) addName(text.substr(i + 1, j - i - 1));
            // j is at least i + 1, so the loop advances even after a lone colon.
            i = j;
            continue;
        }
        ++i;
    }
    return names;
}

void ParseParams(const std::string& commandText, TParams& params, const TParams* keep) {
    // The new list is built aside and assigned last, so keep may point at params itself.
    TParams fresh;
    for (const std::string& name : ParseParamNames(commandText)) {
        TParam& p = fresh.CreateParam(ftUnknown, name, ptInput);
        if (keep) {
            if (const TParam* old = keep->FindParam(name)) {
                p.DataType = old->DataType;
                p.ParamType = old->ParamType;
            }
        }
    }
    // Assignment leaves the OwnerName of params in place; old TParam references into it end here.
    params = fresh;
}

}  // namespace data
