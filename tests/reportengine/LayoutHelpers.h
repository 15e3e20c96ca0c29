/*
 * Builds template objects, bands and pages from the bottom up, and flattens prepared pages into
 * strings that tests can compare. Each builder returns a value for the next level to take in, and
 * fields not set here keep the defaults of their type. The readers leave the pages unchanged.
 */
#pragma once
// Small builders for templates made in code, and readers of prepared pages.
#include <string>
#include <vector>

#include "platform/reportengine/core/Report.h"

namespace reportengine_test {

using namespace reportengine;

inline ReportObject TextAt(const std::string& name, Coord left, Coord top, Coord width, Coord height,
                           const std::string& text) {
    ReportObject o;
    o.Kind = ObjectKind::Text;
    o.Name = name;
    o.Left = left;
    o.Top = top;
    o.Width = width;
    o.Height = height;
    o.Text = text;
    o.Font.Size = 900;
    return o;
}

inline Band MakeBand(BandKind kind, const std::string& name, Coord height, std::vector<ReportObject> objects = {},
                     const std::string& dataSet = {}) {
    Band b;
    b.Kind = kind;
    b.Name = name;
    b.Height = height;
    b.Objects = std::move(objects);
    b.DataSet = dataSet;
    return b;
}

inline ReportPage LetterPage(const std::string& name, std::vector<Band> bands) {
    ReportPage p;
    p.Name = name;
    p.Paper.SetPaper(1);
    p.Bands = std::move(bands);
    return p;
}

// The texts of a page (or of every page), in drawing order.
inline std::vector<std::string> Texts(const PreparedPage& page) {
    std::vector<std::string> out;
    for (const auto& c : page.Commands)
        if (c.Kind == CommandKind::Text && !c.Text.empty()) out.push_back(c.Text);
    return out;
}
// Page order comes first, then drawing order within a page, so a text printed on two pages appears
// twice.
inline std::vector<std::string> AllTexts(const PreparedReport& r) {
    std::vector<std::string> out;
    for (const auto& p : r.Pages)
        for (auto& t : Texts(p)) out.push_back(t);
    return out;
}

// The first text command whose text equals or starts with `text`.
inline const Command* FindText(const PreparedPage& page, const std::string& text) {
    // rfind from position 0 can match only at the start, and an empty `text` matches the first
    // text command. The result points into the page's own command list and lasts no longer than
    // that list.
    for (const auto& c : page.Commands)
        if (c.Kind == CommandKind::Text && c.Text.rfind(text, 0) == 0) return &c;
    return nullptr;
}

// A plain prefix count: "Cliente 1" also counts "Cliente 10".
inline int CountPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
    int n = 0;
    for (const auto& t : texts)
        if (t.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace reportengine_test
