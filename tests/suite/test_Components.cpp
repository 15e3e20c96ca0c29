/*
 * Exercises the suite's visual components one at a time as live Qt widgets, sending real clicks
 * and key presses where the point is what a user's action does. All tests share a fixture that
 * starts the Qt application and pins the global format settings. Where a control opens a modal
 * window, a ScriptedDialogs object declared in the test supplies the answers in the order they
 * were queued, and some tests then read back its recorded calls. One test goes further and builds
 * a whole form from UI text, joining its controls to handlers by name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/FrmCliAncestro.h"
#include "platform/suite/FrmGnAcerc.h"
#include "platform/suite/Suite.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VInfoAyuda.h"
#include "platform/suite/VNavegador.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace suite;
using testsupport::ScriptedDialogs;

namespace {

// The format settings are process-wide, so the fixture saves them before each test and puts them
// back afterwards. Without this, expected texts such as 29/02/2024 would depend on the machine,
// and a change would leak into later tests.
class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the test body: Qt requires a QApplication before the first widget is
        // constructed.
        testsupport::EnsureQtApp();
        saved_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();  // dd/MM/yyyy, whatever the machine
    }
    void TearDown() override { rtl::FormatSettings() = saved_; }
    // A copy by value, since SetUp overwrites the global settings right after saving them.
    rtl::TFormatSettings saved_;
};

// The change event must stay silent while a program moves the selection, so a form can fill and
// position its combo without running its own handler.
TEST_F(ComponentsTest, CodeComboRunsItsChangeEventOnlyOnAUsersChoice) {
    TVzCmbCodigo combo;
    const std::pair<const char*, const char*> companies[] = {{"1", "Empresa Uno"}, {"2", "Empresa Dos"}, {"12", "Doce"}};
    for (auto& [code, name] : companies) {
        // Codes and captions are separate lists matched by position, so each pass adds to both.
        // Position 2 therefore pairs code 12 with the caption Doce.
        combo.Codigos().Add(code);
        combo.ItemsAdd(name);
    }
    std::vector<std::string> seen;
    combo.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &combo);
        seen.push_back(combo.Codigo());
    };
    // Selection by position and then by code: this line goes to position 2, and the next one moves
    // back to position 1, code 2. The search for 99 fails and must leave that selection alone, as
    // the Codigo() check below confirms.
    combo.SetItemIndex(2);
    EXPECT_TRUE(combo.SeleccionarCodigo("2"));
    EXPECT_FALSE(combo.SeleccionarCodigo("99"));
    EXPECT_TRUE(seen.empty()) << "a position set by program ran the change event";
    EXPECT_EQ(combo.Codigo(), "2");
    combo.show();
    combo.setFocus();
    // From position 1 the key moves to position 2. The handler runs once and already reads the new
    // code, 12.
    QTest::keyClick(&combo, Qt::Key_Down);  // the user picks the next company
    EXPECT_EQ(seen, (std::vector<std::string>{"12"}));
    EXPECT_EQ(combo.ItemIndex(), 2);
    // Position -1 means nothing is selected, so there is no code to return and Codigo() raises
    // instead of giving an empty text. Items(5) raises because it lies past the three entries.
    combo.SetItemIndex(-1);
    EXPECT_THROW(combo.Codigo(), rtl::EListError);
    EXPECT_THROW(combo.Items(5), rtl::EListError);
}

TEST_F(ComponentsTest, DatePickerKeepsThePickedDateOrUnknownAndThenRunsTheFormsHandler) {
    ScriptedDialogs dialogs;
    // Answers for two openings of the calendar, in order: a leap day for the first click, and no
    // date for the second.
    dialogs.ExpectCalendar(rtl::EncodeDate(2024, 2, 29)).ExpectCalendar(std::nullopt);
    TVzFecha picker;
    picker.SetHint("Fecha Desde");
    std::vector<std::string> seenByHandler;
    // Reading TextoFecha inside the handler checks the order of events: the picker must store the
    // new text before it calls OnClick. With the opposite order the first entry would be Unknown.
    picker.OnClick = [&](QObject*) { seenByHandler.push_back(picker.TextoFecha); };
    EXPECT_EQ(picker.TextoFecha, "Unknown");
    picker.click();  // as the user clicks
    EXPECT_EQ(picker.TextoFecha, "29/02/2024");
    picker.click();
    // Leaving the calendar without a date discards the earlier pick; 29/02/2024 is not kept.
    EXPECT_EQ(picker.TextoFecha, "Unknown");
    EXPECT_EQ(seenByHandler, (std::vector<std::string>{"29/02/2024", "Unknown"}));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    // The calendar takes its caption from the button's hint, so changing a hint also changes the
    // title of the window.
    EXPECT_EQ(dialogs.Calls()[0].Caption, "Fecha Desde");
}

TEST_F(ComponentsTest, ButtonsStartWithTheirTwoImageGlyphs) {
    // Pairs a button with its expected image count. The pointer is to the common base, so one loop
    // can check every class, and the vector owns the buttons until the test ends.
    struct Case {
        std::unique_ptr<vcl::TSpeedButton> button;
        int glyphs;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<TVPField>(), 2});
    cases.push_back({std::make_unique<TVzFecha>(), 2});
    cases.push_back({std::make_unique<TVPQuery>(), 2});
    cases.push_back({std::make_unique<TVzDivPol>(), 2});
    cases.push_back({std::make_unique<TVzHora>(), 2});
    cases.push_back({std::make_unique<TVZDBQbe>(), 2});
    cases.push_back({std::make_unique<TVNivel>(), 2});
    // The only button here with a single image; the loop skips the comparison with a disabled
    // image for it.
    cases.push_back({std::make_unique<TVNotas>(), 1});
    for (auto& c : cases) {
        EXPECT_EQ(c.button->NumGlyphs(), c.glyphs) << vcl::ClassName(c.button.get());
        // The glyph is one strip of 25 by 25 images side by side: two images make it 50 by 25, one
        // image 25 by 25.
        EXPECT_EQ(c.button->Glyph().size(), QSize(25 * c.glyphs, 25)) << vcl::ClassName(c.button.get());
        // The disabled image differs from the normal one.
        if (c.glyphs == 2) {
            // Image 0 is the normal one and image 1 the disabled one. They are converted to QImage
            // because QPixmap has no comparison of its pixels.
            EXPECT_NE(c.button->GlyphImage(0).toImage(), c.button->GlyphImage(1).toImage());
        }
    }
    // Every glyph named for the frame is in the resources, found without regard to case.
    for (const char* name : {"VPFIELD", "Fecha", "VPQUERY", "VzDivPol", "VzHora", "QBE", "VNivel", "NOTAS", "NOTASB",
                             "fecha", "qbe"})
        EXPECT_FALSE(vcl::LoadBitmapResource(name).isNull()) << name;
    // An unknown name raises rather than returning a null bitmap, so a misspelt resource shows up
    // at once.
    EXPECT_THROW(vcl::LoadBitmapResource("NO_EXISTE"), vcl::EResNotFound);
    QCursor help;
    EXPECT_TRUE(vcl::LoadCursorResource("AYUDA", help));
    EXPECT_EQ(help.pixmap().size(), QSize(32, 32));
}

TEST_F(ComponentsTest, GridColoursAlternateFollowTheFocusAndCanBeSwitchedOff) {
    TTrivonaDBgrid grid;
    // The steps run on the same grid and build on each other. The fields a, b and f hold the full
    // state expected after a step, not just the colour that the step sets.
    struct Step {
        bool off;
        char which;
        rtl::Variant color;
        vcl::TColor a, b, f;
        bool active;
    } steps[] = {
        {false, 'A', rtl::Variant(int32_t(vcl::clRed)), vcl::clRed, TTrivonaDBgrid::DefaultFilaB, TTrivonaDBgrid::DefaultFoco, true},
        {false, 'b', rtl::Variant(int32_t(vcl::clLime)), vcl::clRed, vcl::clLime, TTrivonaDBgrid::DefaultFoco, true},
        {false, 'F', rtl::Variant(int32_t(vcl::clNavy)), vcl::clRed, vcl::clLime, vcl::clNavy, true},
        {false, 'A', rtl::Variant::Null(), vcl::clRed, vcl::clLime, vcl::clNavy, true},
        {true, 'G', rtl::Variant::Null(), vcl::clRed, vcl::clLime, vcl::clNavy, false},
        {false, 'G', rtl::Variant::Null(), TTrivonaDBgrid::DefaultFilaA, TTrivonaDBgrid::DefaultFilaB,
         TTrivonaDBgrid::DefaultFoco, true},
    };
    for (const auto& s : steps) {
        // The letter picks the target, in either case: A and B for the alternating rows, F for the
        // focus. A null colour with A keeps the red set before. Switching off with G clears only
        // the active flag and keeps the three colours, while G with off false restores all the
        // defaults and turns the colours on again.
        grid.EstablecerColores(s.off, s.which, s.color);
        EXPECT_EQ(grid.ColorFilaA, s.a) << s.which;
        EXPECT_EQ(grid.ColorFilaB, s.b) << s.which;
        EXPECT_EQ(grid.ColorFoco, s.f) << s.which;
        EXPECT_EQ(grid.ColoresActivos, s.active) << s.which;
    }
    EXPECT_THROW(grid.EstablecerColores(false, 'Z', rtl::Variant::Null()), rtl::Exception);
    // The last step restored the defaults, so only the focus colour differs from them here. Row 0
    // takes colour A and row 1 colour B, but the focus wins over both: row 1 with focus is blue
    // with white text.
    grid.EstablecerColores(false, 'F', rtl::Variant(int32_t(vcl::clBlue)));
    EXPECT_EQ(grid.RowBackground(0, false), vcl::ToQColor(TTrivonaDBgrid::DefaultFilaA));
    EXPECT_EQ(grid.RowBackground(1, false), vcl::ToQColor(TTrivonaDBgrid::DefaultFilaB));
    EXPECT_EQ(grid.RowBackground(1, true), QColor(0, 0, 255));
    EXPECT_EQ(grid.RowForeground(1, true), QColor(Qt::white));
    // With the colours off the rows no longer alternate, so neighbouring rows share one
    // background.
    grid.EstablecerColores(true, 'G', rtl::Variant::Null());
    EXPECT_EQ(grid.RowBackground(0, false), grid.RowBackground(1, false));
}

TEST_F(ComponentsTest, NavigatorButtonsMoveTheDatasetAndCarryHints) {
    data::TClientDataSet cds("Cds", {{"N", data::ftInteger}});
    for (int i = 1; i <= 3; ++i) {
        cds.Append();
        cds.FieldByName("N").SetAsInteger(i);
        cds.Post();
    }
    // Appending leaves the cursor on the last record. Going back to the first is what makes Prior
    // disabled and Next enabled in the checks below.
    cds.First();
    data::TDataSource source("Dts", &cds);
    TVNavegador nav;
    nav.SetDataSource(&source);
    // Counts the children by class name to make sure that just the four movement buttons exist,
    // although the package's hint list has twelve texts.
    int navButtons = 0;
    for (QObject* child : nav.children())
        if (vcl::ClassName(child) == "TNavButton") ++navButtons;
    EXPECT_EQ(navButtons, 4);
    EXPECT_FALSE(nav.Button(nbPrior)->isEnabled());
    EXPECT_TRUE(nav.Button(nbNext)->isEnabled());
    // The clicks act on the dataset through the data source, and the buttons follow its position:
    // at record 3 of 3 Next is disabled, and Prior then steps back to record 2.
    nav.Button(nbLast)->click();
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_FALSE(nav.Button(nbNext)->isEnabled());
    nav.Button(nbPrior)->click();
    EXPECT_EQ(cds.RecNo(), 2);
    // Without hints of its own the package's texts show; the frame appends them.
    EXPECT_EQ(nav.Hints().Count(), 0);
    EXPECT_EQ(nav.Button(nbFirst)->toolTip().toStdString(), BtnHintOpcion[0]);
    for (const auto& h : BtnHintOpcion) nav.AddHint(h);
    EXPECT_EQ(nav.Hints().Count(), 12);
    rtl::TStringList own{"Ir al primero", "Atrás", "Adelante", "Ir al último"};
    // Hints are matched to buttons by position, so the fourth text belongs to nbLast.
    nav.SetHints(own);
    EXPECT_EQ(nav.Button(nbLast)->toolTip(), "Ir al último");
}

TEST_F(ComponentsTest, HelpLinkShowsTheEntriesOfTheClickedLabel) {
    ScriptedDialogs dialogs;
    dialogs.ExpectMessage("ayuda/VLoskarn.htm");
    TVInfoAyuda ayuda;
    QLabel label("Clase de Nómina");
    QLabel other("Otra");
    // Registration takes two calls: this one ties the help entries to the label, the next one adds
    // the field key. The message shown later combines the label's own text, the key and the
    // entries.
    ayuda.AsignarEventosMouseDown({&label}, rtl::VarArrayOf({rtl::Variant("ayuda/VLoskarn.htm"), rtl::Variant("x")}));
    ayuda.CrearLlavesInformacion("cod_tnom", "cod_tnom", &label);
    QTest::mouseClick(&other, Qt::LeftButton);  // no help on it: no question
    // Only a press is sent, with no release, because the help opens on mouse down. The single
    // recorded call also shows that the click on the other label opened nothing.
    QTest::mousePress(&label, Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const std::string& text = dialogs.Calls()[0].Text;
    EXPECT_NE(text.find("Clase de Nómina"), std::string::npos) << text;
    EXPECT_NE(text.find("Campo: cod_tnom"), std::string::npos) << text;
    EXPECT_EQ(ayuda.Entradas(&label), (std::vector<std::string>{"ayuda/VLoskarn.htm", "x"}));
    // An empty answer still shows something sensible.
    ayuda.AsignarEventosMouseDown({&label}, rtl::VarArrayCreate(0, -1));
    // The empty assignment takes the place of the two earlier entries, so the text falls back to
    // the notice that nothing is registered.
    EXPECT_NE(ayuda.TextoAyuda(&label).find("No hay información registrada"), std::string::npos);
}

TEST_F(ComponentsTest, AboutBoxShowsItsSixTextsModally) {
    ScriptedDialogs dialogs;
    std::vector<std::string> shown;
    // The callback runs when the form is shown modally, so it reads the texts as the user would
    // see them. Its return value becomes the result of ShowModal.
    dialogs.ExpectForm("FrmGnAcerc", [&](vcl::TForm& f) {
        auto& box = dynamic_cast<TFrmGnAcerc&>(f);
        for (int i = 0; i < 6; ++i) shown.push_back(box.Texto(i));
        return vcl::mrOk;
    });
    vcl::TForm frame;
    auto* box = new TFrmGnAcerc(&frame);
    EXPECT_EQ(frame.ComponentList().back(), box);  // created with the frame as owner
    box->PGn_Acercade("Reporte de Transferencias", "VZafrel", "15/01/2025 10:00:00", "3.1", "2025-01-15", "1.0.0");
    EXPECT_EQ(box->ShowModal(), vcl::mrOk);
    EXPECT_EQ(shown, (std::vector<std::string>{"Reporte de Transferencias", "VZafrel", "15/01/2025 10:00:00", "3.1",
                                               "2025-01-15", "1.0.0"}));
    // The box goes before its owner, which is still in scope. This relies on the destroyed box
    // leaving the frame's component list, or the frame would delete it a second time.
    delete box;
}

TEST_F(ComponentsTest, SuiteClassesLoadFromAFormResource) {
    const char* ui = R"(<ui version="4.0"><widget class="QWidget" name="FrmPrueba">
      <widget class="TVZDBQbe" name="DBQbe1">
        <property name="Caption"><string>&amp;Selección</string></property>
        <property name="Hint"><string>Selección y ordenamientos</string></property>
        <property name="Flat"><bool>true</bool></property>
        <property name="PermiteFiltro"><bool>false</bool></property>
        <property name="SQLUpperCase"><bool>true</bool></property>
      </widget>
      <widget class="TVPField" name="vpfltnomi">
        <property name="Variables"><stringlist><string>cod_tnom</string><string>nom_tnom</string></stringlist></property>
        <property name="Titulo"><string> Lista Tipo de Nómina</string></property>
        <property name="DataBaseName"><string>DBTrivona</string></property>
        <property name="OnClick"><string>vpfltnomiClick</string></property>
      </widget>
      <widget class="TVNotas" name="NotasTrivona">
        <property name="TituloForma"><string>Reporte de Transferencias</string></property>
        <property name="Forma"><string>FrmZafrel</string></property>
      </widget>
      <widget class="TVzCmbCodigo" name="cmbEmpresa"><property name="OnChange"><string>cmbEmpresaChange</string></property></widget>
      <widget class="TTrivonaDBgrid" name="DBGFrm"><property name="ColorFoco"><string>clBlue</string></property>
        <property name="ColorFilaB"><string>clWhite</string></property></widget>
      <widget class="TVNavegador" name="VNavegador1"/>
      <object class="TVInfoAyuda" name="VInfoAyuda1"/>
    </widget></ui>)";
    TFrmCliAncestro form;
    form.LoadFromUiText(ui);
    int clicks = 0, changes = 0;
    // The names must match the OnClick and OnChange texts in the resource. Both handlers are
    // registered before BindHandlers, which joins them to the controls.
    form.RegisterHandler("vpfltnomiClick", [&](QObject*) { ++clicks; });
    form.RegisterHandler("cmbEmpresaChange", [&](QObject*) { ++changes; });
    form.BindHandlers();
    auto* qbe = form.Component<TVZDBQbe>("DBQbe1");
    // The XML entity in the resource is decoded on loading, so the caption holds a plain
    // ampersand.
    EXPECT_EQ(qbe->Caption(), "&Selección");
    EXPECT_TRUE(qbe->Flat());
    EXPECT_TRUE(qbe->SQLUpperCase);
    auto* field = form.Component<TVPField>("vpfltnomi");
    EXPECT_EQ(field->Variables.Count(), 2);
    EXPECT_EQ(field->Variables[1], "nom_tnom");
    // The leading space is part of the title and must survive loading.
    EXPECT_EQ(field->Titulo, " Lista Tipo de Nómina");
    EXPECT_EQ(field->Name(), "vpfltnomi");
    field->click();
    EXPECT_EQ(clicks, 1);
    auto* combo = form.Component<TVzCmbCodigo>("cmbEmpresa");
    combo->ItemsAdd("Uno");
    combo->Codigos().Add("1");
    // UserSelect acts as a user's choice and so runs the change event, unlike SetItemIndex.
    combo->UserSelect(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form.Component<TVNotas>("NotasTrivona")->Forma, "FrmZafrel");
    EXPECT_EQ(form.Component<TTrivonaDBgrid>("DBGFrm")->ColorFoco, vcl::clBlue);
    EXPECT_NE(form.Component<TVInfoAyuda>("VInfoAyuda1"), nullptr);
    // Class tests count derived classes: the date picker is a speed button too.
    int speedButtons = 0;
    for (QObject* c : form.ComponentList())
        if (dynamic_cast<vcl::TSpeedButton*>(c)) ++speedButtons;
    // The three are DBQbe1, vpfltnomi and NotasTrivona. Buttons inside the navigator do not add to
    // the count.
    EXPECT_EQ(speedButtons, 3);
}

// The button works by rewriting a dataset's command text, which a plain TDataSet lacks. After the
// refusal it has no usable dataset, so Vquery and Click raise too.
TEST_F(ComponentsTest, SelectionButtonRefusesADatasetWithoutCommandText) {
    TVZDBQbe qbe;
    data::TDataSet plain("Plain");
    EXPECT_THROW(qbe.SetDataset(&plain), rtl::Exception);
    EXPECT_THROW(qbe.Vquery(" AND 1=0"), rtl::Exception);
    EXPECT_THROW(qbe.Click(), rtl::Exception);
}

}  // namespace
