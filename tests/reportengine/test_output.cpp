// Output of prepared reports: the prepared-report file, PDF read back with
// poppler's tools, the spreadsheet read back with a real reader.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <QProcess>
#include <cstdio>

#include "LayoutHelpers.h"
#include "SalesSample.h"
#include "TestApp.h"
#include "SalesReportTest.h"
#include "platform/reportengine/PdfExport.h"
#include "platform/reportengine/Renderer.h"
#include "platform/reportengine/XlsxExport.h"
#include "platform/reportengine/core/ReportError.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

// A failure comes back as text in angle brackets rather than as an exception. The caller's search
// then fails, and the checks that print the output show what went wrong. Arguments go to the
// program as a list without a shell, so paths and scripts need no quoting.
std::string RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<" + program.toStdString() + " failed: " + p.readAllStandardError().toStdString() + ">";
    return p.readAllStandardOutput().toStdString();
}

// The system's interpreter, where Debian's openpyxl lives.
QString Python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Each output test starts from 90 rows in three regions. At least two pages are required, since
// the tests look for a second page and for breaks between pages.
class OutputTest : public SalesReportTest {
protected:
    void SetUp() override {
        PrepareSample(90, 3);
        ASSERT_GE(rpt_.Prepared().Pages.size(), 2u);
    }
};

}  // namespace

TEST_F(OutputTest, PreparedReportFileReadsBackEqual) {
    std::string path = OutPath("prepared.zrp");
    rpt_.Prepared().SaveToFile(path);
    PreparedReport back = PreparedReport::LoadFromFile(path);
    EXPECT_EQ(back, rpt_.Prepared());
    // Another file, or a cut one, is refused with a clear error.
    std::string bytes = rpt_.Prepared().SaveToBytes();
    // Three kinds of damage: a foreign file, one cut in the middle and one that ends after six
    // bytes, inside the version number that follows the four-byte mark.
    const std::string damaged[] = {"not a report", bytes.substr(0, bytes.size() / 2), bytes.substr(0, 6)};
    for (const auto& d : damaged) EXPECT_THROW(PreparedReport::LoadFromBytes(d), EReportError);
    // Counts beyond what the bytes left could hold are damage, found before
    // reading (or reserving room for) that many entries.
    auto be32 = [](quint32 v) {
        // Numbers in the file have the high byte first, so 0xFFFFFF is written as the bytes 00 FF
        // FF FF.
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string head = bytes.substr(0, 8) + be32(0) + be32(0) + be32(0);  // mark, version, three empty texts
    // This count promises 16,777,215 outline entries and the data ends right behind it.
    const std::string manyOutlines = head + be32(0) + be32(0) + be32(0) + be32(0xFFFFFF);
    // Here one page is announced and filled with zeros, and then its command count promises the
    // same huge number with only 60 bytes left to read.
    const std::string manyCommands = head + be32(0) + be32(0) + be32(1) + std::string(8 + 29, '\0') + be32(0) +
                                     be32(0xFFFFFF) + std::string(60, '\0');
    for (const auto& d : {manyOutlines, manyCommands}) EXPECT_THROW(PreparedReport::LoadFromBytes(d), EReportError);
    // A command may name no image (-1) or one of the file's, nothing else.
    PreparedReport stray = rpt_.Prepared();
    ASSERT_FALSE(stray.Pages[0].Commands.empty());
    stray.Pages[0].Commands[0].Image = -5;
    // Saving writes the bad index without complaint; it is the reading side that has to refuse it.
    EXPECT_THROW(PreparedReport::LoadFromBytes(stray.SaveToBytes()), EReportError);
    std::string newer = bytes;
    // The version also has its high byte first, so byte 7 is the lowest one and this turns it into
    // 9.
    newer[7] = 9;  // the version follows the four bytes of the mark
    try {
        PreparedReport::LoadFromBytes(newer);
        ADD_FAILURE() << "a newer version was read";
    } catch (const EReportError& e) {
        // The message must speak of a newer version, so that the user does not take an intact file
        // for a damaged one.
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST_F(OutputTest, PdfHoldsTheTextsFontsAndDocumentInfo) {
    std::string path = OutPath("sales.pdf");
    ExportPdf(rpt_.Prepared(), path);
    // The "-" sends the text to standard output, where RunTool collects it, and -layout keeps the
    // columns of the page in place.
    std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    EXPECT_NE(text.find("Ventas por región"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("Compañía de Prueba S.A."), std::string::npos);
    EXPECT_NE(text.find("Región: Región 2"), std::string::npos);
    EXPECT_NE(text.find("Página: 2"), std::string::npos);
    EXPECT_NE(text.find("Fecha: 31/01/2020"), std::string::npos);
    EXPECT_NE(text.find(rows_[5].Code), std::string::npos);
    EXPECT_NE(text.find(rtl::FormatFloat("#,###.", rows_[5].Amount, rtl::TFormatSettings::Defaults())),
              std::string::npos);
    std::string info = RunTool("pdfinfo", {QString::fromStdString(path)});
    // The blanks are part of the match, because pdfinfo lines up its values in one column.
    EXPECT_NE(info.find("Author:          Ventas"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Ventas por región"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Ventas por región"), std::string::npos) << info;
    // The newline closes the number, so that a count of 2 is not satisfied by 20.
    EXPECT_NE(info.find("Pages:           " + std::to_string(rpt_.Prepared().Pages.size()) + "\n"), std::string::npos)
        << info;
    // A PDF point is 1/72 inch, so 8.5 by 11 inches come to 612 by 792.
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;  // Letter
    std::string fonts = RunTool("pdffonts", {QString::fromStdString(path)});
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    // The first two lines of pdffonts are the column titles and a rule, so the fonts start at the
    // third.
    for (const auto& line : QString::fromStdString(fonts).split('\n').mid(2)) {
        if (line.trimmed().isEmpty()) continue;
        EXPECT_TRUE(line.contains(" yes ")) << "font not embedded: " << line.toStdString();
    }
    // A page range and a fault.
    PdfOptions range;
    // Pages count from 1 and both ends are included, so 2 to 2 is the second page alone.
    range.FromPage = range.ToPage = 2;
    ExportPdf(rpt_.Prepared(), OutPath("page2.pdf"), range);
    EXPECT_NE(RunTool("pdftotext", {QString::fromStdString(OutPath("page2.pdf")), "-"}).find("Página: 2"),
              std::string::npos);
    // A range that lies wholly beyond the report is an error, not a PDF without pages.
    range.FromPage = 50;
    range.ToPage = 60;
    EXPECT_THROW(ExportPdf(rpt_.Prepared(), OutPath("none.pdf"), range), EReportError);
}

TEST_F(OutputTest, SpreadsheetKeepsNumbersMergedCellsAndPageBreaks) {
    std::string path = OutPath("sales.xlsx");
    ExportXlsx(rpt_.Prepared(), path);
    // The script prints one JSON object. Each cell is a list of coordinate, Python type, value,
    // number format and bold, and the checks below reach these by the positions 0 to 4, so the
    // order must stay the same on both sides.
    const char* script = R"PY(
import json, re, sys, zipfile, openpyxl
# Pictures are counted in the package itself (drawing parts and their media), not
# through the reader, which drops them unless an optional imaging module is present.
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    pics = sum(len(re.findall(rb"<xdr:pic>", z.read(n))) for n in names
               if n.startswith("xl/drawings/drawing") and n.endswith(".xml"))
    media = [n for n in names if n.startswith("xl/media/")]
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
cells = []
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            cells.append([c.coordinate, type(c.value).__name__, c.value, c.number_format, bool(c.font.b)])
print(json.dumps({"cells": cells, "merged": [str(r) for r in ws.merged_cells.ranges],
                  "breaks": len(ws.row_breaks.brk), "images": pics, "media": len(media)}))
)PY";
    std::string out = RunTool(Python(), {"-c", script, QString::fromStdString(path)});
    // Anything that does not start with a brace is a failure text from RunTool or stray output of
    // the script. Stopping here shows it, instead of many misleading failures later.
    ASSERT_EQ(out.rfind("{", 0), 0u) << out;
    auto json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    auto cells = json["cells"].toArray();
    // Returns the first cell whose value reads as the given text, or an empty array when there is
    // none.
    auto find = [&](const QString& text) -> QJsonArray {
        for (const auto& c : cells)
            if (c.toArray()[2].toVariant().toString() == text) return c.toArray();
        return {};
    };
    QJsonArray title = find("Ventas por región");
    ASSERT_FALSE(title.isEmpty());
    EXPECT_TRUE(title[4].toBool());  // bold
    EXPECT_FALSE(find("Código").isEmpty());
    // A code made of a letter and digits must stay text in the sheet.
    EXPECT_EQ(find(QString::fromStdString(rows_[0].Code))[1].toString(), "str");
    // An amount printed as "#,###." comes back as a number with a grouping format.
    double amount = rows_[7].Amount;
    bool foundAmount = false;
    for (const auto& c : cells) {
        auto a = c.toArray();
        // The cell holds the number as printed, without decimals, so it is compared with the
        // rounded amount: 1500.5 prints as "1,501" and comes back as 1501.
        if ((a[1].toString() == "int" || a[1].toString() == "float") && std::abs(a[2].toDouble() - std::round(amount)) < 1e-9) {
            foundAmount = true;
            EXPECT_EQ(a[3].toString(), "#,##0");
        }
    }
    EXPECT_TRUE(foundAmount);
    // The record count, "%2.0f", is a number too.
    bool foundCount = false;
    for (const auto& c : cells) {
        auto a = c.toArray();
        if (a[1].toString() == "int" && a[2].toInt() == static_cast<int>(rows_.size())) foundCount = true;
    }
    EXPECT_TRUE(foundCount);
    // The title spans several grid columns: a merged range starting at its cell.
    bool merged = false;
    // The colon ends the coordinate, so a title in B2 is not mistaken for a range that starts at
    // B20.
    for (const auto& m : json["merged"].toArray())
        if (m.toString().startsWith(title[0].toString() + ":")) merged = true;
    EXPECT_TRUE(merged) << out.substr(0, 300);
    // Breaks stand between pages, so there is one fewer than there are pages.
    EXPECT_EQ(json["breaks"].toInt(), static_cast<int>(rpt_.Prepared().Pages.size()) - 1);
    EXPECT_EQ(json["images"].toInt(), static_cast<int>(rpt_.Prepared().Pages.size()));  // the logo on every page
    // This counts stored picture files, not places where a picture is shown; several places may
    // share one file.
    EXPECT_GE(json["media"].toInt(), 1);
    // Values off: every cell is text.
    XlsxOptions asText;
    asText.Values = false;
    ExportXlsx(rpt_.Prepared(), OutPath("text.xlsx"), asText);
    std::string texts = RunTool(Python(), {"-c", script, QString::fromStdString(OutPath("text.xlsx"))});
    EXPECT_EQ(texts.find("\"int\""), std::string::npos);
    // A path that cannot be written must raise an error too, so the caller does not believe the
    // file exists.
    EXPECT_THROW(ExportXlsx(rpt_.Prepared(), "/nonexistent/dir/x.xlsx"), EReportError);
}

TEST_F(OutputTest, RenderedPageShowsInkWhereTheCommandsAre) {
    PageRenderer r(rpt_.Prepared());
    QImage img = r.RenderToImage(0, 96);
    ASSERT_FALSE(img.isNull());
    const auto& page = rpt_.Prepared().Pages[0];
    // Adding 0.5 before the cast rounds to the nearest pixel, where the cast alone would cut the
    // fraction off.
    EXPECT_EQ(img.width(), static_cast<int>(PixelsFromUnits(page.Width, 96) + 0.5));
    // Counts the pixels inside a command's box that are darker than mid-grey, so the pale edges of
    // smoothed letters do not count as ink.
    auto inkIn = [&](const Command& c) {
        int dark = 0;
        for (int y = int(PixelsFromUnits(c.Y, 96)); y < int(PixelsFromUnits(c.Y + c.H, 96)); ++y)
            for (int x = int(PixelsFromUnits(c.X, 96)); x < int(PixelsFromUnits(c.X + c.W, 96)); ++x)
                if (qGray(img.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    const Command* title = FindText(page, "Ventas por región");
    ASSERT_NE(title, nullptr);
    // The bound is low on purpose of the check: it proves that something was drawn in the box, not
    // how the letters look.
    EXPECT_GT(inkIn(*title), 20);
    // The bottom margin stays white.
    Command blank = *title;
    // The strip begins 100 units inside the bottom margin and ends 100 before the edge of the
    // paper, hence the 200 taken off its height. Ink that just touches the margin's border is thus
    // not counted.
    blank.Y = page.Height - page.Paper.BottomMargin + 100;
    blank.H = page.Paper.BottomMargin - 200;
    blank.W = 19000;
    EXPECT_EQ(inkIn(blank), 0);
    img.save(QString::fromStdString(OutPath("page1.png")));
}
