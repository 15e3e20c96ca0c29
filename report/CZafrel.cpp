#include "report/CZafrel.h"

#include <exception>

#include "appserver/LocalServerObject.h"
#include "framework/DLLUFORM.h"
#include "framework/InicioSesion.h"
#include "framework/UPARAREP.h"
#include "framework/UPARAREPVars.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/designer/Designer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "report/DZafrel.h"
#include "report/UZafrel.h"

namespace zafrel {

TDtmZafrel* DtmZafrel = nullptr;
TFrmZafrel* FrmZafrel = nullptr;
// Captura, the lookup dialog, is a variable of its own unit (DLLUFORM).
TfrmFormaReporte* gFrmReporte = nullptr;

namespace {

bool gDescargaPendiente = false;

// The W getters hand out the addresses of these: they live in the module's
// image and stay valid while it is loaded.
constexpr char16_t kGuidNetW[] = u"{74A88C72-8B0F-436E-A69C-37936FD3B4B4}";
constexpr char16_t kNameNetW[] = u"VZafrelBD.VZafrel";
// The token's build setting is ASCII, so it widens character by character.
struct TokenW {
    char16_t text[17]{};
    constexpr TokenW() {
        for (int i = 0; i < 16 && kSvrPublicT[i]; ++i) text[i] = static_cast<char16_t>(kSvrPublicT[i]);
    }
};
constexpr TokenW kPublicTW;

constexpr auto TokenValido = [] {
    int n = 0;
    for (; kSvrPublicT[n]; ++n)
        if (!((kSvrPublicT[n] >= '0' && kSvrPublicT[n] <= '9') || (kSvrPublicT[n] >= 'a' && kSvrPublicT[n] <= 'f')))
            return false;
    return n == 16;
}();
static_assert(TokenValido, "the public key token must be 16 lower-case hexadecimal digits");

void PonerTexto(ZfBSTR* result, const char16_t* texto) {
    if (!result) return;
    ZfBSTR nuevo = ZfSysAllocString(texto);
    if (!nuevo) throw std::bad_alloc();
    ZfSysFreeString(*result);
    *result = nuevo;
}

// The local server object lives in this module: its class is registered
// in the module's own registry the first time a load needs it.
void RegistrarServidorLocal() {
    auto& registry = remote::ClassRegistry::Instance();
    if (!registry.IsRegistered(appserver::kLocalServerClassId)) appserver::RegisterLocalServerObject(registry);
}

template <class T>
void Liberar(T*& objeto) {
    T* o = objeto;
    objeto = nullptr;
    delete o;
}

}  // namespace

void CrearFormas() {
    DtmZafrel = new TDtmZafrel(&vcl::Application());
    FrmZafrel = new TFrmZafrel(&vcl::Application());
    // The resource marks the form visible: it shows at once, and its show
    // handler (the whole sign-on) runs inside its creation.
    FrmZafrel->Mostrar();
    Captura = new TCaptura(&vcl::Application());
    gFrmReporte = FrmZafrel;
}

ZfWindowHandle CargarModulo(const std::array<std::string, 8>& t) {
    try {
        // A running report request holds the objects of this load: a new
        // load may not replace them under it.
        if (FrmZafrel && FrmZafrel->ReporteEnCurso())
            throw rtl::Exception("El módulo está generando un reporte; no se puede cargar de nuevo mientras termina.");
        // A load while loaded replaces the previous objects instead of
        // leaving them open behind the new ones.
        if (FrmZafrel || DtmZafrel || Captura) DescargarModulo();
        gStServidor = t[2];
        gStParUsuario = t[3];
        gStParClave = t[4];
        gStDerechos = t[5];
        gStFiltro = t[6];
        gStDatoLogin = t[1];
        if (!rtl::Trim(gStFiltro).empty()) {
            std::vector<std::string> items;
            AnalizarFiltro(gStFiltro, items);
            gSlFiltro = std::make_unique<rtl::TStringList>();
            for (const auto& item : items) gSlFiltro->Add(item);
        }
        gStProtocolo = t[0];
        gStSvrGuid = kSvrGuid;
        gStSvrName = kSvrName;
        gStSvrGuidNet = kSvrGuidNet;
        gStSvrNameNet = kSvrNameNet;
        gStSvrPublicT = kSvrPublicT;
        SepararVersion(t[7], gStVersionCli, gStFechaCli);
        RegistrarServidorLocal();
        // The report's preview offers its template to the designer.
        reportengine::PreviewWindow::SetDefaultEditor(reportengine::EditInDesigner);
        CrearFormas();
    } catch (...) {
        // Nothing may cross back into the host from here: what went wrong
        // goes to the application's error handling, as an error of the
        // start-up does.
        vcl::Application().HandleException(nullptr, std::current_exception());
    }
    return gFrmReporte ? gFrmReporte->Handle() : 0;
}

namespace {

// Closes the form as the unload does; what goes wrong there goes to the
// error display, and the unload goes on.
void CerrarFormaDescargando() {
    try {
        FrmZafrel->Close();
    } catch (...) {
        vcl::Application().HandleException(FrmZafrel, std::current_exception());
    }
}

}  // namespace

bool DescargaPendiente() { return gDescargaPendiente; }

void CompletarDescargaPendiente() {
    if (!gDescargaPendiente) return;
    gDescargaPendiente = false;
    if (FrmZafrel) CerrarFormaDescargando();
    TFrmZafrel* forma = FrmZafrel;
    TDtmZafrel* modulo = DtmZafrel;
    FrmZafrel = nullptr;
    DtmZafrel = nullptr;
    gFrmReporte = nullptr;
    if (Captura) Liberar(Captura);
    // In the order of the unload: the form, then the data module.
    if (forma) {
        forma->hide();
        forma->setEnabled(false);
        forma->deleteLater();
    }
    if (modulo) {
        // Its datasets must not keep the connection that goes with the form.
        modulo->AsignarConexion(nullptr);
        modulo->deleteLater();
    }
    OlvidarClave();
}

void DescargarModulo() {
    if (FrmZafrel && FrmZafrel->ReporteEnCurso()) {
        gDescargaPendiente = true;
        return;
    }
    gDescargaPendiente = false;
    if (FrmZafrel) {
        CerrarFormaDescargando();
        gFrmReporte = nullptr;
        Liberar(FrmZafrel);
    }
    gFrmReporte = nullptr;
    if (Captura) Liberar(Captura);
    if (DtmZafrel) Liberar(DtmZafrel);
    OlvidarClave();
}

}  // namespace zafrel

using namespace zafrel;

namespace {

std::string Texto(ZfBSTR s) { return host::BstrToUtf8(s); }
std::string TextoW(const char16_t* s) { return host::Utf16ToUtf8(std::u16string_view(s ? s : u"", host::Utf16Length(s))); }

}  // namespace

extern "C" {

ZfWindowHandle VOpLoadDll(int32_t, ZfBSTR p2, ZfBSTR p3, ZfBSTR p4, ZfBSTR p5, ZfBSTR p6, ZfBSTR p7, ZfBSTR p8,
                          ZfBSTR p9) {
    return CargarModulo({Texto(p2), Texto(p3), Texto(p4), Texto(p5), Texto(p6), Texto(p7), Texto(p8), Texto(p9)});
}

ZfWindowHandle VOpLoadDllW(int32_t, const char16_t* p2, const char16_t* p3, const char16_t* p4, const char16_t* p5,
                           const char16_t* p6, const char16_t* p7, const char16_t* p8, const char16_t* p9) {
    return CargarModulo(
        {TextoW(p2), TextoW(p3), TextoW(p4), TextoW(p5), TextoW(p6), TextoW(p7), TextoW(p8), TextoW(p9)});
}

void VOpUnLoadDll() {
    try {
        DescargarModulo();
    } catch (...) {
        vcl::Application().HandleException(nullptr, std::current_exception());
    }
}

void getServerGuidNet(ZfBSTR* result) { PonerTexto(result, kGuidNetW); }
void getServerNameNet(ZfBSTR* result) { PonerTexto(result, kNameNetW); }
void getServerPublicT(ZfBSTR* result) { PonerTexto(result, kPublicTW.text); }

void getServerGuidNetW(const char16_t** text) {
    if (text) *text = kGuidNetW;
}
void getServerNameNetW(const char16_t** text) {
    if (text) *text = kNameNetW;
}
void getServerPublicTW(const char16_t** text) {
    if (text) *text = kPublicTW.text;
}

void CambiarAltura(int32_t Alto) {
    if (gFrmReporte) gFrmReporte->CambiarAltura(Alto);
}

void CambiarTamano(int32_t Alto, int32_t Ancho) {
    if (gFrmReporte) gFrmReporte->CambiarTamano(Alto, Ancho);
}

void CambiarTamanoW(ZfUStr Alto, ZfUStr Ancho) {
    // One reference on each for the call's duration.
    host::UString alto = host::UString::Share(Alto);
    host::UString ancho = host::UString::Share(Ancho);
    const int32_t a = rtl::StrToInt(alto.ToUtf8());
    const int32_t b = rtl::StrToInt(ancho.ToUtf8());
    CambiarTamano(a, b);
}

}  // extern "C"
