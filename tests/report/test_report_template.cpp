// The transfer report's template, handlers and variables over a data module
// made in the test: the printed rows, group and section subtotals and the
// net amount read back from the prepared pages, the amount format, the
// company header, page breaks, the PDF and spreadsheet files; then the
// whole road from the parameters form's request to the open preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "ReportFixture.h"
#include "framework/UPARAREPVars.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "report/DZafrel.h"
#include "report/RptZafrel.h"
#include "report/UZafrel.h"
#include "tests/support/ui/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace zafrel;

namespace {

// ---- reading the prepared pages ---------------------------------------------------------------

// One printed line: the texts that start at one height of a page, by column
// (identification, name, services, transfer, total). Columns are told from
// the left edge of each text, measured from the page's left margin.
struct Linea {
    // Page index, counted from zero; the printed "Página: " number is one higher.
    int pagina = 0;
    reportengine::Coord y = 0;
    std::array<std::string, 5> c;
    // Two lines are equal when their five cells match. Page and height are left out, so a line
    // that moved still compares equal.
    bool operator==(const Linea& o) const { return c == o.c; }
};
using Celdas = std::array<std::string, 5>;

// Takes the page's 1000 left margin off and returns the first column whose right limit lies beyond
// the text's left edge. A text at x = 11250 becomes 10250, which is not below 10250, so it falls
// in column 2; at 11249 it would still be column 1. A text set far enough from its column's start
// would be filed under its neighbour.
int Columna(reportengine::Coord x) {
    x -= 1000;
    if (x < 2950) return 0;
    if (x < 10250) return 1;
    if (x < 13450) return 2;
    if (x < 16450) return 3;
    return 4;
}

// Rebuilds the printed lines from the drawing commands. Texts are grouped by their exact Y within
// a page, so two texts whose tops differ by even one unit become two lines.
std::vector<Linea> Lineas(const reportengine::PreparedReport& p) {
    std::vector<Linea> out;
    for (size_t i = 0; i < p.Pages.size(); ++i) {
        std::map<reportengine::Coord, Linea> porAltura;
        for (const auto& cmd : p.Pages[i].Commands) {
            // An empty text is skipped before the map is touched, so a row of empty cells adds no
            // line of its own.
            if (cmd.Kind != reportengine::CommandKind::Text || cmd.Text.empty()) continue;
            Linea& l = porAltura[cmd.Y];
            l.pagina = static_cast<int>(i);
            l.y = cmd.Y;
            std::string& celda = l.c[Columna(cmd.X)];
            // Texts that share a column and a height are joined with one space, in the order of
            // the commands: "A" then "B" gives "A B". The tests compare whole cells, so such a
            // pair must be expected as one string.
            celda += (celda.empty() ? "" : " ") + cmd.Text;
        }
        // The map is ordered by Y, which gives the lines of a page from top to bottom whatever
        // order the engine drew them in.
        for (auto& [y, l] : porAltura) out.push_back(l);
    }
    return out;
}

// The name and total headings are enough to recognise the heading line; no data row in these tests
// carries both words in those columns.
bool EsEncabezado(const Linea& l) { return l.c[1] == "ENTIDAD" && l.c[4] == "TOTAL"; }
// rfind with start position 0 tests that the cell begins with the text, whatever program name
// follows it.
bool EsPie(const Linea& l) { return l.c[0].rfind("Trivona: ", 0) == 0; }

// The lines between the column headings (or the page header when there are
// none) and the page footer, over every page.
std::vector<Celdas> Cuerpo(const reportengine::PreparedReport& p) {
    // The flag survives from one page to the next: headings switch it on and the footer switches
    // it off, so the header of a following page is dropped until its own headings appear. The rows
    // of several pages thus come back as one unbroken list.
    std::vector<Celdas> out;
    bool dentro = false;
    for (const auto& l : Lineas(p)) {
        if (EsEncabezado(l)) {
            dentro = true;
            continue;
        }
        if (EsPie(l)) {
            dentro = false;
            continue;
        }
        // A page that holds just the summary has no headings to switch the flag on, so the net
        // amount line does it. The test comes before the push so that this line itself is kept,
        // and the record count below it too.
        if (l.c[0].find("Neto a Pagar") != std::string::npos) dentro = true;
        if (dentro) out.push_back(l.c);
    }
    return out;
}

// Gives a readable dump for failure messages, one bracketed cell after another and one row per
// line, so stray blanks and empty cells can be seen.
std::string Texto(const std::vector<Celdas>& filas) {
    std::string s;
    for (const auto& f : filas) {
        for (const auto& c : f) s += "[" + c + "]";
        s += "\n";
    }
    return s;
}

// The leader dots belong to the printed text and the cells are compared whole, so the blanks and
// the number of dots here must match the template exactly. A changed label width in the template
// has to be followed here.
const std::string kSubtotales = "    Subtotales    " + std::string(75, '.');
const std::string kSubtotalTipo = "    Subtotal por Tipo    " + std::string(63, '.');
const std::string kNeto = "    Neto a Pagar    " + std::string(63, '.');
// This label starts far enough to the right to be read as the services column; its number is read
// from the total column. Expected rows therefore hold it in cell 2 and the count in cell 4.
const std::string kRegistros = "Número de Registros de Detalle :";

// ---- the data module's rows ---------------------------------------------------------------------

struct Entrada {
    // The group text as built by Pension or Salud. Rows of one group must stand next to each other
    // in the list, because they are stored in that order and a group ends where the text changes.
    std::string grupo;
    double nit;
    std::string nombre;
    // An empty optional leaves the field unset, which is different from storing zero; the tests
    // use both to show that they print alike.
    std::optional<double> serv, tran;
};

// The key by which rows are grouped is also the text printed as the group's heading, so the same
// helper builds the input and the expected line. The three blanks on either side of the name count
// in the comparison.
std::string Pension(const std::string& g) { return "ENTIDAD   " + g + "   PENSIÓN"; }
std::string Salud(const std::string& g) { return "ENTIDAD   " + g + "   SALUD"; }

// Draws a plain picture in memory and returns it as PNG bytes. The string is binary data that may
// hold zero bytes, so it must be passed on by its length and not as a C string.
std::string Png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

// Output goes to the build directory under a common prefix and is left there after the run, so the
// files can be opened by hand.
std::string Archivo(const std::string& nombre) { return std::string(ZAFREL_BUILD_DIR) + "/rpt_zafrel_" + nombre; }

// Runs an outside program and returns what it wrote to standard output. A program that cannot
// start, takes over 60 seconds or ends with a non-zero code gives a text beginning with "<"
// instead of an exception, so the caller's search for expected text fails and its message shows
// the reason.
std::string Herramienta(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<" + programa.toStdString() + " failed: " + p.readAllStandardError().toStdString() + ">";
    return p.readAllStandardOutput().toStdString();
}

// Gives each test a fresh data module with one company, three health query rows, fixed dates and a
// fixed run time. The user and the format settings are globals, so their former values are kept
// and put back; otherwise a test that changes a separator would alter the ones after it. The
// period dates are globals too, and are set anew before each test.
class Plantilla : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        // The former settings must be copied before the defaults overwrite them on the next line.
        formatoPrevio_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
        usuarioPrevio_ = gStUsuario;
        gStUsuario = "ana";
        gDtFecDesd = rtl::EncodeDate(2024, 3, 1);
        gDtFecHast = rtl::EncodeDate(2024, 3, 31);
        dm_ = std::make_unique<TDtmZafrel>(nullptr);
        Empresa("Empresa del Norte S.A.", 900100200, Png(120, 60));
        // The health query's rows count only: no entity look-ups here.
        dm_->QryNmAutolS.OnCalcFields = nullptr;
        // The query is created as an empty in-memory set instead of being run against a database.
        dm_->QryNmAutolS.CreateDataSet();
        FilasSalud(3);
        // The run date and time are printed in the page header. Fixing them makes two preparations
        // of the same rows equal and lets tests name the exact texts.
        Rpt().RptZafrelP().SetRunTime(rtl::EncodeDate(2024, 3, 15) + rtl::EncodeTime(10, 20, 30, 0));
    }
    void TearDown() override {
        // The report is a child of the data module and goes with it, while the test's user and
        // formats are still in place.
        dm_.reset();
        gStUsuario = usuarioPrevio_;
        rtl::FormatSettings() = formatoPrevio_;
    }

    // Looks the report up through the module at each call instead of keeping a pointer; the same
    // object comes back each time.
    TRptZafrel& Rpt() { return RptZafrelDe(*dm_); }

    // Replaces the company record. Closing first and creating the set again drops the earlier
    // record, so a test can call this in its middle and still have a single company.
    void Empresa(const std::string& nombre, double nit, const std::string& logo) {
        auto& q = dm_->QryGnEmpre;
        if (q.Active()) q.Close();
        q.CreateDataSet();
        q.Append();
        q.FieldByName("COD_EMPR").SetAsInteger(1);
        q.FieldByName("INI_EMPR").SetAsString("NORTE");
        q.FieldByName("NOM_EMPR").SetAsString(nombre);
        q.FieldByName("NIT_EMPR").SetAsFloat(nit);
        // With an empty logo the picture field stays unset instead of holding zero bytes, which is
        // the case of a company without a picture.
        if (!logo.empty()) q.FieldByName("BMP_REPO").SetAsString(logo);
        q.Post();
    }

    // Leaves exactly n rows in the health query, with employee codes 100, 101 and so on. The set
    // must be open. These rows feed the record count at the end of the report and not the printed
    // health rows, which come from CdsSalud.
    void FilasSalud(int n) {
        auto& q = dm_->QryNmAutolS;
        q.EmptyDataSet();
        for (int i = 0; i < n; ++i) {
            q.Append();
            q.FieldByName("cod_empr").SetAsInteger(1);
            q.FieldByName("cod_empl").SetAsFloat(100 + i);
            q.Post();
        }
    }

    // Replaces all rows of a work set and stores the new ones in the order given. An empty list
    // leaves the set open with no rows, which stands for a section without data.
    static void Llenar(data::TClientDataSet& ds, const std::vector<Entrada>& filas) {
        ds.EmptyDataSet();
        for (const auto& f : filas) {
            ds.Append();
            ds.FieldByName("OBS_ERVA").SetAsString(f.grupo);
            ds.FieldByName("ENT_PENS").SetAsFloat(f.nit);
            ds.FieldByName("NOM_PENS").SetAsString(f.nombre);
            // Assigning nothing keeps the field null; a stored 0 would hide the difference between
            // a missing and a zero amount.
            if (f.serv) ds.FieldByName("VAL_SERV").SetAsFloat(*f.serv);
            if (f.tran) ds.FieldByName("VAL_TRANS").SetAsFloat(*f.tran);
            ds.Post();
        }
    }

    // Two pension groups and one health group with amounts that show the
    // rounding, the grouping, zero, negative, small and empty amounts.
    void LlenarEjemplo() {
        // The first group's total is 1,234.4 + 5,000.6 + 2,500.5 = 8,735.5, printed as 8,736,
        // although the printed 1,234 and 7,501 add up to 8,735. The fractions are chosen so that
        // summing rounded amounts would be noticed.
        Llenar(dm_->CdsPensiones, {{Pension("FONDOS PRIVADOS"), 800001, "Fondo Uno", 1234.4, 5000.6},
                                   {Pension("FONDOS PRIVADOS"), 800002, "Fondo Dos", 0, 2500.5},
                                   {Pension("REGIMEN MEDIO"), 800003, "Fondo Tres", 1000000, std::nullopt}});
        // Of the health services, -300 is left out of the sums and 0.4 is kept, so the section's
        // total is 900 + 0.4 = 900.4, printed 900. The row totals 600 and 0.4 are not what is
        // added up.
        Llenar(dm_->CdsSalud, {{Salud("SALUD GENERAL"), 860001, "Salud Uno", -300, 900},
                               {Salud("SALUD GENERAL"), 860002, "Salud Dos", 0.4, 0}});
    }

    const reportengine::PreparedReport& Preparado() {
        // EXPECT is used because an ASSERT cannot leave a function that returns a value. The
        // result refers to the report's own pages, so a test that compares two preparations has to
        // copy the first before it asks for the second.
        EXPECT_TRUE(Rpt().Preparar());
        return Rpt().RptZafrelP().Prepared();
    }

    std::unique_ptr<TDtmZafrel> dm_;
    rtl::TFormatSettings formatoPrevio_;
    std::string usuarioPrevio_;
};

}  // namespace

// ---- the template ---------------------------------------------------------------------------------

TEST_F(Plantilla, TemplateListsItsDatasetsVariablesButtonsAndPages) {
    // The design is the template as loaded, before any preparation, so nothing here depends on the
    // rows.
    const auto& t = Rpt().RptZafrelP().Design();
    EXPECT_EQ(t.ReportVersion, "5.6.1");
    EXPECT_EQ(t.ScriptLanguage, "PascalScript");
    EXPECT_EQ(t.OnGetValue, "RptZafrelPGetValue");
    EXPECT_EQ(t.PreviewButtons, uint32_t(reportengine::pbAll));
    EXPECT_DOUBLE_EQ(t.PreviewZoom, 1.0);
    EXPECT_FALSE(t.DotMatrix);
    EXPECT_FALSE(t.PrintOnSheet);
    // The names go into a vector, so the comparison also fixes their order in the template.
    std::vector<std::string> usuarios;
    for (const auto& d : t.DataSets) usuarios.push_back(d.UserName);
    EXPECT_EQ(usuarios, (std::vector<std::string>{"CdsPensiones", "CdsSalud", "QryGnEmpre", "QryNmAutol"}));
    // Each user name reads the data module's own dataset.
    for (const auto& u : usuarios) EXPECT_NE(Rpt().RptZafrelP().DataSet(u), nullptr) << u;

    struct Var {
        const char* nombre;
        bool conValor;
    };
    // The leading blank in " Globales" and " Reporte" is part of the name and is compared with it.
    // The flag says whether the template stores a value for the variable at all.
    const Var esperadas[] = {{" Globales", false}, {"gStCodUsua", false}, {"gStDateFormat", false},
                             {"gStNomProg", false}, {" Reporte", false},  {"gSmCodEmpr", false},
                             {"gTRegistros", true}, {"gFechaRango", true}};
    // The size must be settled first, since the loop indexes the expected array with the
    // template's count.
    ASSERT_EQ(t.Variables.size(), std::size(esperadas));
    for (size_t i = 0; i < t.Variables.size(); ++i) {
        EXPECT_EQ(t.Variables[i].Name, esperadas[i].nombre);
        // Having a value and having a text are separate things: gTRegistros and gFechaRango are
        // marked as having one, yet the stored text is empty like the others. What prints for them
        // is supplied at run time.
        EXPECT_EQ(t.Variables[i].HasValue, esperadas[i].conValor) << esperadas[i].nombre;
        EXPECT_EQ(t.Variables[i].Value, "") << esperadas[i].nombre;
    }

    std::vector<std::string> paginas;
    for (const auto& p : t.Pages) {
        paginas.push_back(p.Name);
        EXPECT_EQ(p.Paper.PaperSize, 1) << p.Name;
        // Lengths are in hundredths of a millimetre: 21590 by 27940 is Letter paper, 215.9 by
        // 279.4 mm. The printable width is 21590 less the two margins of 1000, which is 19590.
        EXPECT_EQ(p.Paper.Width(), 21590) << p.Name;
        EXPECT_EQ(p.Paper.Height(), 27940) << p.Name;
        EXPECT_EQ(p.Paper.PrintableWidth(), 19590) << p.Name;
        for (auto m : {p.Paper.LeftMargin, p.Paper.TopMargin, p.Paper.RightMargin, p.Paper.BottomMargin})
            EXPECT_EQ(m, 1000) << p.Name;
    }
    // Page4, the pension section, stands before Page2, the health section; the order in the
    // template does not follow the numbers in the names.
    EXPECT_EQ(paginas, (std::vector<std::string>{"Page1", "Page4", "Page2"}));
    EXPECT_TRUE(t.IsSubreportPage("Page4"));
    EXPECT_TRUE(t.IsSubreportPage("Page2"));
    EXPECT_FALSE(t.IsSubreportPage("Page1"));
}

TEST_F(Plantilla, SectionBandsHaveTheirHeights) {
    struct Caso {
        const char* banda;
        // Height in hundredths of a millimetre, so 600 is a row of 6 mm. Two of the wrapping tests
        // further down use that 600 as the height of a band that has not grown.
        reportengine::Coord alto;
    } casos[] = {{"PageHeader1", 2500}, {"MasterData1", 0},    {"Header3", 800},      {"DetailData1", 0},
                 {"SubdetailData1", 600}, {"SubdetailData2", 600}, {"ReportSummary1", 1400}, {"PageFooter1", 400},
                 {"MasterData2", 400},  {"Header1", 200},      {"GroupHeader1", 700}, {"DetailData2", 600},
                 {"GroupFooter1", 700}, {"Footer1", 800},      {"MasterData3", 400},  {"Header2", 200},
                 {"GroupHeader2", 600}, {"DetailData3", 600},  {"GroupFooter2", 700}, {"Footer2", 800}};
    auto& t = Rpt().RptZafrelP().Design();
    for (const auto& c : casos) {
        const reportengine::Band* b = t.FindBand(c.banda);
        // A missing band must end the test here, because the next line reads through the pointer.
        ASSERT_NE(b, nullptr) << c.banda;
        EXPECT_EQ(b->Height, c.alto) << c.banda;
    }
}

TEST_F(Plantilla, EveryHandlerTheTemplateNamesIsRegistered) {
    const auto& t = Rpt().RptZafrelP().Design();
    // Handler names can sit on a page, on a band or on an object, so all three levels are
    // searched. The set folds a handler named in several places into one entry.
    std::set<std::string> nombrados;
    for (const auto& p : t.Pages) {
        if (!p.OnBeforePrint.empty()) nombrados.insert(p.OnBeforePrint);
        for (const auto& b : p.Bands) {
            if (!b.OnBeforePrint.empty()) nombrados.insert(b.OnBeforePrint);
            for (const auto& o : b.Objects)
                if (!o.OnBeforePrint.empty()) nombrados.insert(o.OnBeforePrint);
        }
    }
    const std::set<std::string> esperados = {
        "Page1OnBeforePrint",        "Page4OnBeforePrint",        "Page2OnBeforePrint",
        "DetailData2OnBeforePrint",  "DetailData3OnBeforePrint",  "GroupFooter1OnBeforePrint",
        "GroupFooter2OnBeforePrint", "Footer1OnBeforePrint",      "Footer2OnBeforePrint",
        "ReportSummary1OnBeforePrint"};
    // Comparing whole sets catches both a handler the template no longer names and a new one
    // nobody listed here.
    EXPECT_EQ(nombrados, esperados);
    // The template ties handlers by name, so a misspelt name is not a compile error; this check is
    // what finds it.
    for (const auto& n : nombrados) EXPECT_TRUE(Rpt().RptZafrelP().HasHandler(n)) << n;
    // The amount cells that the handlers write exist, each once.
    for (const char* celda : {"CdsPensionesVAL_SERV", "CdsPensionesVAL_TRANS", "MmoTotal", "MmoVlTServi", "MmoTTrans",
                              "MmoTtalLinea", "MmoTgServ", "MmoTgTran", "MmoTgLinea", "MmoVlServPer", "MmoVlTrans",
                              "MmoVlTotal", "MmoSVlServ", "MmmoSvlTran", "MmoSvlTota", "MmoTSvlServ", "MmmoTSvlTran",
                              "MmoTSvlTota", "MmoTotalServ", "MmoTotalTran", "MmoTotalT"}) {
        // Counts the objects with that name over every band of every page; each comparison adds 0
        // or 1. The cells are reached by name, so odd spellings such as "MmmoSvlTran" must stay as
        // the template has them, and a second object of the same name would be ambiguous.
        int veces = 0;
        for (const auto& p : t.Pages)
            for (const auto& b : p.Bands)
                for (const auto& o : b.Objects) veces += o.Name == celda;
        EXPECT_EQ(veces, 1) << celda;
    }
}

TEST_F(Plantilla, TheDataModuleKeepsOneReportAmongItsComponents) {
    // The report is owned by the data module, so its lifetime follows the module and callers must
    // not delete it.
    TRptZafrel& a = RptZafrelDe(*dm_);
    EXPECT_EQ(&a, &RptZafrelDe(*dm_));
    EXPECT_EQ(a.parent(), dm_.get());
    EXPECT_EQ(a.objectName().toStdString(), "RptZafrelP");
    // Asking the wrapper component for an engine report must give the very object it holds, not a
    // copy, so the addresses are compared.
    EXPECT_EQ(vcl::ComponentAs<reportengine::Report>(&a), &a.RptZafrelP());
}

// ---- rows, subtotals and the net amount ---------------------------------------------------------

TEST_F(Plantilla, SectionsPrintRowsGroupSubtotalsSectionSubtotalsAndTheNetAmount) {
    LlenarEjemplo();
    // The two fund rows give services of 1,234.4 and transfers of 7,501.1. With the third fund the
    // pension section reaches 1,001,234.4 and 7,501.1, together 1,008,735.5, printed 1,008,736.
    // Adding the health sums of 0.4 and 900 gives the net total 1,009,635.9, printed 1,009,636.
    const std::vector<Celdas> esperado = {
        {Pension("FONDOS PRIVADOS"), "", "", "", ""},
        {"800001", "Fondo Uno", "1,234", "5,001", "6,235"},
        // Zero services print nothing; 2,500.5 rounds away from zero.
        {"800002", "Fondo Dos", "", "2,501", "2,501"},
        {kSubtotales, "", "1,234", "7,501", "8,736"},
        {Pension("REGIMEN MEDIO"), "", "", "", ""},
        // An empty transfer counts as nothing.
        {"800003", "Fondo Tres", "1,000,000", "", "1,000,000"},
        {kSubtotales, "", "1,000,000", "", "1,000,000"},
        {kSubtotalTipo, "", "1,001,234", "7,501", "1,008,736"},
        {Salud("SALUD GENERAL"), "", "", "", ""},
        // Negative services stay out of the cell and the sums but lower the row's total.
        {"860001", "Salud Uno", "", "900", "600"},
        // 0.4 prints empty, yet reaches the sums.
        {"860002", "Salud Dos", "", "", ""},
        {kSubtotales, "", "", "900", "900"},
        {kSubtotalTipo, "", "", "900", "900"},
        // The sums run on unrounded values: 1,001,234.4 + 0.4.
        {kNeto, "", "1,001,235", "8,401", "1,009,636"},
        {"", "", kRegistros, "", " 3"},
    };
    const auto cuerpo = Cuerpo(Preparado());
    EXPECT_EQ(cuerpo, esperado) << Texto(cuerpo);
    // The column headings print once, above the pension section.
    int encabezados = 0;
    // Each comparison adds 0 or 1. The headings are counted on the full list of lines, because
    // Cuerpo drops them.
    for (const auto& l : Lineas(Rpt().RptZafrelP().Prepared())) encabezados += EsEncabezado(l);
    EXPECT_EQ(encabezados, 1);
}

TEST_F(Plantilla, HeadingsRowsAndTotalsCarryTheirFontsAlignmentAndFrames) {
    LlenarEjemplo();
    const auto& p = Preparado();
    // The table finds a printed text on the first page and states its look. The identification is
    // right aligned in the pension rows (800001) and left aligned in the health rows (860001), so
    // the two sections need separate entries.
    struct Caso {
        std::string texto;
        int tamano;  // hundredths of a point
        bool negrita;
        reportengine::HAlign alineado;
        const char* marco;  // sides: L T R B
        // Compared just for texts that have a frame; in the entries with an empty side list the
        // number has no effect.
        int grueso;
    } casos[] = {
        {"NIT     ", 975, true, reportengine::HAlign::Right, "LTB", 150},
        {"ENTIDAD", 975, true, reportengine::HAlign::Center, "TB", 150},
        {"TRANSFERNCIA", 975, true, reportengine::HAlign::Center, "TB", 150},
        {"TOTAL", 975, true, reportengine::HAlign::Center, "TRB", 150},
        {"800001", 825, false, reportengine::HAlign::Right, "", 100},
        {"860001", 825, false, reportengine::HAlign::Left, "", 100},
        {"Fondo Uno", 825, false, reportengine::HAlign::Left, "", 100},
        {"6,235", 825, false, reportengine::HAlign::Right, "", 100},
        {"8,736", 900, true, reportengine::HAlign::Right, "", 100},
        {"1,008,736", 900, true, reportengine::HAlign::Right, "", 100},
        {Pension("FONDOS PRIVADOS"), 900, true, reportengine::HAlign::Left, "", 100},
        {kNeto, 900, true, reportengine::HAlign::Left, "LTB", 100},
        {"1,001,235", 900, true, reportengine::HAlign::Right, "TB", 100},
        {"1,009,636", 900, true, reportengine::HAlign::Right, "TRB", 100},
        {kRegistros, 900, false, reportengine::HAlign::Left, "", 100},
        {"Página: 1", 600, true, reportengine::HAlign::Left, "", 100},
        {"Ferrovia", 825, false, reportengine::HAlign::Left, "", 100},
    };
    for (const auto& c : casos) {
        const reportengine::Command* cmd = nullptr;
        // The search does not stop at the first hit, so when a text occurs more than once on the
        // page the last one is examined.
        for (const auto& k : p.Pages[0].Commands)
            if (k.Kind == reportengine::CommandKind::Text && k.Text == c.texto) cmd = &k;
        ASSERT_NE(cmd, nullptr) << c.texto;
        // A command stores the index of its style in a table shared by the whole prepared report.
        const reportengine::TextStyle& st = p.Styles[cmd->Style];
        EXPECT_EQ(st.Font.Name, "Arial") << c.texto;
        EXPECT_EQ(st.Font.Size, c.tamano) << c.texto;
        EXPECT_EQ(st.Font.Bold, c.negrita) << c.texto;
        EXPECT_EQ(st.HAlignment, c.alineado) << c.texto;
        // Builds the side letters in the fixed order left, top, right, bottom, so a frame without
        // its right side reads "LTB".
        const std::string marco = std::string(st.Frame.Left ? "L" : "") + (st.Frame.Top ? "T" : "") +
                                  (st.Frame.Right ? "R" : "") + (st.Frame.Bottom ? "B" : "");
        EXPECT_EQ(marco, c.marco) << c.texto;
        if (st.Frame.Any()) {
            EXPECT_EQ(st.Frame.Width, c.grueso) << c.texto;
        }
    }
    // The maker's name is in italics.
    for (const auto& k : p.Pages[0].Commands) {
        // The loop would pass if the text were absent; the table above has already required it to
        // be there.
        if (k.Text == "Ferrovia") {
            EXPECT_TRUE(p.Styles[k.Style].Font.Italic);
        }
    }
}

TEST_F(Plantilla, AmountsFollowTheFormatOfTheApplication) {
    // The amounts are whole numbers with halves rounded away from zero: 0.5 gives "1", -0.5 gives
    // "-1" and 999,999.5 gives "1,000,000". Whatever rounds to zero, such as 0.4, prints as an
    // empty cell and not as "0".
    struct Caso {
        double valor;
        const char* texto;
    } casos[] = {
        {0, ""},        {0.4, ""},          {-0.4, ""},           {0.5, "1"},       {-0.5, "-1"},
        {999.49, "999"}, {1234.5, "1,235"}, {-1234.4, "-1,234"}, {999999.5, "1,000,000"},
        {-2500000, "-2,500,000"},
    };
    for (const auto& c : casos) {
        // Into the transfer, whose row total takes any sign.
        Llenar(dm_->CdsPensiones, {{Pension("G"), 1, "E", 0, c.valor}});
        // With no health rows the body starts with the group heading at index 0 and the single row
        // at index 1.
        Llenar(dm_->CdsSalud, {});
        const auto cuerpo = Cuerpo(Preparado());
        ASSERT_GE(cuerpo.size(), 2u) << c.valor;
        EXPECT_EQ(cuerpo[1][4], c.texto) << c.valor;
        // A negative transfer leaves its own cell empty while the row total beside it shows it:
        // -1234.4 prints "" in cell 3 and "-1,234" in cell 4.
        EXPECT_EQ(cuerpo[1][3], c.valor > 0 ? c.texto : "") << c.valor;
    }
    // The application's separators.
    rtl::FormatSettings().ThousandSeparator = ".";
    // The separators are global settings read when the report is prepared, so the change affects
    // the next preparation without touching the template. TearDown puts the defaults back.
    rtl::FormatSettings().DecimalSeparator = ",";
    // 1,234,567.5 rounds up to 1,234,568, and the dots in the expected text show that the
    // application's thousand separator is used in place of the comma written in the format.
    Llenar(dm_->CdsPensiones, {{Pension("G"), 1, "E", 1234567.5, 0}});
    const auto cuerpo = Cuerpo(Preparado());
    ASSERT_GE(cuerpo.size(), 2u);
    EXPECT_EQ(cuerpo[1][2], "1.234.568");
}

TEST_F(Plantilla, WithoutHealthRowsTheNetAmountIsThePensionSubtotal) {
    Llenar(dm_->CdsPensiones, {{Pension("A"), 10, "Uno", 100, 50}, {Pension("B"), 20, "Dos", 30, 20}});
    Llenar(dm_->CdsSalud, {});
    // The record count is taken from the health query and not from the health work set, so
    // emptying CdsSalud alone would still print 3.
    FilasSalud(0);
    // The section sums are 100 + 30 and 50 + 20, total 200, and the net amount repeats them
    // because no health section adds to it. The count is padded to two places, hence " 0".
    const std::vector<Celdas> esperado = {
        {Pension("A"), "", "", "", ""},        {"10", "Uno", "100", "50", "150"}, {kSubtotales, "", "100", "50", "150"},
        {Pension("B"), "", "", "", ""},        {"20", "Dos", "30", "20", "50"},   {kSubtotales, "", "30", "20", "50"},
        {kSubtotalTipo, "", "130", "70", "200"}, {kNeto, "", "130", "70", "200"}, {"", "", kRegistros, "", " 0"},
    };
    const auto cuerpo = Cuerpo(Preparado());
    EXPECT_EQ(cuerpo, esperado) << Texto(cuerpo);
}

// An empty pension section leaves the health section standing: its rows,
// subtotals and section subtotal print below the column headings, and the
// net amount is the health subtotal. With both sets empty the headings head
// an empty net amount.
TEST_F(Plantilla, WithoutPensionRowsTheHealthSectionStillPrints) {
    struct Caso {
        const char* nombre;
        std::vector<Entrada> salud;
        // In the health-only case the services of -5 are left out of the sums but lower their row:
        // -5 + 20.5 = 15.5, printed 16. The section sums are 107 and 120.5, together 227.5,
        // printed 107, 121 and 228. The count stays at 3 in both cases because it comes from the
        // query filled in SetUp.
        std::vector<Celdas> cuerpo;
    } casos[] = {
        {"health only",
         {{Salud("S"), 30, "Tres", 100, 100}, {Salud("S"), 31, "Treinta", -5, 20.5}, {Salud("T"), 40, "Cuatro", 7, 0}},
         {{Salud("S"), "", "", "", ""},
          {"30", "Tres", "100", "100", "200"},
          {"31", "Treinta", "", "21", "16"},
          {kSubtotales, "", "100", "121", "221"},
          {Salud("T"), "", "", "", ""},
          {"40", "Cuatro", "7", "", "7"},
          {kSubtotales, "", "7", "", "7"},
          {kSubtotalTipo, "", "107", "121", "228"},
          {kNeto, "", "107", "121", "228"},
          {"", "", kRegistros, "", " 3"}}},
        {"nothing at all", {}, {{kNeto, "", "", "", ""}, {"", "", kRegistros, "", " 3"}}},
    };
    for (const auto& c : casos) {
        // Adds the case's name to any failure inside this pass, since both passes fail on the same
        // lines.
        SCOPED_TRACE(c.nombre);
        Llenar(dm_->CdsPensiones, {});
        Llenar(dm_->CdsSalud, c.salud);
        const auto& p = Preparado();
        ASSERT_EQ(p.Pages.size(), 1u);
        const auto cuerpo = Cuerpo(p);
        EXPECT_EQ(cuerpo, c.cuerpo) << Texto(cuerpo);
        const auto lineas = Lineas(p);
        // The headings belong to the report even when no pension row exists to call for them, and
        // they must not be repeated for the health section.
        EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(), EsEncabezado), 1);
        ASSERT_FALSE(lineas.empty());
        // The page footer has to be the lowest line also on a page that is nearly empty.
        EXPECT_TRUE(EsPie(lineas.back()));
    }
    // A health-only report as a file, kept beside the build.
    Llenar(dm_->CdsSalud, casos[0].salud);
    // The loop ended with both sets empty, so the rows are put back and the report prepared again
    // before it is written; the export writes the pages prepared last.
    ASSERT_TRUE(Rpt().Preparar());
    Rpt().ExportarPdf(Archivo("solo_salud.pdf"));
}

TEST_F(Plantilla, HiddenTransfersLeaveTransferCellsEmptyAndTotalsEqualServices) {
    // Transfers that are not to be shown arrive as null fields, not as zeros. A row with neither
    // amount, such as 11, still prints its identification and name.
    Llenar(dm_->CdsPensiones, {{Pension("A"), 10, "Uno", 1500, std::nullopt}, {Pension("A"), 11, "Once", 0, std::nullopt}});
    Llenar(dm_->CdsSalud, {{Salud("S"), 30, "Tres", 700, std::nullopt}});
    const std::vector<Celdas> esperado = {
        {Pension("A"), "", "", "", ""},
        {"10", "Uno", "1,500", "", "1,500"},
        {"11", "Once", "", "", ""},
        {kSubtotales, "", "1,500", "", "1,500"},
        {kSubtotalTipo, "", "1,500", "", "1,500"},
        {Salud("S"), "", "", "", ""},
        {"30", "Tres", "700", "", "700"},
        {kSubtotales, "", "700", "", "700"},
        {kSubtotalTipo, "", "700", "", "700"},
        {kNeto, "", "2,200", "", "2,200"},
        {"", "", kRegistros, "", " 3"},
    };
    const auto cuerpo = Cuerpo(Preparado());
    EXPECT_EQ(cuerpo, esperado) << Texto(cuerpo);
}

TEST_F(Plantilla, ASecondPreparationStartsEveryTotalFromZero) {
    LlenarEjemplo();
    // Both results are copies. References would name the same pages, and the comparison would then
    // hold whatever the second run produced.
    const reportengine::PreparedReport primero = Preparado();
    const reportengine::PreparedReport segundo = Preparado();
    // Doubled totals would show here if a sum from the first run were carried into the second. The
    // equality also rests on the fixed run time printed in the header.
    EXPECT_EQ(segundo, primero);
    // After the summary the report's totals are cleared again.
    EXPECT_EQ(Rpt().TotalesEnCurso().gGTValServ, 0);
    // The running sums are members of the report and outlive a preparation, so they have to be
    // cleared explicitly.
    EXPECT_EQ(Rpt().TotalesEnCurso().gGTValTran, 0);
    // A preparation that fails half-way, after the pension section, leaves
    // the next one clean as well.
    Rpt().RptZafrelP().SetDataSet("CdsSalud", nullptr);
    // With the health set taken away the preparation stops after the pension amounts have been
    // added, so the sums are left part-filled at that moment.
    EXPECT_THROW(Rpt().Preparar(), reportengine::EReportError);
    // The set must be bound again before the next preparation, or that one would fail for the same
    // reason.
    Rpt().RptZafrelP().BindDataSet("CdsSalud", dm_->CdsSalud);
    EXPECT_EQ(Preparado(), primero);
    // Other rows give their own totals.
    Llenar(dm_->CdsSalud, {{Salud("S"), 30, "Tres", 5, 5}});
    const auto cuerpo = Cuerpo(Preparado());
    ASSERT_FALSE(cuerpo.empty());
    // The last two lines of the body are the net amount and the record count, so the net amount is
    // at size minus 2. Here 1,001,234.4 + 5 prints 1,001,239, 7,501.1 + 5 prints 7,506, and their
    // exact total 1,008,745.5 prints 1,008,746.
    EXPECT_EQ(cuerpo[cuerpo.size() - 2], (Celdas{kNeto, "", "1,001,239", "7,506", "1,008,746"})) << Texto(cuerpo);
}

// ---- variables --------------------------------------------------------------------------------------

TEST_F(Plantilla, GetValueSuppliesFourNamesExactlyAndLeavesOthersAlone) {
    // Names are matched by exact spelling: other letter case or a trailing blank makes a different
    // name. The empty name and variables the template lists but this handler does not supply are
    // left alone too.
    struct Caso {
        const char* nombre;
        std::optional<std::string> valor;  // none: untouched
    } casos[] = {
        {"gTRegistros", "3"},
        {"gStCodUsua", "ana"},
        {"gStNomProg", "VZafrel"},
        {"gFechaRango", "Del  01/03/2024   al   31/03/2024"},
        {"gtregistros", std::nullopt},
        {"GSTCODUSUA", std::nullopt},
        {"gStNomprog", std::nullopt},
        {"gFechaRango ", std::nullopt},
        {"gStDateFormat", std::nullopt},
        {"gSmCodEmpr", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos) {
        // The variant starts with a known text, so a name the handler does not answer can be told
        // from one it answers with an empty value.
        rtl::Variant v("previo");
        Rpt().RptZafrelPGetValue(c.nombre, v);
        EXPECT_EQ(v.AsString(), c.valor.value_or("previo")) << c.nombre;
    }
    rtl::Variant n;
    Rpt().RptZafrelPGetValue("gTRegistros", n);
    // The count is handed over as an integer and not as text, so the template can apply its own
    // number format. The mask takes off any flag bits around the base type.
    EXPECT_EQ(n.Type() & rtl::varTypeMask, rtl::varInteger);
}

TEST_F(Plantilla, PeriodTextUsesTheDateSeparatorOfTheApplication) {
    // Another period than the one set in SetUp shows that the text is made from the dates in force
    // at the call.
    gDtFecDesd = rtl::EncodeDate(2020, 1, 1);
    gDtFecHast = rtl::EncodeDate(2020, 1, 31);
    struct Caso {
        const char* separador;
        const char* texto;
    } casos[] = {{"/", "Del  01/01/2020   al   31/01/2020"}, {"-", "Del  01-01-2020   al   31-01-2020"}};
    for (const auto& c : casos) {
        // The report object is the same in both passes, so the second one also shows that the
        // separator is not kept from the first.
        rtl::FormatSettings().DateSeparator = c.separador;
        rtl::Variant v;
        Rpt().RptZafrelPGetValue("gFechaRango", v);
        EXPECT_EQ(v.AsString(), c.texto);
        // And so it prints in the page header.
        bool impreso = false;
        // The period stands in the page header, which Cuerpo leaves out, so the full list of lines
        // is searched. It falls in the name column by its position.
        for (const auto& l : Lineas(Preparado())) impreso = impreso || l.c[1] == c.texto;
        EXPECT_TRUE(impreso) << c.texto;
    }
}

TEST_F(Plantilla, RecordCountIsTheHealthQuerysRowsAtPreparation) {
    // The count is padded to two places: 7 gives " 7" and 12 gives "12". The last case stores five
    // rows and then closes the query, which must print as zero instead of failing.
    struct Caso {
        int filas;
        bool abierta;
        const char* texto;
    } casos[] = {{0, true, " 0"}, {7, true, " 7"}, {12, true, "12"}, {5, false, " 0"}};
    LlenarEjemplo();
    for (const auto& c : casos) {
        // FilasSalud needs an open set, so a query closed by an earlier case is created again
        // first. This keeps the cases independent of their order.
        if (!dm_->QryNmAutolS.Active()) dm_->QryNmAutolS.CreateDataSet();
        FilasSalud(c.filas);
        // Closed after filling, so that the zero comes from the closed state and not from missing
        // rows.
        if (!c.abierta) dm_->QryNmAutolS.Close();
        const auto cuerpo = Cuerpo(Preparado());
        ASSERT_FALSE(cuerpo.empty());
        EXPECT_EQ(cuerpo.back(), (Celdas{"", "", kRegistros, "", c.texto})) << c.filas;
    }
}

// ---- page header and footer -----------------------------------------------------------------------

TEST_F(Plantilla, PageHeaderShowsTheCompanyTitlePeriodAndRunAndTheFooterTheProgramAndUser) {
    LlenarEjemplo();
    const auto& p = Preparado();
    const auto lineas = Lineas(p);
    ASSERT_GE(lineas.size(), 5u);
    // The company name is the topmost text of the page and is read in the name column.
    EXPECT_EQ(lineas[0].c[1], "Empresa del Norte S.A.");
    std::set<std::string> textos;
    for (const auto& l : lineas)
        for (const auto& c : l.c) textos.insert(c);
    // Each text must be a whole cell. Two header texts at one height in the same column would be
    // joined by Lineas and no longer be found. The hour is built with TimeToStr, so it follows the
    // time format in force.
    for (const std::string& t : std::vector<std::string>{"Nómina - Reporte de Transferencias", "NIT: 900100200",
                                "Del  01/03/2024   al   31/03/2024", "Página: 1", "Fecha: 15/03/2024",
                                "Hora: " + rtl::TimeToStr(rtl::EncodeTime(10, 20, 30, 0)), "Trivona: VZafrel",
                                "Usuario: ana", "Ferrovia"})
        EXPECT_EQ(textos.count(t), 1u) << t;
    // A run at midnight prints its time as a time.
    Rpt().RptZafrelP().SetRunTime(rtl::EncodeDate(2024, 3, 16));
    // A date without a time part is midnight, a value with no fraction. The header must still
    // print the hour for it and not an empty text or the date.
    bool medianoche = false;
    for (const auto& l : Lineas(Preparado()))
        medianoche = medianoche || l.c[4] == "Hora: " + rtl::TimeToStr(rtl::TDateTime(0.0));
    EXPECT_TRUE(medianoche);
    // The logo prints from the company's picture, and not without one.
    int imagenes = 0;
    for (const auto& c : p.Pages[0].Commands) imagenes += c.Kind == reportengine::CommandKind::Image;
    // The picture is drawn by its own kind of command, so it does not appear among the texts and
    // has to be counted separately.
    EXPECT_EQ(imagenes, 1);
    // The company is stored again with the same name and number but no picture, so the missing
    // logo is the one difference.
    Empresa("Empresa del Norte S.A.", 900100200, "");
    imagenes = 0;
    for (const auto& c : Preparado().Pages[0].Commands) imagenes += c.Kind == reportengine::CommandKind::Image;
    EXPECT_EQ(imagenes, 0);
    // Without a company record the header's fields print empty.
    dm_->QryGnEmpre.Close();
    // The set still holds the texts of the first preparation; without clearing it the company's
    // name would be found there.
    textos.clear();
    for (const auto& l : Lineas(Preparado()))
        for (const auto& c : l.c) textos.insert(c);
    // The fixed label stays and its value is empty, so the cell keeps the trailing blank.
    EXPECT_EQ(textos.count("NIT: "), 1u);
    EXPECT_EQ(textos.count("Empresa del Norte S.A."), 0u);
}

TEST_F(Plantilla, TheLongestCompanyNamePrintsWholeAboveTheTitle) {
    LlenarEjemplo();
    struct Caja {
        // A y of -1 means that the text was not found; printed texts have a y of zero or more.
        reportengine::Coord y = -1, h = 0;
        std::string texto;
    };
    // Returns the first text on the page that begins with the given words. The beginning is
    // enough, because the end of the long name is cut off.
    auto buscar = [](const reportengine::PreparedPage& p, const std::string& empieza) {
        for (const auto& c : p.Commands)
            if (c.Kind == reportengine::CommandKind::Text && c.Text.rfind(empieza, 0) == 0) return Caja{c.Y, c.H, c.Text};
        return Caja{};
    };
    // The longest name the company record keeps (80 characters) prints whole
    // on one line, and the title keeps its place below it.
    const std::string largo =
        "Compañía Nacional de Servicios Integrales de Transporte y Almacenamiento del Norte S.A.S. y Asociados";
    // The name given is longer than 80 characters on purpose: the field cuts it, and the test
    // compares against the same cut. No logo is stored.
    Empresa(largo, 900100200, "");
    const auto& pagina = Preparado().Pages[0];
    const Caja nombre = buscar(pagina, "Compañía");
    const Caja titulo = buscar(pagina, "Nómina - Reporte de Transferencias");
    ASSERT_GE(nombre.y, 0);
    EXPECT_EQ(nombre.texto, rtl::Copy(largo, 1, 80));
    // The top margin of 1000 plus the title's own place in the header band, 1144. A name that
    // pushed the title down would change this sum.
    EXPECT_EQ(titulo.y, 1000 + 1144);
    // The lower edge of the name may touch the title's top but not pass it.
    EXPECT_LE(nombre.y + nombre.h, titulo.y);
}

TEST_F(Plantilla, ALongEntityNameWrapsAndItsRowGrows) {
    const std::string largo =
        "Administradora de Fondos de Pensiones y Cesantías Protección Integral del Trabajador Colombiano";
    // A short row follows the long one, so the distance between the two shows how tall the first
    // became.
    Llenar(dm_->CdsPensiones, {{Pension("A"), 10, largo, 100, 50}, {Pension("A"), 11, "Corto", 1, 1}});
    Llenar(dm_->CdsSalud, {});
    const auto lineas = Lineas(Preparado());
    size_t i = 0;
    while (i < lineas.size() && lineas[i].c[0] != "10") ++i;
    // Both the row looked for and the one after it must exist, since the checks below read i and i
    // + 1.
    ASSERT_LT(i + 1, lineas.size());
    // A wrapped text stays one text command with line breaks inside, so it is still one cell of
    // one line here.
    EXPECT_NE(lineas[i].c[1].find('\n'), std::string::npos) << lineas[i].c[1];
    EXPECT_EQ(lineas[i + 1].c[0], "11");
    // The row's band is 600 high by design, so the next row starting more than 600 lower means
    // that the band grew and did not print over its neighbour.
    EXPECT_GT(lineas[i + 1].y - lineas[i].y, 600);
}

TEST_F(Plantilla, ALongGroupTextWrapsAboveItsRows) {
    // A group text as long as the work set keeps it.
    std::string grupo;
    while (rtl::Length(grupo) < 220) grupo += "ADMINISTRADORAS DEL REGIMEN ";
    // The loop adds 28 characters at a time and stops at 224, the first length not below 220.
    // Salud adds 10 before and 8 after, which makes a key of 242 characters.
    const std::string llave = Salud(rtl::Copy(grupo, 1, 250));
    Llenar(dm_->CdsPensiones, {{Pension("A"), 10, "Uno", 1, 1}});
    Llenar(dm_->CdsSalud, {{llave, 30, "Tres", 5, 5}});
    const auto lineas = Lineas(Preparado());
    size_t i = 0;
    while (i < lineas.size() && lineas[i].c[0].rfind("ENTIDAD   ADMIN", 0) != 0) ++i;
    ASSERT_LT(i + 1, lineas.size());
    EXPECT_NE(lineas[i].c[0].find('\n'), std::string::npos);
    // Each wrap puts a line break where a blank was. Turning the breaks back into blanks must give
    // the key's length again, which shows that no part of the heading was cut off.
    EXPECT_EQ(rtl::StringReplace(lineas[i].c[0], "\n", " ", rtl::rfReplaceAll).size(), rtl::TrimRight(llave).size());
    EXPECT_EQ(lineas[i + 1].c[0], "30");
    // The heading band is also 600 high by design, so its first row must start lower than that
    // once the text wraps.
    EXPECT_GT(lineas[i + 1].y - lineas[i].y, 600);
}

TEST_F(Plantilla, SectionsRunningOverAPageEndReprintHeaderAndHeadings) {
    // Enough rows for several pages; then the smallest count whose summary
    // lands on a page of its own.
    auto filas = [](int n) {
        // The first half of the rows goes to group A and the rest to B, so a group change falls
        // among them. Each row is worth 10 and 5, which makes the sums follow from n.
        std::vector<Entrada> v;
        for (int i = 0; i < n; ++i)
            v.push_back({Pension(i < n / 2 ? "A" : "B"), double(1000 + i), "Entidad " + std::to_string(i), 10, 5});
        return v;
    };
    Llenar(dm_->CdsPensiones, filas(90));
    Llenar(dm_->CdsSalud, {});
    const auto& p = Preparado();
    ASSERT_GE(p.Pages.size(), 2u);
    const auto lineas = Lineas(p);
    int filasImpresas = 0;
    for (size_t pag = 0; pag < p.Pages.size(); ++pag) {
        std::vector<Linea> suyas;
        for (const auto& l : lineas)
            if (l.pagina == int(pag)) suyas.push_back(l);
        // Header, some content and footer: fewer than three lines would mean a page without a
        // body.
        ASSERT_GE(suyas.size(), 3u);
        EXPECT_EQ(suyas[0].c[1], "Empresa del Norte S.A.") << pag;
        EXPECT_TRUE(EsPie(suyas.back())) << pag;
        bool pagina = false;
        for (const auto& l : suyas) {
            pagina = pagina || l.c[4] == "Página: " + std::to_string(pag + 1);
            // Counts the rows over all pages. The total of 90 afterwards shows that no row was
            // lost or printed twice at a page end.
            filasImpresas += l.c[1].rfind("Entidad ", 0) == 0;
        }
        EXPECT_TRUE(pagina) << pag;
        // Rows on a page come below its column headings.
        auto encabezado = std::find_if(suyas.begin(), suyas.end(), EsEncabezado);
        auto fila = std::find_if(suyas.begin(), suyas.end(), [](const Linea& l) { return l.c[1].rfind("Entidad ", 0) == 0; });
        // A page may hold just the end of the report, with no rows to compare. When rows exist but
        // headings do not, the search returns the end and the comparison fails as it should.
        if (fila != suyas.end()) {
            EXPECT_LT(encabezado - suyas.begin(), fila - suyas.begin()) << pag;
        }
    }
    EXPECT_EQ(filasImpresas, 90);
    // Every page sets its header and headings where the first page does,
    // inside the margins.
    auto caja = [](const reportengine::PreparedPage& pg, const std::string& texto) {
        // Returns a pointer into the page's own commands, usable until the report is prepared
        // again.
        for (const auto& c : pg.Commands)
            if (c.Kind == reportengine::CommandKind::Text && c.Text == texto) return &c;
        // The cast gives both returns the same type, which the lambda needs to deduce its result.
        return static_cast<const reportengine::Command*>(nullptr);
    };
    for (const char* texto : {"Empresa del Norte S.A.", "Nómina - Reporte de Transferencias", "NIT     ", "ENTIDAD",
                              "TOTAL"}) {
        const reportengine::Command* primera = caja(p.Pages[0], texto);
        ASSERT_NE(primera, nullptr) << texto;
        for (size_t pag = 1; pag < p.Pages.size(); ++pag) {
            const reportengine::Command* aqui = caja(p.Pages[pag], texto);
            // The last page may carry the summary alone, so a text missing there is passed over.
            // The company name is the exception: it is required on every page.
            if (!aqui && std::string(texto) != "Empresa del Norte S.A." && pag + 1 == p.Pages.size()) continue;
            ASSERT_NE(aqui, nullptr) << texto << " page " << pag + 1;
            EXPECT_EQ(aqui->X, primera->X) << texto << " page " << pag + 1;
            EXPECT_EQ(aqui->Y, primera->Y) << texto << " page " << pag + 1;
            // The right edge of the text has to stay inside the paper less its right margin.
            EXPECT_LE(aqui->X + aqui->W, p.Pages[pag].Width - p.Pages[pag].Paper.RightMargin) << texto;
        }
    }
    Rpt().ExportarPdf(Archivo("paginas.pdf"));
    const auto cuerpo = Cuerpo(p);
    // Ninety rows of 10 and 5 give 900 and 450, total 1,350, so the sums run on across the page
    // breaks.
    EXPECT_EQ(cuerpo[cuerpo.size() - 2], (Celdas{kNeto, "", "900", "450", "1,350"}));

    bool soloResumen = false;
    // Row counts are tried upward until the last page holds neither rows nor subtotals. Searching
    // keeps the test independent of how many rows exactly fit on a page.
    for (int n = 40; n < 90 && !soloResumen; ++n) {
        Llenar(dm_->CdsPensiones, filas(n));
        const auto& q = Preparado();
        std::vector<Linea> ultima;
        for (const auto& l : Lineas(q))
            if (l.pagina == int(q.Pages.size()) - 1) ultima.push_back(l);
        bool conFilas = false, conNeto = false, conEncabezado = false;
        for (const auto& l : ultima) {
            conFilas = conFilas || l.c[1].rfind("Entidad ", 0) == 0 || l.c[0] == kSubtotales || l.c[0] == kSubtotalTipo;
            conNeto = conNeto || l.c[0] == kNeto;
            conEncabezado = conEncabezado || EsEncabezado(l);
        }
        // A single page has no separate summary page, and a last page with rows or subtotals is
        // not the case looked for.
        if (q.Pages.size() < 2 || conFilas) continue;
        soloResumen = true;
        EXPECT_TRUE(conNeto) << n;
        // The headings belong to the rows, so a page with the summary alone must not repeat them.
        // Cuerpo relies on this line of text instead when it reads such a page.
        EXPECT_FALSE(conEncabezado) << n;
        EXPECT_EQ(ultima.front().c[1], "Empresa del Norte S.A.") << n;
    }
    // Without this the test would pass silently if no count in the range gave a summary on its own
    // page.
    EXPECT_TRUE(soloResumen);
}

TEST_F(Plantilla, PreviewShowsThePreparedPagesAndWaitsUntilTheWindowCloses) {
    LlenarEjemplo();
    int vistas = 0;
    // Preview does not return while the window is open, so the checks are queued beforehand and
    // run inside its event loop. The lambda must close the window, or the test would wait there.
    QTimer::singleShot(0, [&] {
        reportengine::PreviewWindow* w = Rpt().VistaPrevia();
        ASSERT_NE(w, nullptr);
        // Counted after the window is known to exist; the check after Preview then proves that the
        // lambda ran and did not stop early.
        ++vistas;
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(vcl::Application().ModalLevel(), 1);
        EXPECT_EQ(Rpt().RptZafrelP().PreviewForm(), w);
        const auto cuerpo = Cuerpo(w->Pages());
        ASSERT_FALSE(cuerpo.empty());
        EXPECT_EQ(cuerpo[cuerpo.size() - 2], (Celdas{kNeto, "", "1,001,235", "8,401", "1,009,636"}));
        // Closing the window ends the wait and lets Preview return to the test.
        w->close();
    });
    Rpt().Preview();
    EXPECT_EQ(vistas, 1);
    EXPECT_EQ(vcl::Application().ModalLevel(), 0);
    // Both the wrapper and the engine report must forget the window once it is closed, or a later
    // call would reach a dead one.
    EXPECT_EQ(Rpt().VistaPrevia(), nullptr);
    EXPECT_EQ(Rpt().RptZafrelP().PreviewForm(), nullptr);
}

// A page set-up belongs to the report it was made in: that preview
// prints on the chosen paper, the next request on the template's own.
TEST_F(Plantilla, APageSetupChangesOnlyTheReportItWasMadeIn) {
    LlenarEjemplo();
    // Mostrar opens the preview and returns at once, unlike Preview, so the test can work with the
    // window directly.
    reportengine::PreviewWindow* w = Rpt().Mostrar();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pages().Pages.at(0).Width, 21590);
    // Takes the place of the page set-up dialog, which would wait for a user: it changes the paper
    // it is given and reports the choice as accepted.
    w->AskPageSetup = [](reportengine::PageSpec& paper) { return paper.SetPaper(11); };  // A5
    QAction* configurar = w->ButtonAction(reportengine::pbPageSetup);
    ASSERT_NE(configurar, nullptr);
    // Triggers the same action as the toolbar button, so the whole path from the button to the
    // pages is used.
    configurar->trigger();
    ASSERT_FALSE(w->Pages().Pages.empty());
    // A5 is 148 mm wide, hence 14800. The pages were made anew on the chosen paper, not merely
    // relabelled.
    EXPECT_EQ(w->Pages().Pages[0].Width, 14800);
    EXPECT_EQ(w->Pages().Pages[0].Paper.PaperSize, 11);
    // The next request: Letter again, in its preview and in its files.
    reportengine::PreviewWindow* otra = Rpt().Mostrar();
    ASSERT_NE(otra, nullptr);
    for (const auto& pg : otra->Pages().Pages) {
        EXPECT_EQ(pg.Paper.PaperSize, 1);
        EXPECT_EQ(pg.Width, 21590);
        EXPECT_EQ(pg.Height, 27940);
    }
    // The template itself must be unchanged as well, since later preparations start from it.
    for (const auto& pg : Rpt().RptZafrelP().Design().Pages) EXPECT_EQ(pg.Paper.PaperSize, 1) << pg.Name;
    otra->close();
}

// ---- files -----------------------------------------------------------------------------------------

TEST_F(Plantilla, PdfHoldsTheHeaderRowsAndTotals) {
    LlenarEjemplo();
    ASSERT_TRUE(Rpt().Preparar());
    const std::string path = Archivo("transferencias.pdf");
    // A file left by an earlier run is removed, so it cannot be taken for the result of this one.
    QFile::remove(QString::fromStdString(path));
    Rpt().ExportarPdf(path);
    // The final "-" sends the text to standard output, and -layout keeps texts of one printed line
    // together.
    const std::string texto = Herramienta("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    for (const char* t : {"Empresa del Norte S.A.", "Nómina - Reporte de Transferencias", "NIT: 900100200",
                          "FONDOS PRIVADOS", "Fondo Tres", "1,000,000", "Neto a Pagar",
                          "1,009,636", "Número de Registros de Detalle :", "Usuario: ana", "TRANSFERNCIA"})
        EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
    const std::string info = Herramienta("pdfinfo", {QString::fromStdString(path)});
    // The blanks are those of the tool's own output. The line break after the 1 keeps 10 or more
    // pages from matching.
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // The name is looked for in the file's document properties, which are written apart from the
    // page texts.
    EXPECT_NE(info.find("Reporte de Transferencias"), std::string::npos) << info;
}

TEST_F(Plantilla, SpreadsheetKeepsTheAmountsAsNumbers) {
    LlenarEjemplo();
    ASSERT_TRUE(Rpt().Preparar());
    const std::string path = Archivo("transferencias.xlsx");
    QFile::remove(QString::fromStdString(path));
    Rpt().ExportarXlsx(path);
    // Prints a JSON list with the type, value and number format of each cell that is not empty.
    // The type name is what separates a real number from a text that looks like one.
    const char* script = R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = [[type(c.value).__name__, c.value, c.number_format] for row in ws.iter_rows() for c in row if c.value is not None]
print(json.dumps(cells))
)PY";
    // The system's interpreter is preferred and the one on the search path is used where that file
    // does not exist. The chosen one must have openpyxl.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string out = Herramienta(python, {"-c", script, QString::fromStdString(path)});
    // A good run starts with the list's bracket, a failed one with "<", so this stops before the
    // text is parsed as JSON.
    ASSERT_EQ(out.rfind("[", 0), 0u) << out;
    std::multiset<double> numeros;
    std::set<std::string> textos;
    // Collects every format found for a value. A single cell with another format, or a value that
    // is missing altogether, makes the set differ from the expected one.
    std::map<double, std::set<std::string>> formatos;
    for (const auto& c : QJsonDocument::fromJson(QByteArray::fromStdString(out)).array()) {
        const auto par = c.toArray();
        if (par[0].toString() == "int" || par[0].toString() == "float") {
            numeros.insert(par[1].toDouble());
            formatos[par[1].toDouble()].insert(par[2].toString().toStdString());
        } else {
            textos.insert(par[1].toString().toStdString());
        }
    }
    // Every amount carries the amount format, small ones as well as large ones.
    for (double n : {1234.0, 5001.0, 6235.0, 2501.0, 8736.0, 1000000.0, 1008736.0, 900.0, 600.0, 1001235.0, 8401.0,
                     1009636.0})
        EXPECT_EQ(formatos[n], (std::set<std::string>{"#,##0"})) << n;
    // The stored number is the rounded amount as printed, 1,234 and not 1,234.4. The
    // identifications 800001 and 860002 must be numbers too, though they are not held to the
    // amount format.
    for (double n : {1234.0, 5001.0, 6235.0, 2501.0, 8736.0, 1000000.0, 1008736.0, 900.0, 600.0, 1001235.0, 8401.0,
                     1009636.0, 800001.0, 860002.0})
        EXPECT_GE(numeros.count(n), 1u) << n;
    // Empty amount cells stay empty, never zero.
    EXPECT_EQ(numeros.count(0.0), 0u);
    EXPECT_EQ(textos.count("Fondo Uno"), 1u);
    EXPECT_EQ(textos.count(kNeto), 1u);
}

// The spreadsheet as LibreOffice Calc prints it: every column at its own
// width, so the sheet is one page wide like the PDF, every amount whole
// (a column too narrow for a number shows "###") and the TOTAL column's
// amounts flush on one right edge.
TEST_F(Plantilla, SpreadsheetPrintsInCalcLikeThePdf) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    // The program is an optional tool, so its absence skips the test instead of failing it.
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed: ./run deps installs it";
    LlenarEjemplo();
    ASSERT_TRUE(Rpt().Preparar());
    const QString dir = QString::fromStdString(Archivo("calc"));
    // The directory is made anew, so converted files of an earlier run cannot satisfy the checks.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString xlsx = dir + "/transferencias.xlsx";
    Rpt().ExportarXlsx(xlsx.toStdString());
    // No column is written with a zero width.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The sheet's XML is read straight from the zip container, because a library could fill in or
    // hide the widths as written.
    const std::string hoja = Herramienta(
        python, {"-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())",
                 xlsx});
    ASSERT_NE(hoja.find("<cols>"), std::string::npos) << hoja.substr(0, 400);
    EXPECT_EQ(hoja.find("width=\"0\""), std::string::npos);
    // A report of three pages beside it, converted in the same run.
    {
        std::vector<Entrada> filas;
        // Two groups of 45 rows, enough for three pages as the check below requires.
        for (int i = 0; i < 90; ++i) filas.push_back({Pension(i < 45 ? "A" : "B"), double(1000 + i), "Entidad", 10, 5});
        Llenar(dm_->CdsPensiones, filas);
        ASSERT_TRUE(Rpt().Preparar());
        ASSERT_EQ(Rpt().RptZafrelP().Prepared().Pages.size(), 3u);
        Rpt().ExportarXlsx((dir + "/paginas.xlsx").toStdString());
        // The sample rows are prepared again because the PDF written further down takes the
        // current pages, and it is compared with the sample spreadsheet.
        LlenarEjemplo();
        ASSERT_TRUE(Rpt().Preparar());
    }
    // A profile of its own, so that parallel runs do not share one.
    const std::string convertido =
        Herramienta(soffice, {"-env:UserInstallation=file://" + dir + "/perfil", "--headless", "--convert-to", "pdf",
                              "--outdir", dir, xlsx, dir + "/paginas.xlsx"});
    const QString pdf = dir + "/transferencias.pdf";
    // The converter's success is judged by its file; its output is shown when the file is missing.
    ASSERT_TRUE(QFile::exists(pdf)) << convertido;
    const std::string info = Herramienta("pdfinfo", {pdf});
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // One page wide: as many pages as the report, broken where it breaks.
    const std::string infoPaginas = Herramienta("pdfinfo", {dir + "/paginas.pdf"});
    EXPECT_NE(infoPaginas.find("Pages:           3\n"), std::string::npos) << infoPaginas;
    // The numbers of a PDF, line by line from the top, left to right.
    struct Numero {
        // The number as written, with its thousand commas, so a cut or reformatted amount does not
        // compare equal.
        std::string texto;
        double izquierda, derecha, y;
    };
    auto numeros = [](const std::string& cajas) {
        std::vector<Numero> out;
        // Picks the words made of digits and commas with an optional minus sign, so dates, hours
        // and names do not match. The groups are left edge, top, right edge and text, in that
        // order, which is why the right edge is captured as number 3 and the top as number 2.
        QRegularExpression palabra(
            R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">(-?[0-9][0-9,]*)</word>)re");
        for (auto it = palabra.globalMatch(QString::fromStdString(cajas)); it.hasNext();) {
            const auto m = it.next();
            out.push_back({m.captured(4).toStdString(), m.captured(1).toDouble(), m.captured(3).toDouble(),
                           m.captured(2).toDouble()});
        }
        // Tops that differ by no more than 3 points count as one line and are ordered from left to
        // right. This absorbs the small differences in height between fonts and between the two
        // programs.
        std::sort(out.begin(), out.end(), [](const Numero& a, const Numero& b) {
            return std::abs(a.y - b.y) > 3 ? a.y < b.y : a.izquierda < b.izquierda;
        });
        return out;
    };
    const std::string cajas = Herramienta("pdftotext", {"-bbox", pdf, "-"});
    EXPECT_EQ(cajas.find("###"), std::string::npos);
    const QString propio = dir + "/propio.pdf";
    Rpt().ExportarPdf(propio.toStdString());
    const auto enCalc = numeros(cajas);
    const auto enPdf = numeros(Herramienta("pdftotext", {"-bbox", propio, "-"}));
    // The same numbers, each whole, in the same places.
    std::vector<std::string> a, b;
    for (const auto& n : enCalc) a.push_back(n.texto);
    for (const auto& n : enPdf) b.push_back(n.texto);
    // Beyond the equal texts, this fixes that index i means the same number in both lists. The
    // position checks below depend on it, so the test must stop here when they differ.
    ASSERT_EQ(a, b) << cajas;
    const std::set<std::string> montos = {"1,234", "5,001", "6,235", "2,501", "8,736", "1,000,000", "1,008,736",
                                          "900", "600", "1,001,235", "8,401", "1,009,636"};
    for (const auto& monto : montos) EXPECT_NE(std::find(a.begin(), a.end(), monto), a.end()) << monto;
    // The amounts' right edges as in the PDF, up to Calc's scale to the
    // page: the TOTAL column aligned as the PDF aligns it, and every other
    // amount column.
    const Numero* ancla1 = nullptr;
    // The anchors are the amounts with the leftmost and the rightmost right edge in the report's
    // own PDF. They lie as far apart as possible, which keeps the scale taken from them exact.
    const Numero* ancla2 = nullptr;
    for (size_t i = 0; i < enPdf.size(); ++i) {
        if (!montos.count(enPdf[i].texto)) continue;
        if (!ancla1 || enPdf[i].derecha < ancla1->derecha) ancla1 = &enPdf[i];
        if (!ancla2 || enPdf[i].derecha > ancla2->derecha) ancla2 = &enPdf[i];
    }
    ASSERT_TRUE(ancla1 && ancla2);
    // The distance from the start of the vector is the anchor's index, and the same index finds
    // its partner in the Calc list.
    const size_t i1 = ancla1 - enPdf.data(), i2 = ancla2 - enPdf.data();
    // The ratio of the two spans. With anchors at 300 and 500 in the PDF and at 290 and 480 in
    // Calc it would be 190 / 200 = 0.95.
    const double escala = (enCalc[i2].derecha - enCalc[i1].derecha) / (ancla2->derecha - ancla1->derecha);
    EXPECT_GT(escala, 0.85);
    // Calc may shrink the sheet to fit the page but must not enlarge it, and the lower bound keeps
    // it from shrinking much.
    EXPECT_LE(escala, 1.0);
    for (size_t i = 0; i < enPdf.size(); ++i) {
        if (!montos.count(enPdf[i].texto)) continue;
        // Carries the PDF's edge over to Calc's page: with the anchors of 290 and 300 and a scale
        // of 0.95, an edge at 400 is expected at 290 + 100 * 0.95 = 385.
        const double esperado = enCalc[i1].derecha + (enPdf[i].derecha - ancla1->derecha) * escala;
        // The tolerance is 1.5 points, about half a millimetre.
        EXPECT_NEAR(enCalc[i].derecha, esperado, 1.5) << enPdf[i].texto;
    }
}

// ---- from the report request to the preview -------------------------------------------------------

namespace {

// A plain function, because the clock is replaced through a function pointer. The fixed day keeps
// the module's dates the same on every run.
rtl::TDateTime Hoy() { return rtl::EncodeDate(2024, 3, 15); }

// Runs the module itself, with its form, queries and database, where the other fixture fills the
// sets by hand. Tests sign in, send a request through the form and then read the pages in the
// preview.
class VistaPreviaModulo : public moduletest::ModuloTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the payroll is written into the database it provides.
        ModuloTest::SetUp();
        rtl::SetClock(&Hoy);
        reporttest::EscribirNomina(db_);
    }
    void TearDown() override {
        // The module is taken down while the fixed clock is still in place; the real one returns
        // last.
        ModuloTest::TearDown();
        rtl::SetClock(nullptr);
    }

    // Sets the form for a request over every row of company 1.
    void Pedir(TFrmZafrel& f, const reporttest::Pedido& p) {
        // The date boxes take text in the application's own format, so the ISO dates of the
        // request are converted on the way.
        f.EdtFecDesd->setText(QString::fromStdString(Dia(p.desde)));
        f.EdtFecHast->setText(QString::fromStdString(Dia(p.hasta)));
        f.CmbBoxTabla->setCurrentIndex(p.origen);
        // The change handler is called directly so that the form has adapted to the chosen source
        // before the next field is set.
        f.CmbBoxTablaChange(f.CmbBoxTabla);
        // The choice about transfers is made for source 1 alone; for another source the box is
        // left as it is.
        if (p.origen == 1) f.ChkMostTranf->setChecked(p.ocultas);
        suite::QbeRequest r;
        // Stands for the answer of the selection dialog, asking for all rows. A request without
        // any selection is refused, as the last test shows.
        r.AllRows = true;
        f.DBQbe1->ApplySelection(r);
        // Calling the handler directly lets an exception it throws reach the test instead of the
        // event loop.
        f.BtnReporteClick(nullptr);
    }
    // Cuts year, month and day out of fixed places, so the text must be written as yyyy-mm-dd:
    // "2024-03-01" gives 2024, 3 and 1.
    static std::string Dia(const std::string& iso) {
        return rtl::DateToStr(
            rtl::EncodeDate(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))));
    }
    static std::string F(double v) { return rtl::FormatFloat("#,###.", v); }
    // The printed row of a work-set row.
    static Celdas Impresa(const reporttest::Fila& f) {
        // A missing transfer counts as zero in the row total and prints as an empty cell.
        const double t = f.transferencia.value_or(0);
        // Follows the printing rule of the rows: an amount shows when it is above zero, while the
        // total takes both with their signs. Services of -300 and a transfer of 900 give "", "900"
        // and "600".
        return {rtl::FloatToStr(f.nit), f.nombre, f.servicios > 0 ? F(f.servicios) : "", t > 0 ? F(t) : "",
                F(f.servicios + t)};
    }
};

}  // namespace

TEST_F(VistaPreviaModulo, TheRequestOpensThePreviewWithItsOwnCaptionAndBothSections) {
    auto& f = Firmar();
    // An application title of another text than the report's.
    vcl::Application().Title = "Nómina";
    // The request asks for source 1 over the whole of March 2024.
    const reporttest::Pedido p{1, "2024-03-01", "2024-03-31"};
    Pedir(f, p);
    ASSERT_TRUE(Errores().empty()) << Errores().front();
    TRptZafrel& rpt = RptZafrelDe(*DtmZafrel);
    reportengine::PreviewWindow* w = rpt.VistaPrevia();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The window blocks the rest of the application, yet the request has already returned; the
    // test goes on while the preview is open.
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(rpt.RptZafrelP().PreviewForm(), w);
    // Not dressed by the frame's hook: the report's own caption, and its
    // minimise and maximise boxes.
    EXPECT_EQ(w->windowTitle().toStdString(), "Reporte de Transferencias");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(rpt.RptZafrelP().OnPreview);
    // The template's edit button is there: the module gives its previews the designer.
    EXPECT_TRUE(w->ButtonAction(reportengine::pbEdit)->isVisible());
    ASSERT_GE(w->PageCount(), 1);
    // The request is over: its commands are free again behind the window.
    EXPECT_TRUE(f.BitBtnPrelimin->isEnabled());

    // Every work-set row prints once, as the reckoning of the fixture's payroll has it.
    const auto cuerpo = Cuerpo(w->Pages());
    // Compares all five cells, so a row counts once its number, name and amounts all agree.
    // Counting, and not merely finding, shows up a row printed twice.
    auto veces = [&](const Celdas& fila) { return std::count(cuerpo.begin(), cuerpo.end(), fila); };
    const auto pension = reporttest::PensionEsperada(p);
    const auto salud = reporttest::SaludEsperada(p);
    // With an empty list the loops below would check nothing and pass.
    ASSERT_FALSE(pension.empty());
    ASSERT_FALSE(salud.empty());
    for (const auto& fila : pension) EXPECT_EQ(veces(Impresa(fila)), 1) << fila.nombre << "\n" << Texto(cuerpo);
    for (const auto& fila : salud) EXPECT_EQ(veces(Impresa(fila)), 1) << fila.nombre << "\n" << Texto(cuerpo);
    // The expected count is taken from the query the request opened and formatted to two places
    // like the printed one.
    const Celdas registros{"", "", kRegistros, "", rtl::Format("%2.0f", {rtl::Variant(double(DtmZafrel->QryNmAutolS.RecordCount()))})};
    EXPECT_EQ(cuerpo.back(), registros);
    bool empresa = false;
    for (const auto& l : Lineas(w->Pages())) empresa = empresa || l.c[1] == "Empresa del Norte";
    EXPECT_TRUE(empresa);

    w->resize(1000, 900);
    // A picture of the window is kept beside the build for viewing; nothing is compared with it.
    w->grab().save(QString::fromStdString(Archivo("preview.png")));

    // A second request replaces the preview; closing it leaves no window behind.
    QPointer<reportengine::PreviewWindow> anterior = w;
    Pedir(f, p);
    // The guarded pointer turns null when its object is destroyed, so this tells a window that is
    // gone from one that was merely hidden.
    EXPECT_TRUE(anterior.isNull());
    ASSERT_NE(rpt.VistaPrevia(), nullptr);
    rpt.VistaPrevia()->close();
    // The closed window is deleted through a posted event. No event loop runs here, so the pending
    // deletions are delivered by hand before the pointers are examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rpt.VistaPrevia(), nullptr);
    EXPECT_EQ(rpt.RptZafrelP().PreviewForm(), nullptr);
}

TEST_F(VistaPreviaModulo, AFailedRequestOpensNoPreview) {
    auto& f = Firmar();
    f.EdtFecDesd->setText("01/03/2024");
    f.EdtFecHast->setText("31/03/2024");
    // The form is filled as far as dates and source, so the missing selection is the one thing
    // that stops the request.
    f.CmbBoxTabla->setCurrentIndex(1);
    f.CmbBoxTablaChange(f.CmbBoxTabla);
    // No selection made.
    EXPECT_THROW(f.BtnReporteClick(nullptr), rtl::Exception);
    // The failure must come before any window is made, so that no empty preview stays open over
    // the form.
    EXPECT_EQ(RptZafrelDe(*DtmZafrel).VistaPrevia(), nullptr);
}
