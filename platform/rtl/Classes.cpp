#include "platform/rtl/Classes.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {
bool IsSeparatorChar(char c) { return c >= 1 && c <= ' '; }
}  // namespace

void TStringList::Check(int index) const {
    if (index < 0 || index >= Count()) {
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

bool TStringList::Same(const std::string& a, const std::string& b) const {
    return CaseSensitive ? a == b : AnsiSameText(a, b);
}

const std::string& TStringList::operator[](int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index) {
    Check(index);
    return items_[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& s) {
    items_.push_back(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count()) {
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int a, int b) {
    Check(a);
    Check(b);
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TStringList::AddStrings(const TStringList& other) {
    std::vector<std::string> copy = other.items_;  // the list may be this one
    items_.insert(items_.end(), copy.begin(), copy.end());
}

int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i) {
        if (Same(items_[static_cast<size_t>(i)], s)) return i;
    }
    return -1;
}

void TStringList::Sort() {
    if (CaseSensitive) {
        std::stable_sort(items_.begin(), items_.end());
    } else {
        std::stable_sort(items_.begin(), items_.end(), [](const std::string& a, const std::string& b) {
            return AnsiUpperCase(a) < AnsiUpperCase(b);
        });
    }
}

std::string TStringList::Text() const {
    std::string out;
    for (const std::string& s : items_) {
        out += s;
        out += LineBreak;
    }
    return out;
}

void TStringList::SetText(const std::string& text) {
    items_.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        items_.push_back(text.substr(start, i - start));
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
    }
}

std::string TStringList::DelimitedText() const {
    // A single empty item must read back as one item, so it is quoted.
    if (items_.size() == 1 && items_[0].empty()) return std::string(2, QuoteChar);
    std::string out;
    for (size_t k = 0; k < items_.size(); ++k) {
        const std::string& s = items_[k];
        if (k) out += Delimiter;
        bool quote = s.empty();
        for (char c : s) {
            if ((!StrictDelimiter && c >= 0 && c <= ' ') || c == Delimiter || c == QuoteChar) {
                quote = true;
                break;
            }
        }
        if (quote) {
            out += QuoteChar;
            for (char c : s) {
                out += c;
                if (c == QuoteChar) out += c;
            }
            out += QuoteChar;
        } else {
            out += s;
        }
    }
    return out;
}

void TStringList::SetDelimitedText(const std::string& text) {
    items_.clear();
    const size_t n = text.size();
    size_t p = 0;
    auto skipBlanks = [&]() {
        while (!StrictDelimiter && p < n && IsSeparatorChar(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;  // closing quote
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != Delimiter && (StrictDelimiter || !IsSeparatorChar(text[p]))) ++p;
            item = text.substr(start, p - start);
        }
        items_.push_back(item);
        skipBlanks();
        if (p < n && text[p] == Delimiter) {
            if (p + 1 == n) items_.emplace_back();  // a delimiter at the very end
            ++p;
            skipBlanks();
        }
    }
}

std::string TStringList::CommaText() const {
    TStringList copy;
    copy.items_ = items_;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(const std::string& text) {
    TStringList parsed;
    parsed.SetDelimitedText(text);
    items_ = std::move(parsed.items_);
}

std::string TStringList::Names(int index) const {
    const std::string& s = (*this)[index];
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = (*this)[index];
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStringList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[static_cast<size_t>(i)];
        size_t eq = s.find('=');
        if (eq != std::string::npos && Same(s.substr(0, eq), name)) return i;
    }
    return -1;
}

std::string TStringList::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    if (i < 0) Add(name + "=" + value);
    else items_[static_cast<size_t>(i)] = name + "=" + value;
}

}  // namespace rtl
