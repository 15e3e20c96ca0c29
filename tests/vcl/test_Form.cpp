/*
 * Tests TForm from loading a .ui description to closing the window. The resource tests follow a
 * fixed sequence: load the text, register handlers under the names the resource uses, bind them,
 * then show the form. The keyboard tests drive shown forms with simulated keys and look at the
 * focus, the text or the number of button clicks that result. Forms built by hand cover closing,
 * held components and the default and cancel buttons.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTest>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;

namespace {

// Two panels side by side, each with boxes; the second panel's controls are
// listed before the first's only by TabOrder. A hidden box and a disabled one
// must be skipped; a label never takes the focus.
const char* kTabUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>FrmTab</class>
 <widget class="QWidget" name="FrmTab">
  <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>200</height></rect></property>
  <property name="windowTitle"><string>Orden de tabulación</string></property>
  <property name="OnShow"><string>FormShow</string></property>
  <property name="visible"><bool>true</bool></property>
  <widget class="TPanel" name="Panel1">
   <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>200</height></rect></property>
   <property name="TabOrder"><number>1</number></property>
   <property name="Caption"><string>uno</string></property>
   <widget class="QLineEdit" name="EdtA"><property name="TabOrder"><number>1</number></property>
    <property name="geometry"><rect><x>5</x><y>5</y><width>80</width><height>20</height></rect></property></widget>
   <widget class="QLineEdit" name="EdtB"><property name="TabOrder"><number>0</number></property>
    <property name="geometry"><rect><x>5</x><y>30</y><width>80</width><height>20</height></rect></property></widget>
   <widget class="QLabel" name="Label1"><property name="text"><string>Etiqueta</string></property></widget>
  </widget>
  <widget class="TPanel" name="Panel2">
   <property name="geometry"><rect><x>200</x><y>0</y><width>200</width><height>200</height></rect></property>
   <property name="TabOrder"><number>0</number></property>
   <widget class="QLineEdit" name="EdtC">
    <property name="geometry"><rect><x>5</x><y>5</y><width>80</width><height>20</height></rect></property></widget>
   <widget class="QLineEdit" name="EdtOculto"><property name="visible"><bool>false</bool></property></widget>
   <widget class="QLineEdit" name="EdtInactivo"><property name="enabled"><bool>false</bool></property></widget>
   <widget class="TBitBtn" name="BtnOk">
    <property name="Caption"><string>&amp;Aceptar</string></property>
    <property name="ModalResult"><string>mrOk</string></property>
    <property name="OnClick"><string>BtnOkClick</string></property>
    <property name="Hint"><string>Acepta</string></property>
    <property name="Tag"><number>7</number></property>
    <property name="geometry"><rect><x>5</x><y>60</y><width>80</width><height>25</height></rect></property>
   </widget>
   <widget class="QComboBox" name="CmbOrigen">
    <property name="OnChange"><string>CmbOrigenChange</string></property>
    <item><property name="text"><string>Prenómina</string></property></item>
    <item><property name="text"><string>Acumulados</string></property></item>
    <property name="currentIndex"><number>-1</number></property>
   </widget>
  </widget>
  <object class="TApplicationEvents" name="ApplicationEvents">
   <property name="OnModalBegin"><string>ModalBegin</string></property>
  </object>
  <widget class="QMenuBar" name="MnPrincipal">
   <widget class="QMenu" name="Archivo1">
    <property name="title"><string>&amp;Archivo</string></property>
    <addaction name="Imprimir1"/>
   </widget>
   <addaction name="Archivo1"/>
  </widget>
  <action name="Imprimir1"><property name="text"><string>Imprimir ...</string></property>
   <property name="OnClick"><string>BtnOkClick</string></property></action>
 </widget>
</ui>
)";

class FormTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureQtApp(); }
};

// Gives a null widget a printable name, so that a search that finds nothing fails the comparison
// instead of crashing the test.
std::string NameOf(QWidget* w) { return w ? w->objectName().toStdString() : "(none)"; }

TEST_F(FormTest, ComponentsComeInResourceOrderAndAreFoundByName) {
    TForm form;
    form.LoadFromUiText(kTabUi);
    std::vector<std::string> names;
    for (QObject* c : form.ComponentList()) names.push_back(c->objectName().toStdString());
    // The list follows the XML elements, each container ahead of its children. TabOrder has no
    // influence: EdtA precedes EdtB although its number is higher. Imprimir1 comes last because
    // its action element does, even though the menu refers to it earlier.
    EXPECT_EQ(names, (std::vector<std::string>{"Panel1", "EdtA", "EdtB", "Label1", "Panel2", "EdtC", "EdtOculto",
                                               "EdtInactivo", "BtnOk", "CmbOrigen", "ApplicationEvents",
                                               "MnPrincipal", "Archivo1", "Imprimir1"}));
    EXPECT_EQ(form.Name(), "FrmTab");
    EXPECT_EQ(form.Caption(), "Orden de tabulación");
    EXPECT_EQ(form.FindComponent("edta"), form.FindComponent("EdtA"));  // names compare without case
    EXPECT_EQ(form.FindComponent("NoEsta"), nullptr);
    EXPECT_NE(form.Component<TPanel>("Panel1"), nullptr);
    EXPECT_EQ(form.Component<TPanel>("Panel1")->Caption(), "uno");
    // Component raises an exception both for a name that exists with another type and for a
    // missing one, whereas FindComponent returns null for a missing name. Code that uses an
    // optional component must therefore go through FindComponent.
    EXPECT_THROW(form.Component<TPanel>("EdtA"), rtl::Exception);
    EXPECT_THROW(form.Component<TPanel>("Falta"), rtl::Exception);
    auto* ok = form.Component<TBitBtn>("BtnOk");
    EXPECT_EQ(ok->text(), "&Aceptar");
    EXPECT_EQ(ok->ModalResult, mrOk);
    EXPECT_EQ(GetTag(ok), 7);
    EXPECT_EQ(GetHint(ok), "Acepta");
    EXPECT_EQ(form.Component<QComboBox>("CmbOrigen")->count(), 2);
    // A QComboBox selects its first entry when an item is added to an empty list. The -1 from the
    // resource survives only if it is applied after the items.
    EXPECT_EQ(form.Component<QComboBox>("CmbOrigen")->currentIndex(), -1);
    EXPECT_EQ(form.Component<QMenu>("Archivo1")->actions().size(), 1);
}

TEST_F(FormTest, HandlersNamedByTheResourceAreBoundByName) {
    TForm form;
    form.LoadFromUiText(kTabUi);
    std::vector<std::string> calls;
    form.RegisterHandler("FormShow", [&](QObject* s) { calls.push_back("show:" + s->objectName().toStdString()); });
    form.RegisterHandler("BtnOkClick", [&](QObject* s) { calls.push_back("ok:" + s->objectName().toStdString()); });
    form.RegisterHandler("CmbOrigenChange", [&](QObject*) { calls.push_back("change"); });
    form.RegisterHandler("ModalBegin", [&](QObject*) { calls.push_back("modal"); });
    EXPECT_FALSE(form.isVisible()) << "shown before its handlers were bound";
    // The resource asks for a visible form, but loading only remembers that wish. Showing at once
    // would raise OnShow before FormShow had a handler.
    EXPECT_TRUE(form.VisibleInResource());
    // Must come after the registrations, because binding looks up each handler name found in the
    // resource and raises an exception for one it cannot find.
    form.BindHandlers();

    form.show();
    // The button and the menu action name the same handler. The sender passed to it tells them
    // apart, giving "ok:BtnOk" and then "ok:Imprimir1".
    form.Component<QPushButton>("BtnOk")->click();
    form.Component<QAction>("Imprimir1")->trigger();
    auto* combo = form.Component<QComboBox>("CmbOrigen");
    combo->setCurrentIndex(1);  // by program: no change event
    {
        testsupport::ScriptedDialogs dialogs;
        dialogs.ExpectMessage();
        // Starts a modal run, which reaches the form through its ApplicationEvents component and
        // calls ModalBegin. The scripted dialog answers at once, so no window waits for a user.
        ShowMessage("x");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"show:FrmTab", "ok:BtnOk", "ok:Imprimir1", "modal"}));
    form.hide();
}

TEST_F(FormTest, AHandlerNobodyRegisteredIsAnError) {
    TForm form;
    form.LoadFromUiText(kTabUi);
    // FormShow is registered so that binding gets past it. Of the names still lacking a handler,
    // the test expects the message to mention BtnOkClick.
    form.RegisterHandler("FormShow", [](QObject*) {});
    try {
        form.BindHandlers();
        FAIL() << "binding should fail";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("BtnOkClick"), std::string::npos) << e.what();
    }
}

TEST_F(FormTest, ResourceErrorsNameTheProblem) {
    // Four ways a resource can fail: a class that is not known, XML that breaks off, a wrong root
    // element and an enum value that does not exist. Only a part of each message is compared, so
    // the rest of the wording may change.
    struct Case {
        const char* xml;
        const char* part;
    } cases[] = {
        {"<ui><widget class=\"QWidget\" name=\"F\"><widget class=\"TNoExiste\" name=\"X\"/></widget></ui>",
         "unknown class TNoExiste"},
        {"<ui><widget class=\"QWidget\" name=\"F\"><widget class=\"QLineEdit\"", "line"},
        {"<nada/>", "not a .ui file"},
        {"<ui><widget class=\"QWidget\" name=\"F\"><widget class=\"QLineEdit\" name=\"E\">"
         "<property name=\"echoMode\"><enum>QLineEdit::Raro</enum></property></widget></widget></ui>",
         "bad value"},
    };
    for (const auto& c : cases) {
        TForm form;
        try {
            form.LoadFromUiText(c.xml);
            // Records the failure without leaving the loop, so the remaining cases are still
            // tried.
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
    TForm form;
    // A file that cannot be opened raises the operating system error type, which callers can tell
    // from a fault in the contents.
    EXPECT_THROW(form.LoadFromUi("/no/existe.ui"), rtl::EOSError);
}

TEST_F(FormTest, TabOrderRunsAcrossPanelsForwardsAndBackwards) {
    TForm form;
    form.LoadFromUiText(kTabUi);
    form.show();
    // Panel2 (TabOrder 0) comes first; inside Panel1, EdtB (0) before EdtA (1).
    struct Step {
        const char* from;
        bool forward;
        const char* to;
    } steps[] = {
        {"EdtC", true, "BtnOk"},      {"BtnOk", true, "CmbOrigen"}, {"CmbOrigen", true, "EdtB"},
        {"EdtB", true, "EdtA"},       {"EdtA", true, "EdtC"},        // wraps around
        {"EdtC", false, "EdtA"},      {"EdtB", false, "CmbOrigen"}, {"BtnOk", false, "EdtC"},
    };
    // Going forward from EdtC, the search passes over the hidden EdtOculto and the disabled
    // EdtInactivo and reaches BtnOk. From CmbOrigen, the last control of Panel2, it enters Panel1
    // at EdtB, whose TabOrder is 0, and from EdtA it wraps back to EdtC. Backwards the same ring
    // is walked in reverse, so EdtC leads to EdtA.
    for (const auto& s : steps) {
        auto* from = form.Component<QWidget>(s.from);
        EXPECT_EQ(NameOf(form.FindNextControl(from, s.forward, true, false)), s.to)
            << s.from << (s.forward ? " forwards" : " backwards");
    }
    // Limited to the control's parent, the search stays inside Panel1.
    EXPECT_EQ(NameOf(form.FindNextControl(form.Component<QWidget>("EdtA"), true, true, true)), "EdtB");
    // A disabled panel takes its controls out of the order.
    form.Component<QWidget>("Panel2")->setEnabled(false);
    // From the same start the search wrapped to EdtC above; with Panel2 disabled it comes back to
    // EdtB in Panel1.
    EXPECT_EQ(NameOf(form.FindNextControl(form.Component<QWidget>("EdtA"), true, true, false)), "EdtB");
    form.hide();
}

TEST_F(FormTest, KeyPreviewSeesTabBeforeTheControlAndMayConsumeIt) {
    TForm form;
    form.LoadFromUiText(kTabUi);
    // Lets the form's OnKeyPress see a key before the focused control does.
    form.KeyPreview = true;
    std::vector<int> keys;
    form.OnKeyPress = [&](QObject*, char16_t& key) {
        keys.push_back(key);
        if (key == u'\t') {
            // Moves the focus from the handler itself; Shift decides the direction, as the key
            // value is the same tab character either way.
            form.SelectNext(form.ActiveControl(), !ShiftIsDown(), true);
            // The key is passed by reference, and zero marks it as consumed. Left unchanged, the
            // tab would go on to the control and could move the focus a second time.
            key = 0;
        }
    };
    form.show();
    // QApplication::focusWidget() reports a widget only within the active window, so the form has
    // to be made active before the focus checks.
    QApplication::setActiveWindow(&form);
    auto* c = form.Component<QLineEdit>("EdtC");
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Tab);
    EXPECT_EQ(NameOf(QApplication::focusWidget()), "BtnOk");
    // Qt sends Shift+Tab as its own key, Key_Backtab, yet the handler receives '\t' again. That is
    // why the recorded keys hold two tabs before the 'x'.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(NameOf(QApplication::focusWidget()), "EdtC");
    QTest::keyClick(c, Qt::Key_X);
    EXPECT_EQ(c->text(), "x");  // other keys pass on
    EXPECT_EQ(keys, (std::vector<int>{'\t', '\t', 'x'}));
    form.hide();
}

TEST_F(FormTest, CloseAsksTheCloseEventWhatToDo) {
    struct Case {
        TCloseAction action;
        bool visibleAfter;
    } cases[] = {{caNone, true}, {caHide, false}};
    for (const auto& c : cases) {
        TForm form;
        form.show();
        int asked = 0;
        // The action arrives preset to caHide, so a handler that leaves it alone lets the form
        // hide. Changing it to caNone keeps the form on screen.
        form.OnClose = [&](QObject*, TCloseAction& a) {
            ++asked;
            EXPECT_EQ(a, caHide);
            a = c.action;
        };
        form.Close();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(form.isVisible(), c.visibleAfter);
    }
}

TEST_F(FormTest, NonVisualComponentsHeldByTheForm) {
    TForm form;
    struct Thing {
        int value = 3;
    };
    // Thing has no QObject base, so it cannot be a Qt child. The form takes ownership through the
    // unique_ptr and lists it under the given name, while Component<Thing> hands back the same
    // pointer that AddNonVisual returned.
    Thing* t = form.AddNonVisual<Thing>("DtsFrm", std::make_unique<Thing>());
    EXPECT_EQ(form.Component<Thing>("DtsFrm"), t);
    EXPECT_EQ(form.ComponentList().back()->objectName(), "DtsFrm");
}


// Enter and Escape as a user presses them in a shown form: Enter presses the
// default button from a box that does not use it (a focused button presses
// itself), Escape the cancel button; a multi-line box and a cell being
// edited keep both keys for themselves.
TEST_F(FormTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* line = new QLineEdit(&form);
    auto* memo = new QPlainTextEdit(&form);
    auto* grid = new QTableWidget(1, 1, &form);
    grid->setItem(0, 0, new QTableWidgetItem("a"));
    auto* ok = new QPushButton("&Preliminar", &form);
    ok->setDefault(true);
    auto* other = new QPushButton("&Imprimir", &form);
    auto* cancel = new TBitBtn(&form);
    cancel->Cancel = true;
    // The element type is spelled out because the pointers have different classes, and a braced
    // list in a range-for cannot deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{line, memo, grid, ok, other, cancel}) layout->addWidget(w);
    int oks = 0, others = 0, cancels = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    QObject::connect(other, &QPushButton::clicked, [&] { ++others; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    form.show();
    form.activateWindow();
    // Lets the show and activation events take effect before any key is sent, since the focus
    // depends on the window being active.
    QApplication::processEvents();
    auto press = [](QWidget* w, Qt::Key k) {
        w->setFocus();
        QApplication::processEvents();
        // The key goes to whatever holds the focus after setFocus, as a real key press would, and
        // not necessarily to w itself.
        QTest::keyClick(QApplication::focusWidget(), k);
    };

    press(line, Qt::Key_Return);
    // Qt treats the main Return key and the keypad Enter as different keys. Both must press the
    // default button, hence two clicks on ok.
    press(line, Qt::Key_Enter);
    EXPECT_EQ(oks, 2);
    // The focused button takes Return for itself: others rises to 1 while the default button stays
    // at 2.
    press(other, Qt::Key_Return);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(oks, 2);
    press(line, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);

    memo->setFocus();
    QTest::keyClicks(memo, "uno");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "dos");
    EXPECT_EQ(memo->toPlainText().toStdString(), "uno\ndos");
    // Unlike Return, which the memo turned into a line break, Escape goes on to the cancel button
    // and raises its count to 2.
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_EQ(cancels, 2) << "Escape is no key of a text box";

    grid->setFocus();
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    // The cell editor is a child of the grid that takes the focus when it opens. Checking this
    // first keeps the following keys from going to a null pointer or to the grid itself.
    ASSERT_TRUE(editor && editor != grid && grid->isAncestorOf(editor));
    QTest::keyClicks(editor, "bc");
    QTest::keyClick(editor, Qt::Key_Escape);  // drops the edit
    EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "a");
    // Closed editors are removed with deleteLater, and processEvents does not carry out such
    // deletions. They are sent explicitly so that the next edit starts with a fresh editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor goes
    grid->editItem(grid->item(0, 0));
    QApplication::processEvents();
    // Fetched again because the earlier pointer refers to the editor that has just been deleted.
    editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != grid && grid->isAncestorOf(editor));
    QTest::keyClicks(editor, "z");
    QTest::keyClick(editor, Qt::Key_Return);  // ends the edit
    QApplication::processEvents();  // the edit is committed from the event loop
    // Typing "z" replaced the old "a" rather than extending it, which shows that the editor opens
    // with its text selected.
    EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "z");
    // Both counts are as they were before the cell edits, so neither the Return nor the Escape
    // typed in an editor reached a button.
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 2);

    // A disabled default button is not pressed, nor is another in its place.
    ok->setEnabled(false);
    press(line, Qt::Key_Return);
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(others, 1);
}

}  // namespace
