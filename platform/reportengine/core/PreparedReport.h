#pragma once
// A prepared report: pages as light lists of drawing commands, sharing one
// table of text styles and one of pictures. A command carries a cell hint
// (value and kind) so that exports need not read texts back.
#include <cstdint>
#include <string>
#include <vector>

#include "Template.h"

namespace reportengine {

struct TextStyle {
    FontSpec Font;
    HAlign HAlignment = HAlign::Left;
    VAlign VAlignment = VAlign::Top;
    FrameSpec Frame;
    bool Filled = false;
    uint32_t FillColor = 0xFFFFFF;
    Coord PaddingX = 0, PaddingY = 0;
    Coord LineHeight = 0;  // as measured when the report was prepared
    Coord Ascent = 0;
    bool operator==(const TextStyle&) const = default;
};

enum class CommandKind : uint8_t { Text, Line, Rect, Image };

enum class CellKind : uint8_t { None, Text, Number };
struct CellHint {
    CellKind Kind = CellKind::None;
    double Number = 0;
    std::string NumberFormat;  // spreadsheet pattern ("#,##0"), empty for general
    bool operator==(const CellHint&) const = default;
};

struct Command {
    CommandKind Kind = CommandKind::Text;
    uint16_t Style = 0;      // index into PreparedReport::Styles (Text, Rect, Line)
    int32_t Image = -1;      // index into PreparedReport::Images (Image)
    bool Center = true;      // Image: centred in its box
    bool KeepAspect = true;  // Image
    Coord X = 0, Y = 0, W = 0, H = 0;  // page coordinates; a line runs from (X,Y) to (X+W,Y+H)
    std::string Text;  // Text: the laid-out lines joined by '\n'
    CellHint Hint;
    bool operator==(const Command&) const = default;
};

struct PreparedPage {
    Coord Width = 0, Height = 0;
    PageSpec Paper;  // the paper the page was laid out on
    std::string TemplatePage;  // name of the template page that printed it
    std::vector<Command> Commands;
    bool operator==(const PreparedPage&) const = default;
};

struct OutlineEntry {
    std::string Text;
    int Level = 0;
    int Page = 0;  // 0-based
    Coord Y = 0;
    bool operator==(const OutlineEntry&) const = default;
};

struct PreparedReport {
    std::string Title;
    std::string Author;
    std::string Subject;
    std::vector<TextStyle> Styles;
    std::vector<std::string> Images;  // encoded picture bytes (PNG, BMP, JPEG...)
    std::vector<PreparedPage> Pages;
    std::vector<OutlineEntry> Outline;

    void Clear() { *this = PreparedReport(); }
    uint16_t AddStyle(const TextStyle& s);  // the index of an equal style when there is one
    int32_t AddImage(const std::string& bytes);  // likewise for pictures
    bool operator==(const PreparedReport& o) const {
        return Title == o.Title && Author == o.Author && Subject == o.Subject && Styles == o.Styles &&
               Images == o.Images && Pages == o.Pages && Outline == o.Outline;
    }

    // The prepared-report file: our own versioned binary format.
    void SaveToFile(const std::string& path) const;
    static PreparedReport LoadFromFile(const std::string& path);  // EReportError for another file
    std::string SaveToBytes() const;
    static PreparedReport LoadFromBytes(const std::string& bytes);

    // Where a text occurs (case-insensitive): page and command indexes, in page order.
    struct Hit {
        int Page;
        int Command;
    };
    std::vector<Hit> Find(const std::string& text) const;

    std::vector<size_t> ImageHashes;  // lookup aid for AddImage, not saved
};

}  // namespace reportengine
