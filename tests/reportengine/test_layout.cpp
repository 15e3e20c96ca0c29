// Band preparation: the prepared pages' commands (positions and texts).
#include <gtest/gtest.h>

#include "LayoutHelpers.h"
#include "SalesSample.h"
#include "TestApp.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/rtl/DateTime.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

const std::string kLong =
    "Entidad promotora de salud con un nombre muy largo que ocupa varias líneas de la columna";

// The fixture holds the report together with the data it prints. Google Test builds a new one for
// each test, so a changed design or dataset does not reach the next test.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        fs_ = rtl::TFormatSettings::Defaults();
        rpt_.SetFormatSettings(fs_);
        // The tests that look for "Fecha: 31/01/2020" and "Hora: 14:05:09" depend on this exact
        // moment.
        rpt_.SetRunTime(rtl::EncodeDate(2020, 1, 31) + rtl::EncodeTime(14, 5, 9, 0));
    }

    // The grouped sample over `rows` rows in `regions` regions.
    void LoadSales(int rows, int regions) {
        // The last argument ends up in the page footer as "Usuario: ana", a text the page break
        // test uses to find the footer.
        salessample::LoadGrouped(rpt_, rows_, sales_, company_, handlers_, rows, regions, "ana");
    }

    Report rpt_;
    rtl::TFormatSettings fs_;
    // The source rows are kept so that tests can work out expected codes and sums from them
    // instead of from the printed pages.
    std::vector<salessample::SaleRow> rows_;
    MemoryDataSet sales_, company_;
    salessample::SalesHandlers handlers_;
};

}  // namespace

TEST_F(LayoutTest, LongTextWrapsAndItsRowGrows) {
    Template t;
    ReportObject name = TextAt("Name", 3000, 0, 5000, 500, "[D.\"N\"]");
    // Grow lets this text take the height its own lines need, whereas MaxHeight below makes the
    // neighbour follow the height the row reaches.
    name.Stretch = StretchMode::Grow;
    ReportObject amount = TextAt("Amount", 8000, 0, 3000, 500, "[D.\"A\"]");
    amount.Stretch = StretchMode::MaxHeight;
    amount.Frame = {true, true, true, true, 100, 0};
    Band data = MakeBand(BandKind::MasterData, "Data", 500, {name, amount}, "D");
    // The band has to stretch as well, so that the second row is placed below the grown first row
    // and not on top of it.
    data.Stretch = true;
    t.Pages.push_back(LetterPage("P", {data}));
    rpt_.SetDesign(t);
    MemoryDataSet d({"N", "A"});
    d.AppendRow({rtl::Variant(kLong), rtl::Variant(1.0)});
    // The short second row shows that growth is not carried over: it must be back at the designed
    // height of 500.
    d.AppendRow({rtl::Variant("Corto"), rtl::Variant(2.0)});
    rpt_.SetDataSet("D", &d);
    ASSERT_TRUE(rpt_.PrepareReport());

    const auto& page = rpt_.Prepared().Pages.at(0);
    const Command* longCell = FindText(page, "Entidad");
    const Command* shortCell = FindText(page, "Corto");
    ASSERT_TRUE(longCell && shortCell);
    // The layout stores each wrap as a newline in the command's text, so two newlines mean three
    // lines.
    int lines = 1 + static_cast<int>(std::count(longCell->Text.begin(), longCell->Text.end(), '\n'));
    EXPECT_GE(lines, 3);
    // No word is lost or cut by the wrapping.
    std::string joined = longCell->Text;
    // A wrap takes the place of exactly one space, so putting the spaces back must give the source
    // text character for character.
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined, kLong);
    const TextStyle& st = rpt_.Prepared().Styles[longCell->Style];
    // The height is the lines plus the padding once above and once below, with nothing left over
    // from the designed 500.
    EXPECT_EQ(longCell->H, lines * st.LineHeight + 2 * st.PaddingY);
    // The framed cell beside it stretches to the row's height, and the next row starts below.
    const Command* firstAmount = FindText(page, "1");
    ASSERT_NE(firstAmount, nullptr);
    EXPECT_EQ(firstAmount->H, longCell->H);
    // Rows are stacked without a gap: the second begins on the coordinate where the first ends.
    EXPECT_EQ(shortCell->Y, longCell->Y + longCell->H);
    EXPECT_EQ(shortCell->H, 500);
    // No other band stands above the data, so the first row sits right at the top margin. The
    // object's own Left of 3000 counts from the left margin, not from the edge of the paper.
    EXPECT_EQ(longCell->Y, page.Paper.TopMargin);
    EXPECT_EQ(longCell->X, page.Paper.LeftMargin + 3000);
}

TEST_F(LayoutTest, ObjectsBelowAGrowingTextShift) {
    // Each case places a second object under or beside a text that starts 500 high and grows.
    // Always moves anything underneath, near or far. WhenOverlapped moves the object at 700, which
    // the grown text reaches, but not the one at 3000. Never leaves it where it was designed.
    struct Case {
        ShiftMode Mode;
        Coord BelowLeft;  // 0: under the growing text; 12000: beside it
        Coord BelowTop;
        bool Shifts;
    } cases[] = {
        {ShiftMode::Always, 0, 700, true},
        {ShiftMode::Always, 12000, 700, false},
        {ShiftMode::Never, 0, 700, false},
        {ShiftMode::WhenOverlapped, 0, 700, true},
        {ShiftMode::WhenOverlapped, 0, 3000, false},  // the grown text ends above it
        {ShiftMode::Always, 0, 3000, true},
    };
    for (const auto& c : cases) {
        Template t;
        ReportObject top = TextAt("Top", 0, 0, 6000, 500, "Nombre de la compañía que es tan largo que ocupa dos líneas");
        top.Stretch = StretchMode::Grow;
        ReportObject below = TextAt("Below", c.BelowLeft, c.BelowTop, 4000, 400, "Debajo");
        below.Shift = c.Mode;
        // The band is 3500 high so that the object at 3000, which is 400 high, fits inside it
        // before anything grows.
        Band header = MakeBand(BandKind::ReportTitle, "Title", 3500, {top, below});
        header.Stretch = true;
        t.Pages.push_back(LetterPage("P", {header}));
        rpt_.SetDesign(t);
        ASSERT_TRUE(rpt_.PrepareReport());
        const auto& page = rpt_.Prepared().Pages.at(0);
        const Command* grown = FindText(page, "Nombre");
        const Command* moved = FindText(page, "Debajo");
        ASSERT_TRUE(grown && moved);
        // Both checks guard the cases themselves. If the text had not grown, a shifted and an
        // unshifted object would stand in the same place; if it reached down to 3000, the object
        // placed there would be overlapped after all.
        ASSERT_GT(grown->H, 500);
        ASSERT_LT(grown->Y + grown->H, page.Paper.TopMargin + 3000);
        // The shift is the whole growth, not just enough to clear the text. If the text grew from
        // 500 to 900, an object designed at 700 would move by 400 to 1100, keeping its distance of
        // 200.
        Coord expected = page.Paper.TopMargin + c.BelowTop + (c.Shifts ? grown->H - 500 : 0);
        EXPECT_EQ(moved->Y, expected) << "case top " << c.BelowTop << " left " << c.BelowLeft << " mode "
                                      << static_cast<int>(c.Mode);
    }
}

TEST_F(LayoutTest, GroupsPrintHeaderRowsAndFooterInOrder) {
    // Seven rows over three regions fall into groups of 3, 2 and 2, as the expected flow shows.
    LoadSales(7, 3);
    ASSERT_TRUE(rpt_.PrepareReport());
    ASSERT_EQ(rpt_.Prepared().Pages.size(), 1u);
    std::vector<std::string> flow;
    // Only the texts that mark the flow are kept, in the order of the page's commands. Calling
    // rfind with position 0 tests the beginning of the text, and "Código" does not pass as a code
    // because its second character is not a 1.
    for (const auto& t : Texts(rpt_.Prepared().Pages[0])) {
        if (t.rfind("Región:", 0) == 0 || t.rfind("C1", 0) == 0) flow.push_back(t);
        else if (t.find("Subtotal") != std::string::npos) flow.push_back("Subtotal");
        else if (t.find("Total general") != std::string::npos) flow.push_back("Total general");
    }
    std::vector<std::string> expected = {
        "Región: Región 1", "C10000", "C10001", "C10002", "Subtotal",
        "Región: Región 2", "C10003", "C10004", "Subtotal",
        "Región: Región 3", "C10005", "C10006", "Subtotal", "Total general"};
    EXPECT_EQ(flow, expected);
    // Each subtotal is the sum of its group's rows; the grand total of all.
    const auto& page = rpt_.Prepared().Pages[0];
    double groupSum = 0, all = 0;
    // The first group consists of rows 0 to 2, so its sum can be taken straight from the source
    // rows.
    for (int i = 0; i < 3; ++i) groupSum += rows_[i].Amount;
    for (const auto& r : rows_) all += r.Amount;
    // A subtotal is just a number, so it is recognised by its place and look: 14000 from the left
    // margin, 500 high and in bold.
    std::vector<std::string> subtotals;
    for (const auto& c : page.Commands)
        if (c.Kind == CommandKind::Text && c.X == page.Paper.LeftMargin + 14000 && c.H == 500 &&
            rpt_.Prepared().Styles[c.Style].Font.Bold)
            subtotals.push_back(c.Text);
    // One subtotal per region; with any other number, the index used next could point at the wrong
    // text.
    ASSERT_EQ(subtotals.size(), 3u);
    EXPECT_EQ(subtotals[0], rtl::FormatFloat("#,###.", groupSum, fs_));
    EXPECT_NE(FindText(page, rtl::FormatFloat("#,###.", all, fs_)), nullptr);
    // The outline lists the groups with their pages.
    ASSERT_EQ(rpt_.Prepared().Outline.size(), 3u);
    EXPECT_EQ(rpt_.Prepared().Outline[1].Text, "Región 2");
    // Outline pages count from 0, unlike the page numbers printed on the paper, which start at 1.
    EXPECT_EQ(rpt_.Prepared().Outline[1].Page, 0);
}

TEST_F(LayoutTest, HeadingsReprintAfterAPageBreakAndNoRowIsLost) {
    LoadSales(150, 4);
    ASSERT_TRUE(rpt_.PrepareReport());
    const auto& pages = rpt_.Prepared().Pages;
    // Three pages are the least this test can use, because it compares the headings of the second
    // and the third.
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const Command* title = FindText(pages[i], "Ventas por región");
        const Command* heading = FindText(pages[i], "Código");
        const Command* pageNo = FindText(pages[i], "Página: ");
        ASSERT_TRUE(title && heading && pageNo) << "page " << i + 1;
        // The printed number has to follow the position of the page, so the first page says 1 and
        // not 0.
        EXPECT_EQ(pageNo->Text, "Página: " + std::to_string(i + 1));
        EXPECT_GT(heading->Y, title->Y);
        // Nothing prints over the page footer.
        const Command* footer = FindText(pages[i], "Usuario: ana");
        ASSERT_NE(footer, nullptr);
        // Only texts that begin above the footer line are measured. Those at its height or lower
        // are left out, as they may belong to the footer band itself.
        for (const auto& c : pages[i].Commands) {
            if (&c != footer && c.Kind == CommandKind::Text && c.Y < footer->Y) {
                EXPECT_LE(c.Y + c.H, footer->Y);
            }
        }
    }
    // The headings follow the page header straight away on every page.
    EXPECT_EQ(FindText(pages[1], "Código")->Y, FindText(pages[2], "Código")->Y);
    std::vector<std::string> codes;
    // Row codes are picked out by shape: six bytes, a C and then a digit. The cast to unsigned
    // char is needed because the texts hold UTF-8 bytes, which can be negative as plain char and
    // must not reach isdigit that way.
    for (const auto& t : AllTexts(rpt_.Prepared()))
        if (t.size() == 6 && t[0] == 'C' && std::isdigit(static_cast<unsigned char>(t[1]))) codes.push_back(t);
    // The sizes must agree before the loop indexes both lists. Comparing in order then catches a
    // row that is lost, doubled or moved at a page break.
    ASSERT_EQ(codes.size(), rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) EXPECT_EQ(codes[i], rows_[i].Code);
}

TEST_F(LayoutTest, SummaryAloneOnItsPageHasThePageHeaderButNoHeadings) {
    LoadSales(10, 2);
    // At this height the summary no longer fits under the ten rows, so it has to start a second
    // page.
    rpt_.Design().FindBand("ReportSummary1")->Height = 20000;
    ASSERT_TRUE(rpt_.PrepareReport());
    const auto& pages = rpt_.Prepared().Pages;
    ASSERT_EQ(pages.size(), 2u);
    // The page header comes with any new page, while the column headings belong to the data and
    // must stay away when no rows follow. The "10" is the record count.
    EXPECT_NE(FindText(pages[1], "Ventas por región"), nullptr);
    EXPECT_NE(FindText(pages[1], "Número de registros"), nullptr);
    EXPECT_NE(FindText(pages[1], "10"), nullptr);
    EXPECT_EQ(FindText(pages[1], "Código"), nullptr);
    EXPECT_EQ(FindText(pages[0], "Número de registros"), nullptr);
}

TEST_F(LayoutTest, HandlersRunInPrintingOrder) {
    // Five rows over two regions make groups of 3 and 2. The log must therefore show the page,
    // three rows and a group footer, two rows and a group footer, and last the closing footer
    // once.
    LoadSales(5, 2);
    ASSERT_TRUE(rpt_.PrepareReport());
    std::vector<std::string> expected = {"Page1OnBeforePrint",        "MasterData1OnBeforePrint",
                                         "MasterData1OnBeforePrint",  "MasterData1OnBeforePrint",
                                         "GroupFooter1OnBeforePrint", "MasterData1OnBeforePrint",
                                         "MasterData1OnBeforePrint",  "GroupFooter1OnBeforePrint",
                                         "Footer1OnBeforePrint"};
    EXPECT_EQ(handlers_.Log, expected);
}

TEST_F(LayoutTest, VariablesSystemValuesAndGetValue) {
    LoadSales(3, 1);
    // This callback takes the place of the one in use after loading. It does not answer for the
    // user name, which is why "Usuario: " is expected to end in nothing below.
    rpt_.OnGetValue = [](const std::string& name, rtl::Variant& v) {
        if (name == "gCount") v = rtl::Variant(int32_t(3));
        if (name == "gPeriod") v = rtl::Variant("Del  01/01/2020   al   31/01/2020");
    };
    ASSERT_TRUE(rpt_.PrepareReport());
    const auto& page = rpt_.Prepared().Pages.at(0);
    auto text = [&](const std::string& prefix) {
        const Command* c = FindText(page, prefix);
        return c ? c->Text : std::string("<none>");
    };
    EXPECT_EQ(text("Fecha: "), "Fecha: 31/01/2020");
    EXPECT_EQ(text("Hora: "), "Hora: 14:05:09");
    EXPECT_EQ(text("Página: "), "Página: 1");
    EXPECT_EQ(text("Del  "), "Del  01/01/2020   al   31/01/2020");
    EXPECT_EQ(text("Usuario:"), "Usuario: ");  // a variable nobody supplies prints nothing
    EXPECT_EQ(text(" 3"), " 3");                // "%2.0f": at least two characters
    EXPECT_NE(FindText(page, "Compañía de Prueba S.A."), nullptr);
    // A picture from the blob field, stored once.
    ASSERT_EQ(rpt_.Prepared().Images.size(), 1u);
    // The stored image must be the same bytes as the source picture, so it is not encoded again on
    // the way.
    EXPECT_EQ(rpt_.Prepared().Images[0], salessample::LogoPng());
}

TEST_F(LayoutTest, FaultsStopThePreparationAndKeepTheLastPages) {
    LoadSales(4, 1);
    ASSERT_TRUE(rpt_.PrepareReport());
    // A copy is needed here, since a reference would follow whatever the later preparations do to
    // the report.
    const PreparedReport good = rpt_.Prepared();
    // Each case breaks one thing in a freshly loaded report and names a word the error message
    // must contain, so that the message points to the faulty part.
    struct Case {
        std::function<void()> Break;
        const char* Expect;
    } cases[] = {
        {[this] { rpt_.SetHandler("Footer1OnBeforePrint", nullptr); }, "Footer1OnBeforePrint"},
        {[this] { rpt_.SetDataSet("Company", nullptr); }, "Company"},
        {[this] { rpt_.Design().FindObject("MmoUser")->Text = "[gNoSuchName]"; }, "gNoSuchName"},
        {[this] { rpt_.Design().FindObject("MmoUser")->Text = "[Sales.\"NOPE\"]"; }, "NOPE"},
        {[this] {
             // The two bands name each other as child, so following the chain would not come to an
             // end. Preparation has to notice this and stop with an error.
             rpt_.Design().FindBand("Footer1")->ChildBand = "GroupFooter1";
             rpt_.Design().FindBand("GroupFooter1")->ChildBand = "Footer1";
         },
         "loop"},
    };
    for (const auto& c : cases) {
        // Loading again undoes the damage of the previous case, so the faults do not add up.
        LoadSales(4, 1);
        c.Break();
        try {
            rpt_.PrepareReport();
            ADD_FAILURE() << "no error for " << c.Expect;
        } catch (const EReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << e.what();
        }
        // A failed run must leave the pages of the last good one complete, not half replaced.
        EXPECT_EQ(rpt_.Prepared(), good);
    }
}

TEST_F(LayoutTest, EveryPreparationStartsFromTheDesign) {
    LoadSales(6, 2);
    ASSERT_TRUE(rpt_.PrepareReport());
    const PreparedReport first = rpt_.Prepared();
    // A handler fills this text while printing. If that reached the design, a second preparation
    // would start from the texts of the first.
    EXPECT_EQ(rpt_.Design().FindObject("MmoValue")->Text, "");  // handlers changed only the working copy
    ASSERT_TRUE(rpt_.PrepareReport());
    EXPECT_EQ(rpt_.Prepared(), first);
    // Appending keeps the earlier pages and numbers on.
    ASSERT_TRUE(rpt_.PrepareReport(false));
    ASSERT_EQ(rpt_.Prepared().Pages.size(), 2 * first.Pages.size());
    // The sample fits on one page, so the appended copy becomes page 2 and has to say so.
    EXPECT_NE(FindText(rpt_.Prepared().Pages.back(), "Página: 2"), nullptr);
}

// The nesting of a main page over one dataset whose subdetail bands print
// two other pages inline: the bands on the first dataset share its cursor, so
// the headings print once and each section once.
class SharedCursorTest : public LayoutTest {
protected:
    // Builds a page that serves as a subreport. The master and header bands are empty but 400 and
    // 200 high, so they show up only as blank space above the first group. The tag keeps the names
    // and closing texts of the two sections apart.
    static ReportPage Section(const std::string& page, const std::string& ds, const std::string& tag) {
        Band master = MakeBand(BandKind::MasterData, "Master" + tag, 400, {}, ds);
        Band header = MakeBand(BandKind::Header, "Header" + tag, 200);
        Band group = MakeBand(BandKind::GroupHeader, "Group" + tag, 600,
                              {TextAt("G" + tag, 0, 0, 19000, 500, "grupo [" + ds + ".\"G\"]")});
        group.Condition = ds + ".\"G\"";
        // The detail band names the same dataset as the master band, so both move one cursor.
        Band detail =
            MakeBand(BandKind::DetailData, "Detail" + tag, 500, {TextAt("N" + tag, 0, 0, 5000, 500, "[" + ds + ".\"N\"]")}, ds);
        Band gfoot = MakeBand(BandKind::GroupFooter, "GFoot" + tag, 500, {TextAt("GF" + tag, 0, 0, 5000, 500, "fin grupo " + tag)});
        Band foot = MakeBand(BandKind::Footer, "Foot" + tag, 500, {TextAt("F" + tag, 0, 0, 5000, 500, "fin sección " + tag)});
        return LetterPage(page, {master, header, group, detail, gfoot, foot});
    }

    void Build() {
        Template t;
        auto sub = [](const std::string& name, const std::string& page) {
            // The subreport's Left of 200 becomes the horizontal offset of all that its page
            // prints; the position checks below count on it.
            ReportObject o;
            o.Kind = ObjectKind::Subreport;
            o.Name = name;
            o.Left = 200;
            o.Top = 0;
            o.Width = 2500;
            o.Height = 500;
            o.SubPage = page;
            return o;
        };
        // The order of bands and pages matters, because tests reach them by index: Bands[2] of the
        // first page is the ENCABEZADOS header, and Bands[2] of PageA is its group header. The
        // first three data bands share dataset A, and only the last uses B.
        t.Pages.push_back(LetterPage(
            "Page1", {MakeBand(BandKind::PageHeader, "PH", 1000, {TextAt("T", 0, 0, 10000, 500, "Cabecera")}),
                      MakeBand(BandKind::MasterData, "MasterData1", 0, {}, "A"),
                      MakeBand(BandKind::Header, "Header3", 800, {TextAt("H", 0, 0, 5000, 700, "ENCABEZADOS")}),
                      MakeBand(BandKind::DetailData, "DetailData1", 0, {}, "A"),
                      MakeBand(BandKind::SubdetailData, "SubdetailData1", 600, {sub("Subreport1", "PageA")}, "A"),
                      MakeBand(BandKind::SubdetailData, "SubdetailData2", 600, {sub("Subreport2", "PageB")}, "B"),
                      MakeBand(BandKind::ReportSummary, "Summary", 700, {TextAt("S", 0, 0, 5000, 500, "RESUMEN")})}));
        t.Pages.push_back(Section("PageA", "A", "A"));
        t.Pages.push_back(Section("PageB", "B", "B"));
        rpt_.SetDesign(t);
        rpt_.SetDataSet("A", &a_);
        rpt_.SetDataSet("B", &b_);
    }

    // Clearing before filling lets one dataset be used again from case to case without rows left
    // from the one before.
    static void Rows(MemoryDataSet& ds, std::vector<std::pair<std::string, std::string>> rows) {
        ds.SetFields({"G", "N"});
        ds.Clear();
        for (auto& [g, n] : rows) ds.AppendRow({rtl::Variant(g), rtl::Variant(n)});
    }

    MemoryDataSet a_, b_;
};

TEST_F(SharedCursorTest, HeadingsOnceThenEachSectionOnce) {
    // In the first case, A's three rows print once in section A although three bands of the main
    // page name A. In the second, B is empty and its section leaves no text at all, not even its
    // closing line.
    struct Case {
        std::vector<std::pair<std::string, std::string>> A, B;
        std::vector<std::string> Expect;
    } cases[] = {
        {{{"g1", "a1"}, {"g1", "a2"}, {"g2", "a3"}},
         {{"h1", "b1"}, {"h1", "b2"}},
         {"Cabecera", "ENCABEZADOS", "grupo g1", "a1", "a2", "fin grupo A", "grupo g2", "a3", "fin grupo A",
          "fin sección A", "grupo h1", "b1", "b2", "fin grupo B", "fin sección B", "RESUMEN"}},
        {{{"g1", "a1"}}, {}, {"Cabecera", "ENCABEZADOS", "grupo g1", "a1", "fin grupo A", "fin sección A", "RESUMEN"}},
        // Without rows in the first dataset nothing hangs below its bands.
        {{}, {{"h1", "b1"}}, {"Cabecera", "RESUMEN"}},
    };
    for (const auto& c : cases) {
        Rows(a_, c.A);
        Rows(b_, c.B);
        Build();
        ASSERT_TRUE(rpt_.PrepareReport());
        EXPECT_EQ(AllTexts(rpt_.Prepared()), c.Expect);
    }
    // Sections print at the subreport's offset, below the blank space of their first bands.
    Rows(a_, {{"g1", "a1"}});
    Rows(b_, {});
    Build();
    rpt_.PrepareReport();
    const auto& page = rpt_.Prepared().Pages[0];
    const Command* heading = FindText(page, "ENCABEZADOS");
    const Command* group = FindText(page, "grupo g1");
    ASSERT_TRUE(heading && group);
    EXPECT_EQ(group->X, page.Paper.LeftMargin + 200);
    // The ENCABEZADOS band is 800 high, and the section's empty master and header bands add 400
    // and 200. The group thus begins 1400 below the heading.
    EXPECT_EQ(group->Y, heading->Y + 800 + 400 + 200);
}

TEST_F(SharedCursorTest, ASectionOverAPageEndContinuesBelowHeaderAndHeadings) {
    std::vector<std::pair<std::string, std::string>> rows;
    // Dividing by 40 puts the 120 rows into three groups, g0 to g2, which is more than one page
    // can hold.
    for (int i = 0; i < 120; ++i) rows.push_back({"g" + std::to_string(i / 40), "a" + std::to_string(i)});
    Rows(a_, rows);
    Rows(b_, {{"h1", "b1"}});
    Build();
    rpt_.Design().Pages[0].Bands[2].ReprintOnNewPage = true;
    ASSERT_TRUE(rpt_.PrepareReport());
    const auto& pages = rpt_.Prepared().Pages;
    ASSERT_GE(pages.size(), 2u);
    for (size_t i = 1; i < pages.size(); ++i) {
        auto texts = Texts(pages[i]);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], "Cabecera");
        // When the summary directly follows the page header, the page holds no rows and so rightly
        // has no headings.
        if (std::find(texts.begin(), texts.end(), "RESUMEN") == texts.begin() + 1) continue;  // summary page
        EXPECT_EQ(texts[1], "ENCABEZADOS") << "page " << i + 1;
    }
    auto all = AllTexts(rpt_.Prepared());
    // One heading per page is expected. The exception is a last page with just two texts, the page
    // header and the summary, which lowers the count by one.
    EXPECT_EQ(CountPrefix(all, "ENCABEZADOS"), static_cast<int>(pages.size()) -
                                                   (Texts(pages.back()).size() == 2 ? 1 : 0));
    // Closing texts must appear once for the whole section, not once for each page it covers. The
    // single row of B has to print after the long section and only once.
    EXPECT_EQ(CountPrefix(all, "fin sección A"), 1);
    EXPECT_EQ(CountPrefix(all, "b1"), 1);
}

// A page that begins inside a subreport keeps the first page's geometry:
// the page header and the main page's headings where they are on page 1,
// a reprinted group header of the section at the subreport's offset.
TEST_F(SharedCursorTest, ContinuationPagesKeepTheFirstPagesPositions) {
    std::vector<std::pair<std::string, std::string>> rows;
    // Here the groups have 80 and 40 rows, so that pages end inside a group and its header has to
    // be printed again.
    for (int i = 0; i < 120; ++i) rows.push_back({"g" + std::to_string(i / 80), "a" + std::to_string(i)});
    Rows(a_, rows);
    Rows(b_, {});
    Build();
    rpt_.Design().Pages[0].Bands[2].ReprintOnNewPage = true;
    // Pages[1] is PageA and its third band is the group header. This reprint comes from inside the
    // subreport, the one above from the main page.
    rpt_.Design().Pages[1].Bands[2].ReprintOnNewPage = true;
    ASSERT_TRUE(rpt_.PrepareReport());
    const auto& pages = rpt_.Prepared().Pages;
    // The loop below leaves out the first and the last page, so at least three are needed for it
    // to check anything. The last one may hold only the summary.
    ASSERT_GE(pages.size(), 3u);
    const Coord margin = pages[0].Paper.LeftMargin;
    struct Case {
        const char* text;
        Coord x;
    } cases[] = {{"Cabecera", margin}, {"ENCABEZADOS", margin}, {"grupo g", margin + 200}};
    for (const auto& c : cases) {
        const Command* first = FindText(pages[0], c.text);
        ASSERT_NE(first, nullptr) << c.text;
        EXPECT_EQ(first->X, c.x) << c.text;
        for (size_t i = 1; i + 1 < pages.size(); ++i) {
            const Command* here = FindText(pages[i], c.text);
            ASSERT_NE(here, nullptr) << c.text << " page " << i + 1;
            EXPECT_EQ(here->X, first->X) << c.text << " page " << i + 1;
            EXPECT_EQ(here->W, first->W) << c.text << " page " << i + 1;
            // The group header is excused from the vertical check: on the first page it stands
            // below the blank bands that open its section, so its height there is no measure for
            // later pages.
            if (std::string(c.text) != "grupo g") {
                EXPECT_EQ(here->Y, first->Y) << c.text << " page " << i + 1;
            }
        }
    }
    // The rows continue at the subreport's offset.
    for (const auto& p : pages)
        for (const auto& cmd : p.Commands)
            if (cmd.Kind == CommandKind::Text && cmd.Text.size() > 1 && cmd.Text[0] == 'a' && isdigit(cmd.Text[1])) {
                // Texts made of an "a" and a digit are the detail rows, whose own Left is 0, so
                // the 200 comes from the subreport alone.
                EXPECT_EQ(cmd.X, margin + 200) << cmd.Text;
            }
}
