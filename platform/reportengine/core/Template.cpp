/*
 * Finds the parts of a template by name and converts paper codes, band kinds and preview buttons
 * between their stored and in-memory forms. Lookups scan in template order and the first match
 * wins. The pointers they return lead into the template's own vectors, so adding or removing
 * elements there can leave them dangling.
 */
#include "Template.h"

#include <sstream>

namespace reportengine {

namespace {
struct PaperEntry {
    int Code;
    Coord Width, Height;
};
// The platform's paper codes, portrait sizes in hundredths of a millimetre.
constexpr PaperEntry kPapers[] = {
    {1, 21590, 27940},  // Letter
    {5, 21590, 35560},  // Legal
    {7, 18415, 26670},  // Executive
    {8, 29700, 42000},  // A3
    {9, 21000, 29700},  // A4
    {11, 14800, 21000}, // A5
};

// The position of a name is its bit number in PreviewButton, so both lists must keep the same
// order: pbSave is at index 2 and stands for 1 << 2.
const char* const kButtonNames[] = {"pbPrint", "pbLoad",      "pbSave",  "pbExport",
                                    "pbZoom",  "pbFind",      "pbOutline", "pbPageSetup",
                                    "pbTools", "pbEdit",      "pbNavigator", "pbExportQuick"};

struct KindName {
    BandKind Kind;
    const char* Name;
};
// These names are the Kind values stored in template files; renaming one makes existing files
// unreadable.
constexpr KindName kKinds[] = {
    {BandKind::ReportTitle, "ReportTitle"}, {BandKind::ReportSummary, "ReportSummary"},
    {BandKind::PageHeader, "PageHeader"},   {BandKind::PageFooter, "PageFooter"},
    {BandKind::Header, "Header"},           {BandKind::Footer, "Footer"},
    {BandKind::MasterData, "MasterData"},   {BandKind::DetailData, "DetailData"},
    {BandKind::SubdetailData, "SubdetailData"}, {BandKind::GroupHeader, "GroupHeader"},
    {BandKind::GroupFooter, "GroupFooter"}, {BandKind::Child, "Child"},
};
}  // namespace

// An unknown code leaves the size and the code as they were. Orientation is not touched, since the
// sizes are portrait ones.
bool PageSpec::SetPaper(int code) {
    for (const auto& p : kPapers) {
        if (p.Code == code) {
            PaperSize = code;
            PaperWidth = p.Width;
            PaperHeight = p.Height;
            return true;
        }
    }
    return false;
}

// A mask of 5 has bits 0 and 2 set and gives "pbPrint,pbSave"; an empty mask gives empty text.
std::string PreviewButtonsToText(uint32_t buttons) {
    std::string out;
    for (size_t i = 0; i < std::size(kButtonNames); ++i) {
        if (buttons & (1u << i)) {
            if (!out.empty()) out += ',';
            out += kButtonNames[i];
        }
    }
    return out;
}

// Blanks around names are dropped, so "pbPrint, pbSave" gives 1 | 4 = 5.
uint32_t PreviewButtonsFromText(const std::string& text) {
    uint32_t result = 0;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        for (size_t i = 0; i < std::size(kButtonNames); ++i)
            if (item == kButtonNames[i]) result |= 1u << i;
    }
    return result;
}

ReportPage* Template::FindPage(const std::string& name) {
    for (auto& p : Pages)
        if (p.Name == name) return &p;
    return nullptr;
}
const ReportPage* Template::FindPage(const std::string& name) const {
    // The cast is sound because the other overload changes nothing.
    return const_cast<Template*>(this)->FindPage(name);
}

Band* Template::FindBand(const std::string& name) {
    for (auto& p : Pages)
        for (auto& b : p.Bands)
            if (b.Name == name) return &b;
    return nullptr;
}

ReportObject* Template::FindObject(const std::string& name) {
    for (auto& p : Pages)
        for (auto& b : p.Bands)
            for (auto& o : b.Objects)
                if (o.Name == name) return &o;
    return nullptr;
}

// Category headings share the list with variables, so they are passed over here.
const ReportVariable* Template::FindVariable(const std::string& name) const {
    for (const auto& v : Variables)
        if (!v.IsCategory() && v.Name == name) return &v;
    return nullptr;
}

bool Template::IsSubreportPage(const std::string& name) const {
    for (const auto& p : Pages)
        for (const auto& b : p.Bands)
            for (const auto& o : b.Objects)
                if (o.Kind == ObjectKind::Subreport && o.SubPage == name) return true;
    return false;
}

const char* BandKindName(BandKind kind) {
    for (const auto& k : kKinds)
        if (k.Kind == kind) return k.Name;
    return "MasterData";
}

// Matching is case-sensitive, and kind keeps its value when the name is unknown.
bool BandKindFromName(const std::string& name, BandKind& kind) {
    for (const auto& k : kKinds) {
        if (name == k.Name) {
            kind = k.Kind;
            return true;
        }
    }
    return false;
}

}  // namespace reportengine
