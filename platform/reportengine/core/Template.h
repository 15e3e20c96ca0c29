#pragma once
// The template of a banded report: pages holding bands holding objects, the
// report variables and the datasets the report reads, as the designer edits
// them and as the template file stores them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Units.h"

namespace reportengine {

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };

struct FontSpec {
    std::string Name = "Arial";
    int Size = 975;  // hundredths of a point: 8.25 pt is 825
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    uint32_t Color = 0x000000;  // 0xRRGGBB
    bool operator==(const FontSpec&) const = default;
};

struct FrameSpec {
    bool Left = false, Top = false, Right = false, Bottom = false;
    int Width = 100;  // hundredths of a point
    uint32_t Color = 0x000000;
    bool Any() const { return Left || Top || Right || Bottom; }
    bool operator==(const FrameSpec&) const = default;
};

// How an object's height follows its contents.
enum class StretchMode : uint8_t {
    None,       // keeps its design height
    Grow,       // grows to fit its text, never below its design height
    MaxHeight,  // stretches to the bottom of its band once the band's height is known
};

// Whether an object moves down when an object above it grows.
enum class ShiftMode : uint8_t {
    Never,
    Always,          // by the growth of any object above that overlaps it horizontally
    WhenOverlapped,  // only when the grown object would reach over it
};

enum class ObjectKind : uint8_t { Text, Picture, Line, Subreport };

// How the value of each [expression] of a text is written out. Number formats
// holding '%' are printf-like ("%2.0f"), the others FormatFloat patterns
// ("#,###."); date formats are FormatDateTime patterns.
enum class FormatKind : uint8_t { None, Number, DateTime };
struct DisplayFormat {
    FormatKind Kind = FormatKind::None;
    std::string Format;
    bool operator==(const DisplayFormat&) const = default;
};

struct ReportObject {
    ObjectKind Kind = ObjectKind::Text;
    std::string Name;
    Coord Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    std::string OnBeforePrint;

    // Text: literal text with [expressions].
    std::string Text;
    FontSpec Font;
    HAlign HAlignment = HAlign::Left;
    VAlign VAlignment = VAlign::Top;
    bool WordWrap = true;
    StretchMode Stretch = StretchMode::None;
    ShiftMode Shift = ShiftMode::Always;
    DisplayFormat Format;
    FrameSpec Frame;
    bool Filled = false;
    uint32_t FillColor = 0xFFFFFF;
    Coord PaddingX = 50, PaddingY = 25;

    // Text bound to a field, or picture from a blob field.
    std::string DataSet;
    std::string DataField;

    // Picture.
    bool Center = true;
    bool KeepAspect = true;

    // Line: from (Left, Top) to (Left + Width, Top + Height); its pen is Frame.Width/Color.

    // Subreport: the name of the page it prints inline.
    std::string SubPage;

    bool operator==(const ReportObject&) const = default;
};

enum class BandKind : uint8_t {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,         // heading of a data band
    Footer,         // closing of a data band, after its last row
    MasterData,
    DetailData,
    SubdetailData,
    GroupHeader,
    GroupFooter,
    Child,          // printed right after the band that names it
};

struct Band {
    BandKind Kind = BandKind::MasterData;
    std::string Name;
    Coord Height = 0;
    bool Stretch = false;  // grows to fit its objects
    bool Visible = true;
    std::string OnBeforePrint;
    std::string DataSet;          // data bands: the dataset's user name
    int RowCount = 1;             // data bands without a dataset print this many times
    std::string Condition;        // group header: a new group whenever its value changes
    bool ReprintOnNewPage = false;  // headers and group headers
    bool StartNewPage = false;    // begins on a fresh page
    std::string ChildBand;        // name of a child band printed right after this one
    std::string OutlineText;      // expression for the outline entry (group headers default to their condition)
    // Explicit links; when empty the band order decides (a header heads the
    // next data band, a footer closes the innermost open one).
    std::string DataBand;         // headers and footers
    std::string GroupHeader;      // group footers
    std::vector<ReportObject> Objects;

    bool IsData() const {
        return Kind == BandKind::MasterData || Kind == BandKind::DetailData || Kind == BandKind::SubdetailData;
    }
    int DataLevel() const {
        return Kind == BandKind::MasterData ? 0 : Kind == BandKind::DetailData ? 1 : 2;
    }
    bool operator==(const Band&) const = default;
};

enum class Orientation : uint8_t { Portrait, Landscape };

struct PageSpec {
    int PaperSize = 9;  // the platform's paper codes: 1 Letter, 9 A4; 256 custom
    Coord PaperWidth = 21000, PaperHeight = 29700;  // portrait sizes
    Orientation Orient = Orientation::Portrait;
    Coord LeftMargin = 1000, TopMargin = 1000, RightMargin = 1000, BottomMargin = 1000;

    Coord Width() const { return Orient == Orientation::Portrait ? PaperWidth : PaperHeight; }
    Coord Height() const { return Orient == Orientation::Portrait ? PaperHeight : PaperWidth; }
    Coord PrintableWidth() const { return Width() - LeftMargin - RightMargin; }
    // Sets the paper code and its portrait sizes; false for an unknown code.
    bool SetPaper(int code);
    bool operator==(const PageSpec&) const = default;
};

struct ReportPage {
    std::string Name;
    PageSpec Paper;
    std::string OnBeforePrint;
    bool Visible = true;
    std::vector<Band> Bands;
    bool operator==(const ReportPage&) const = default;
};

// An entry of the variables list; a name that begins with a blank is a
// category heading. Value is the stored expression, absent when none is stored.
struct ReportVariable {
    std::string Name;
    bool HasValue = false;
    std::string Value;
    bool IsCategory() const { return !Name.empty() && Name.front() == ' '; }
    bool operator==(const ReportVariable&) const = default;
};

struct DataSetEntry {
    std::string UserName;
    bool operator==(const DataSetEntry&) const = default;
};

// Buttons of the preview window.
enum PreviewButton : uint32_t {
    pbPrint = 1u << 0, pbLoad = 1u << 1, pbSave = 1u << 2, pbExport = 1u << 3, pbZoom = 1u << 4,
    pbFind = 1u << 5, pbOutline = 1u << 6, pbPageSetup = 1u << 7, pbTools = 1u << 8,
    pbEdit = 1u << 9, pbNavigator = 1u << 10, pbExportQuick = 1u << 11,
    pbAll = (1u << 12) - 1,
};
std::string PreviewButtonsToText(uint32_t buttons);    // "pbPrint,pbLoad,..."
uint32_t PreviewButtonsFromText(const std::string& text);  // unknown names are ignored

struct ExportSettings {
    std::string PdfAuthor;
    std::string PdfSubject;
    int PictureQuality = 95;
    bool XlsxPictures = true;
    bool XlsxPageBreaks = true;
    bool XlsxValues = true;  // numbers as numbers, not text
    bool operator==(const ExportSettings&) const = default;
};

struct Template {
    std::string ReportVersion;  // release of the template format it was written for
    std::string ScriptLanguage;
    std::string Title;
    std::string OnGetValue;  // name of the owner's get-value handler, kept for the designer
    uint32_t PreviewButtons = pbAll;
    double PreviewZoom = 1.0;
    std::string PrinterName;  // empty or the system's default printer
    bool PrintOnSheet = false;
    bool DotMatrix = false;
    std::string PreferencesStore;
    ExportSettings Export;
    std::vector<DataSetEntry> DataSets;
    std::vector<ReportVariable> Variables;
    std::vector<ReportPage> Pages;

    ReportPage* FindPage(const std::string& name);
    const ReportPage* FindPage(const std::string& name) const;
    Band* FindBand(const std::string& name);
    ReportObject* FindObject(const std::string& name);
    const ReportVariable* FindVariable(const std::string& name) const;
    // Pages printed only through a subreport object are not printed on their own.
    bool IsSubreportPage(const std::string& name) const;
    bool operator==(const Template&) const = default;
};

const char* BandKindName(BandKind kind);
bool BandKindFromName(const std::string& name, BandKind& kind);

}  // namespace reportengine
