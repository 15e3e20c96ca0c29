#pragma once
// String lists with the platform's text, comma-text and name=value forms.
#include <string>
#include <vector>

namespace rtl {

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items) : items_(items) {}

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // Index errors raise EStringListError "List index out of bounds (<i>)".
    const std::string& operator[](int index) const;
    std::string& operator[](int index);
    const std::string& Strings(int index) const { return (*this)[index]; }
    void Put(int index, const std::string& s) { (*this)[index] = s; }

    int Add(const std::string& s);  // the new item's index
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Exchange(int a, int b);
    void AddStrings(const TStringList& other);
    void Assign(const TStringList& other) { *this = other; }

    // First match; compared without regard to case unless CaseSensitive.
    int IndexOf(const std::string& s) const;
    bool CaseSensitive = false;

    // Sorted in the comparison IndexOf uses; stable.
    void Sort();

    // Lines joined by LineBreak, each followed by it. Setting splits at CR,
    // LF or CR LF; a last line break adds no empty line.
    std::string Text() const;
    void SetText(const std::string& text);
    std::string LineBreak = "\r\n";

    // Comma text: items separated by commas; an unquoted blank or control
    // character also ends an item; an item in double quotes runs to the
    // closing quote, doubled quotes standing for one; two commas with
    // nothing between them, or a comma at the very end, give an empty item.
    // Written back, an item holding a blank, control character, comma or
    // quote (or an empty item) is quoted.
    std::string CommaText() const;
    void SetCommaText(const std::string& text);

    // The same with another delimiter and quote; StrictDelimiter makes
    // blanks part of the items.
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& text);

    // name=value lines. Names compare without regard to case.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(const std::string& name) const;  // "" when absent
    void SetValue(const std::string& name, const std::string& value);  // "" deletes the line
    int IndexOfName(const std::string& name) const;

    const std::vector<std::string>& Items() const { return items_; }
    std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return items_.end(); }

    bool operator==(const TStringList& other) const { return items_ == other.items_; }

private:
    void Check(int index) const;
    bool Same(const std::string& a, const std::string& b) const;
    std::vector<std::string> items_;
};

// Where the platform takes any string list.
using TStrings = TStringList;

}  // namespace rtl
