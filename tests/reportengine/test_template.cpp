// The template file: written and read back without loss, and clear errors for
// files that are not templates.
#include <gtest/gtest.h>

#include "LayoutHelpers.h"
#include "TestApp.h"
#include "SalesSample.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/reportengine/core/TemplateFile.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

// Fills a template for the round trip. A field that the writer or reader skips comes back with its
// default, so a new field is covered only if it gets a different value here.
Template EveryFeature() {
    Template t;
    t.ReportVersion = "5.6.1";
    t.ScriptLanguage = "PascalScript";
    // Quotes, ampersand and angle brackets have a meaning in XML and must be escaped to survive.
    t.Title = "Prueba \"comillas\" & <marcas>";
    t.OnGetValue = "GetValue";
    t.PreviewButtons = pbPrint | pbZoom | pbExportQuick;
    t.PreviewZoom = 1.5;
    t.PrinterName = "Por defecto";
    t.PrintOnSheet = true;
    t.PreferencesStore = "\\Software\\Prefs";
    t.Export.PdfAuthor = "Autor";
    t.Export.PdfSubject = "Asunto";
    t.Export.PictureQuality = 80;
    t.Export.XlsxPageBreaks = false;
    t.DataSets = {{"A"}, {"B"}};
    // The first name, with its leading space, is a category. Of the others one has no value and
    // two have, so that flag must be kept as well as the text.
    t.Variables = {{" Globales", false, ""}, {"gUno", false, ""}, {"gDos", true, ""}, {"gTres", true, "1 + 2"}};

    ReportPage p = LetterPage("Page1", {});
    p.Paper.Orient = Orientation::Landscape;
    p.Paper.LeftMargin = 1234;
    p.OnBeforePrint = "Page1OnBeforePrint";
    const BandKind kinds[] = {BandKind::ReportTitle, BandKind::PageHeader, BandKind::Header, BandKind::GroupHeader,
                              BandKind::MasterData,  BandKind::DetailData, BandKind::SubdetailData,
                              BandKind::GroupFooter, BandKind::Footer,     BandKind::ReportSummary,
                              BandKind::PageFooter,  BandKind::Child};
    int i = 0;
    for (BandKind k : kinds) {
        // Counts from 1, so names follow the place in the list: the fifth band is numbered 5 and
        // the last one 12.
        ++i;
        Band b = MakeBand(k, std::string(BandKindName(k)) + std::to_string(i), 100 * i);
        // Even numbers stretch and every third band has a handler, so the flags occur together
        // (6), singly (2, 3) and not at all (1).
        b.Stretch = i % 2 == 0;
        b.OnBeforePrint = i % 3 == 0 ? b.Name + "OnBeforePrint" : "";
        if (b.IsData()) b.DataSet = "A";
        if (k == BandKind::GroupHeader) {
            b.Condition = "A.\"G\"";
            b.ReprintOnNewPage = true;
            b.OutlineText = "'Grupo ' + A.\"G\"";
        }
        // Relies on the Child kind being twelfth in the list; putting a kind before it changes
        // that band's name and this link no longer matches.
        if (k == BandKind::MasterData) b.ChildBand = "Child12";
        b.StartNewPage = k == BandKind::DetailData;
        // An XML reader turns a plain line break or tab inside an attribute into a space, so the
        // writer has to encode both for this text to come back equal.
        ReportObject text = TextAt("T" + std::to_string(i), 1, 2, 3003, 404, "Línea 1\nLínea 2\t'x' [A.\"F\"]");
        // The size is held in hundredths of a point: 825 stands for 8.25.
        text.Font = {"Courier New", 825, true, true, true, 0x123456};
        text.HAlignment = HAlign::Right;
        text.VAlignment = VAlign::Bottom;
        text.WordWrap = false;
        text.Stretch = StretchMode::MaxHeight;
        text.Shift = ShiftMode::WhenOverlapped;
        text.Format = {FormatKind::Number, "#,###."};
        // Neighbouring sides differ, so a reader that mixes up two neighbours is found out.
        text.Frame = {true, false, true, false, 150, 0xFF0000};
        text.Filled = true;
        text.FillColor = 0xEEEEEE;
        text.PaddingX = 0;
        text.OnBeforePrint = "TextOnBeforePrint";
        b.Objects.push_back(text);
        ReportObject pic;
        pic.Kind = ObjectKind::Picture;
        pic.Name = "P" + std::to_string(i);
        pic.Width = pic.Height = 500;
        pic.DataSet = "A";
        pic.DataField = "LOGO";
        pic.KeepAspect = false;
        pic.Shift = ShiftMode::Never;
        b.Objects.push_back(pic);
        ReportObject line;
        line.Kind = ObjectKind::Line;
        line.Name = "L" + std::to_string(i);
        line.Width = 1000;
        line.Frame.Width = 50;
        b.Objects.push_back(line);
        p.Bands.push_back(std::move(b));
    }
    ReportObject sub;
    sub.Kind = ObjectKind::Subreport;
    sub.Name = "Subreport1";
    sub.Left = 200;
    sub.Width = 2500;
    sub.Height = 500;
    sub.SubPage = "Page2";
    // Index 4 is the MasterData band, fifth in the list. The subreport has to go in before the
    // page is added to the template, because that stores a copy.
    p.Bands[4].Objects.push_back(sub);
    t.Pages.push_back(p);
    // The page the subreport names. It also differs from the first in paper and visibility, so
    // page settings must be kept for each page separately.
    ReportPage p2 = LetterPage("Page2", {MakeBand(BandKind::MasterData, "MasterData2", 400, {}, "B")});
    p2.Paper.SetPaper(9);
    p2.Visible = false;
    t.Pages.push_back(p2);
    return t;
}

}  // namespace

TEST(TemplateFile, EveryFeatureReadsBackEqual) {
    Template t = EveryFeature();
    std::string xml = TemplateToXml(t);
    Template back = TemplateFromXml(xml);
    // Compares the objects; the comparison of texts after it also catches a difference that the
    // equality operator might not look at.
    EXPECT_EQ(back, t);
    EXPECT_EQ(TemplateToXml(back), xml);  // and writes the same text again
}

TEST(TemplateFile, FileRoundTripKeepsIntegerPositions) {
    reportengine_test::EnsureApp();
    Template t = LoadTemplateFile(salessample::FixturePath("grouped.fr3"));
    // The asserts on counts come before the indexing they protect, since reading past the end of a
    // vector is undefined.
    ASSERT_EQ(t.Pages.size(), 1u);
    const ReportObject* name = t.FindObject("MmoName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Left, 2500);
    // Kept as a whole number of hundredths, so that repeated saving cannot make it drift as a
    // fraction might.
    EXPECT_EQ(name->Font.Size, 825);
    EXPECT_EQ(name->Stretch, StretchMode::Grow);
    EXPECT_EQ(t.Pages[0].Paper.PaperWidth, 21590);
    ASSERT_EQ(t.Variables.size(), 5u);
    EXPECT_TRUE(t.Variables[0].IsCategory());
    EXPECT_FALSE(t.Variables[1].HasValue);
    EXPECT_TRUE(t.Variables[2].HasValue);

    // Written to the build folder, so the fixture file itself stays unchanged.
    std::string path = std::string(ZAFREL_BUILD_DIR) + "/reportengine_roundtrip.fr3";
    SaveTemplateFile(t, path);
    EXPECT_EQ(LoadTemplateFile(path), t);
}

TEST(TemplateFile, EveryKindOfObjectKeepsWhatItWasReadWith) {
    // Attributes a text usually carries, on a picture and a line (whose
    // frame and line take the object's style), and a format without a kind.
    const std::string xml =
        "<Report><Page Name=\"P\"><Band Kind=\"MasterData\" Name=\"B\">"
        "<Picture Name=\"Pic\" HAlign=\"Right\" Filled=\"1\" FillColor=\"#102030\" FontSize=\"12\" Text=\"x\""
        " Frame=\"Left\" Page=\"P\"/>"
        "<Line Name=\"L\" VAlign=\"Bottom\" PaddingX=\"20\" WordWrap=\"0\" Stretch=\"Grow\" Center=\"0\"/>"
        "<Text Name=\"T\" Format=\"#,###.\" KeepAspect=\"0\"/>"
        "</Band></Page></Report>";
    const Template t = TemplateFromXml(xml);
    // at() throws on a missing page or band, which gtest reports as a failure of this test.
    const auto& objects = t.Pages.at(0).Bands.at(0).Objects;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].HAlignment, HAlign::Right);
    EXPECT_TRUE(objects[0].Filled);
    EXPECT_EQ(objects[1].PaddingX, 20);
    // The pattern must be kept even though the text names no kind of format.
    EXPECT_EQ(objects[2].Format.Format, "#,###.");
    // Reading alone is not enough: the writer must also put out attributes that the object's kind
    // does not usually carry, or the second reading differs.
    EXPECT_EQ(TemplateFromXml(TemplateToXml(t)), t) << TemplateToXml(t);
}

TEST(TemplateFile, FaultsNameTheirPlace) {
    // Each fault comes with a part of its message. Of the two colours, "#1120233" has one digit
    // too many, while "#0x1234" has the right length but an x among its digits, so a check of
    // length alone would let it pass. The last two are faults of the XML itself.
    struct Case {
        const char* Xml;
        const char* Expect;
    } cases[] = {
        {"<Report><Page Name=\"P\"><Band Kind=\"Nonsense\" Name=\"B\"/></Page></Report>", "unknown band kind"},
        {"<Report FileVersion=\"99\"/>", "newer release"},
        {"<Other/>", "not a report template"},
        {"<Report><Page Name=\"P\"><Band Kind=\"MasterData\" Name=\"B\" Height=\"abc\"/></Page></Report>",
         "not a whole number"},
        {"<Report><Page Name=\"P\"><Band Kind=\"MasterData\" Name=\"B\"><Subreport Name=\"S\"/></Band></Page></Report>",
         "names no page"},
        {"<Report><Variables><Variable Name=\" Cat\"/></Variables></Report>", "category"},
        {"<Report><Page Name=\"P\"><Band Kind=\"MasterData\" Name=\"B\"><Text Name=\"T\" FontColor=\"#1120233\"/>"
         "</Band></Page></Report>",
         "not a colour"},
        {"<Report><Page Name=\"P\"><Band Kind=\"MasterData\" Name=\"B\"><Line Name=\"L\" FrameColor=\"#0x1234\"/>"
         "</Band></Page></Report>",
         "not a colour"},
        {"<Report><Page Name=\"P\">", "line"},
        {"", "end of document"},
    };
    for (const auto& c : cases) {
        try {
            TemplateFromXml(c.Xml);
            // Reached when nothing was thrown. It does not end the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << c.Xml;
        } catch (const EReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << c.Xml << " -> " << e.what();
            // Each message must also give the line, even when the XML parser is what stumbled. An
            // exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find("line"), std::string::npos) << e.what();
        }
    }
    // A file that cannot be opened gives the same exception type, so callers need a single
    // handler.
    EXPECT_THROW(LoadTemplateFile("/nonexistent/x.fr3"), EReportError);
}

TEST(TemplateFile, OutOfRangeNumbersAreRefusedByNameAndPlace) {
    auto object = [](const std::string& attrs) {
        return "<Report>\n<Page Name=\"P\">\n<Band Kind=\"MasterData\" Name=\"B\">\n<Text Name=\"T\" " + attrs +
               "/></Band></Page></Report>";
    };
    struct Case {
        // Holds the text itself, because object() returns a temporary that a plain pointer would
        // not keep alive.
        std::string Xml;
        const char* Attribute;
        const char* Line;
    } cases[] = {
        {object("FontSize=\"81111111111111111111111111111111111111111.25\""), "FontSize", "line 4,"},
        {object("FontSize=\"-21474837\""), "FontSize", "line 4,"},
        {object("FontSize=\"inf\""), "FontSize", "line 4,"},
        {object("FontSize=\"nan\""), "FontSize", "line 4,"},
        {object("FrameWidth=\"1e300\""), "FrameWidth", "line 4,"},
        {object("Left=\"2147483648\""), "Left", "line 4,"},
        {object("Width=\"-99999999999999999999999\""), "Width", "line 4,"},
        {"<Report PreviewZoom=\"1e999\"/>", "PreviewZoom", "line 1,"},
    };
    // Font sizes are multiplied by 100 before they are stored: -21474837 becomes -2147483700,
    // below the smallest 32-bit integer, -2147483648. The range must therefore be checked on the
    // scaled value.
    for (const auto& c : cases) {
        try {
            TemplateFromXml(c.Xml);
            ADD_FAILURE() << "no error for " << c.Xml;
        } catch (const EReportError& e) {
            const std::string what = e.what();
            // Looks for the name and the complaint as one phrase, so a message that blames another
            // attribute does not pass.
            EXPECT_NE(what.find(std::string("attribute ") + c.Attribute + " is out of range"), std::string::npos)
                << c.Xml << " -> " << what;
            EXPECT_NE(what.find(c.Line), std::string::npos) << what;
        }
    }
    // The edges themselves still load.
    Template t = TemplateFromXml(object("FontSize=\"21474836.47\" Left=\"2147483647\" Top=\"-2147483648\""));
    const ReportObject& o = t.Pages.at(0).Bands.at(0).Objects.at(0);
    // 21474836.47 times 100 is exactly the largest 32-bit integer. The decimal has no exact binary
    // form, so cutting off instead of rounding could end one lower.
    EXPECT_EQ(o.Font.Size, 2147483647);
    EXPECT_EQ(o.Left, 2147483647);
    EXPECT_EQ(o.Top, -2147483648);
}

TEST(TemplateFile, PreviewButtonNames) {
    // Spaces around the commas are allowed, and a name that is not known is skipped without an
    // error.
    EXPECT_EQ(PreviewButtonsFromText("pbPrint, pbZoom,pbBogus"), uint32_t(pbPrint | pbZoom));
    // A button missing from the table of names would drop out on the way and leave the two sides
    // unequal.
    EXPECT_EQ(PreviewButtonsFromText(PreviewButtonsToText(pbAll)), uint32_t(pbAll));
    EXPECT_EQ(PreviewButtonsToText(pbLoad | pbNavigator), "pbLoad,pbNavigator");
}
