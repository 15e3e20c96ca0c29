/*
 * Registers a factory for each of the suite's components under its class name and loads the
 * compiled-in glyph resource. Registration runs the resource step first, so a program that
 * registers need not ask for the glyphs separately. Each of the two steps has its own once-flag,
 * so repeated or concurrent calls do the work a single time.
 */
#include "platform/suite/Suite.h"

#include <mutex>

#include <QDir>

#include "platform/suite/Buttons.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VInfoAyuda.h"
#include "platform/suite/VNavegador.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Form.h"

// Outside any namespace, as the resource compiler's initialiser wants.
static void InitSuiteGlyphResource() { Q_INIT_RESOURCE(suite_glyphs); }

namespace suite {
namespace {

// W must derive from QObject and have a constructor taking a QWidget*. The result is a bare
// pointer owned by its Qt parent; with a null parent the caller owns it.
template <class W>
vcl::ComponentFactory Make() {
    return [](QWidget* parent) -> QObject* { return new W(parent); };
}

}  // namespace

void InitSuiteResources() {
    static std::once_flag once;
    std::call_once(once, [] { InitSuiteGlyphResource(); });
}

void RegisterSuiteClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // This nested call_once is on another flag; sharing one flag would deadlock here.
        InitSuiteResources();
        vcl::RegisterComponentClass("TVzCmbCodigo", Make<TVzCmbCodigo>());
        vcl::RegisterComponentClass("TVzFecha", Make<TVzFecha>());
        vcl::RegisterComponentClass("TVZDBQbe", Make<TVZDBQbe>());
        vcl::RegisterComponentClass("TVPField", Make<TVPField>());
        vcl::RegisterComponentClass("TVPQuery", Make<TVPQuery>());
        vcl::RegisterComponentClass("TVzDivPol", Make<TVzDivPol>());
        vcl::RegisterComponentClass("TVzHora", Make<TVzHora>());
        vcl::RegisterComponentClass("TVNivel", Make<TVNivel>());
        vcl::RegisterComponentClass("TVNotas", Make<TVNotas>());
        vcl::RegisterComponentClass("TVNavegador", Make<TVNavegador>());
        vcl::RegisterComponentClass("TTrivonaDBgrid", Make<TTrivonaDBgrid>());
        // A plain QObject, not a widget: the parent only owns it, and nothing is drawn on the
        // form.
        vcl::RegisterComponentClass("TVInfoAyuda",
                                    [](QWidget* parent) -> QObject* { return new TVInfoAyuda(parent); });
    });
}

}  // namespace suite
