/*
 * Implements the suite's family of small glyph buttons. They share one base constructor that sets
 * up the picture and size, and each subclass mainly supplies a glyph name. Property values arrive
 * by name through SetPublishedProperty: a class handles the names it knows and passes the rest to
 * its base. The date button also overrides the click to run a calendar dialog.
 */
#include "platform/suite/Buttons.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/Suite.h"
#include "platform/vcl/Dialogs.h"

namespace suite {

// Accepts either a real string list or one text that SetText splits into lines. Earlier entries
// are cleared first, because Add would otherwise append to them.
void ReadStringList(const QVariant& value, rtl::TStringList& out) {
    out.Clear();
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString& s : value.toStringList()) out.Add(s.toStdString());
    } else {
        out.SetText(value.toString().toStdString());
    }
}

TSuiteButton::TSuiteButton(const char* glyphName, QWidget* parent) : vcl::TSpeedButton(parent) {
    InitSuiteResources();
    // Without a matching bitmap the button simply has no glyph. The bitmap is treated as two
    // images side by side.
    if (vcl::BitmapResourceExists(glyphName)) {
        SetGlyph(vcl::LoadBitmapResource(glyphName));
        SetNumGlyphs(2);
    }
    resize(25, 25);
}

TVzFecha::TVzFecha(QWidget* parent) : TSuiteButton("Fecha", parent) {}

void TVzFecha::Click() {
    std::optional<rtl::TDateTime> initial;
    rtl::TDateTime current;
    // The dialog gets a starting date only if the stored text parses as one.
    if (TextoFecha != kUnknown && rtl::TryStrToDate(TextoFecha, current)) initial = current;
    std::string caption = Hint().empty() ? "Fecha" : Hint();
    std::optional<rtl::TDateTime> picked = vcl::CalendarDialog(caption, initial);
    // Cancelling replaces an earlier date with kUnknown. The field is set before the inherited
    // Click, so whatever that runs sees the new value.
    TextoFecha = picked ? rtl::DateToStr(*picked) : std::string(kUnknown);
    TSpeedButton::Click();
}

bool TVzFecha::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "TextoFecha") { TextoFecha = value.toString().toStdString(); return true; }
    return TSuiteButton::SetPublishedProperty(name, value);
}

TVPField::TVPField(QWidget* parent) : TSuiteButton("VPFIELD", parent) {}

// Returns true once a name is handled. Lists are replaced as a whole through ReadStringList.
bool TVPField::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Consulta") { ReadStringList(value, Consulta); return true; }
    if (name == "Variables") { ReadStringList(value, Variables); return true; }
    if (name == "Titulos") { ReadStringList(value, Titulos); return true; }
    if (name == "Destino") { ReadStringList(value, Destino); return true; }
    if (name == "Titulo") { Titulo = value.toString().toStdString(); return true; }
    if (name == "LookUpField") { LookUpField = value.toString().toStdString(); return true; }
    if (name == "DataBaseName") { DataBaseName = value.toString().toStdString(); return true; }
    return TSuiteButton::SetPublishedProperty(name, value);
}

TVPQuery::TVPQuery(QWidget* parent) : TSuiteButton("VPQUERY", parent) {}

bool TVPQuery::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Programa") { Programa = value.toString().toStdString(); return true; }
    if (name == "Usuario") { Usuario = value.toString().toStdString(); return true; }
    return TSuiteButton::SetPublishedProperty(name, value);
}

TVzDivPol::TVzDivPol(QWidget* parent) : TSuiteButton("VzDivPol", parent) {}
TVzHora::TVzHora(QWidget* parent) : TSuiteButton("VzHora", parent) {}
TVNivel::TVNivel(QWidget* parent) : TSuiteButton("VNivel", parent) {}

}  // namespace suite
