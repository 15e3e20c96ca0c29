// A stand-in report module for the host's tests: it exports the twelve
// entry points with the declared signatures, records every call, reads and
// empties the launch markers as the real start-up does, and shows a plain
// form whose native window id it returns.
//
// Records go to an in-memory log (FakeModuleLog, for tests in the same
// process) and, when ZAFREL_FAKE_MODULE_LOG names a file, to that file.
// ZAFREL_FAKE_MODULE_MODE changes the load: "quit" asks the host's loop to
// end, "dialog" opens a modal message box first, "nohandle" returns 0,
// "throw" raises a conversion error. The key is never recorded: only
// whether it equals ZAFREL_FAKE_EXPECTED_KEY.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/include/ModuleExports.h"
#include "host/include/VOpParams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Registry.h"

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

void Record(const std::string& line) {
    Log() += line + "\n";
    if (const char* path = std::getenv("ZAFREL_FAKE_MODULE_LOG"); path && *path) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string text = line + "\n";
            [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
}

std::string Mode() {
    const char* mode = std::getenv("ZAFREL_FAKE_MODULE_MODE");
    return mode ? mode : "";
}

QPointer<QWidget>& Form() {
    static QPointer<QWidget> form;
    return form;
}

std::string OwnDir() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Record), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path().string();
    return ".";
}

// As the real start-up: read the marker of the parameters library beside
// the module, then empty it; the same with the registry value.
std::string TakeParamsMarker() {
    const std::string path = OwnDir() + "/libVOpParams.so";
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) return "<no library>";
    auto get = reinterpret_cast<host::GetParamsProc>(::dlsym(lib, "GetParams"));
    auto set = reinterpret_cast<host::SetParamsProc>(::dlsym(lib, "SetParams"));
    if (!get || !set) return "<no functions>";
    host::WideString marker;
    get(marker.Out());
    set(nullptr);
    return marker.ToUtf8();
}

std::string TakeRegistryMarker() {
    rtl::TRegistry registry(rtl::KEY_ALL_ACCESS);
    registry.RootKey = rtl::HKEY_CURRENT_USER;
    if (!registry.KeyExists("\\ZaVedIdirOzi") || !registry.OpenKey("\\ZaVedIdirOzi", false)) return "";
    const std::string value = registry.ReadString("CusVerV");
    registry.WriteString("CusVerV", "");
    registry.CloseKey();
    return value;
}

// "<null>" tells a null pointer apart from a non-null empty text.
std::string Show(const char16_t* text, bool bstr) {
    if (!text) return "<null>";
    return bstr ? host::BstrToUtf8(text) : host::Utf16ToUtf8(std::u16string_view(text, host::Utf16Length(text)));
}

ZfWindowHandle Load(const char* family, const char16_t* const texts[8], bool bstr) {
    const char* expected = std::getenv("ZAFREL_FAKE_EXPECTED_KEY");
    const std::string key = texts[4] ? Show(texts[4], bstr) : "";
    Record(std::string(family) + " protocolo=" + Show(texts[0], bstr) + " login=" + Show(texts[1], bstr) +
           " servidor=" + Show(texts[2], bstr) + " usuario=" + Show(texts[3], bstr) +
           " clave-match=" + (expected && key == expected ? "1" : "0") + " derechos=" + Show(texts[5], bstr) +
           " filtro=" + Show(texts[6], bstr) + " version=" + Show(texts[7], bstr));
    Record("marker=" + TakeParamsMarker());
    Record("registry-marker=" + TakeRegistryMarker());

    const std::string mode = Mode();
    if (mode == "throw") throw rtl::EConvertError("'x' is not a valid integer value");

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("FakeForm"));
    form->setWindowTitle(QStringLiteral("Reporte de prueba"));
    form->setAutoFillBackground(true);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xa0));
    form->setPalette(palette);
    auto* layout = new QVBoxLayout(form);
    auto* label = new QLabel(QStringLiteral("Usuario: %1").arg(QString::fromStdString(Show(texts[3], bstr))), form);
    label->setObjectName(QStringLiteral("FakeLabel"));
    layout->addWidget(label);
    Form() = form;

    if (mode == "dialog") {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Prueba"), QStringLiteral("Un aviso durante la carga"),
                        QMessageBox::Ok);
        box.exec();
        Record("dialog-closed");
    }
    if (mode == "quit") QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);

    form->show();
    const auto handle = static_cast<ZfWindowHandle>(form->winId());
    Record("handle=" + std::to_string(handle));
    return mode == "nohandle" ? 0 : handle;
}

void SetMaxima(int alto, int ancho, bool width) {
    if (!Form()) return;
    Form()->setMaximumHeight(alto - 18 > 0 ? alto - 18 : QWIDGETSIZE_MAX);
    if (width) Form()->setMaximumWidth(ancho - 2 > 0 ? ancho - 2 : QWIDGETSIZE_MAX);
}

#ifndef FAKE_MODULE_PARTIAL
int ParseDecimal(ZfUStr text) {
    const std::string s = host::Utf16ToUtf8(std::u16string_view(text ? text : u"", ZfUStrLength(text)));
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != 0) throw rtl::EConvertError("'" + s + "' is not a valid integer value");
    return static_cast<int>(v);
}
#endif

const char16_t kGuid[] = u"{74A88C72-8B0F-436E-A69C-37936FD3B4B4}";
const char16_t kName[] = u"VZafrelBD.VZafrel";
const char16_t kToken[] = u"0123456789abcdef";

void Give(ZfBSTR* result, const char16_t* text) { ZfSysReAllocString(result, text); }

}  // namespace

extern "C" {

ZfWindowHandle VOpLoadDll(int32_t, ZfBSTR p2, ZfBSTR p3, ZfBSTR p4, ZfBSTR p5, ZfBSTR p6, ZfBSTR p7, ZfBSTR p8,
                          ZfBSTR p9) {
    const char16_t* texts[8] = {p2, p3, p4, p5, p6, p7, p8, p9};
    return Load("VOpLoadDll", texts, true);
}

ZfWindowHandle VOpLoadDllW(int32_t, const char16_t* p2, const char16_t* p3, const char16_t* p4, const char16_t* p5,
                           const char16_t* p6, const char16_t* p7, const char16_t* p8, const char16_t* p9) {
    const char16_t* texts[8] = {p2, p3, p4, p5, p6, p7, p8, p9};
    return Load("VOpLoadDllW", texts, false);
}

void VOpUnLoadDll() {
    Record(std::string("VOpUnLoadDll form=") + (Form() ? "alive" : "none"));
    delete Form().data();
}

void getServerGuidNet(ZfBSTR* result) { Give(result, kGuid); }
void getServerNameNet(ZfBSTR* result) { Give(result, kName); }
void getServerPublicT(ZfBSTR* result) { Give(result, kToken); }
void getServerGuidNetW(const char16_t** text) { *text = kGuid; }
void getServerNameNetW(const char16_t** text) { *text = kName; }

void CambiarAltura(int32_t Alto) {
    Record("CambiarAltura " + std::to_string(Alto));
    SetMaxima(Alto, 0, false);
}

void CambiarTamano(int32_t Alto, int32_t Ancho) {
    Record("CambiarTamano " + std::to_string(Alto) + " " + std::to_string(Ancho));
    SetMaxima(Alto, Ancho, true);
}

#ifndef FAKE_MODULE_PARTIAL
void getServerPublicTW(const char16_t** text) { *text = kToken; }

void CambiarTamanoW(ZfUStr Alto, ZfUStr Ancho) {
    ZfUStrAddRef(Alto);
    ZfUStrAddRef(Ancho);
    const std::string refs = std::to_string(ZfUStrRefCount(Alto)) + "," + std::to_string(ZfUStrRefCount(Ancho));
    try {
        const int alto = ParseDecimal(Alto);
        const int ancho = ParseDecimal(Ancho);
        Record("CambiarTamanoW " + std::to_string(alto) + " " + std::to_string(ancho) + " refs=" + refs);
        SetMaxima(alto, ancho, true);
    } catch (...) {
        ZfUStrRelease(Alto);
        ZfUStrRelease(Ancho);
        throw;
    }
    ZfUStrRelease(Alto);
    ZfUStrRelease(Ancho);
}
#endif

// For tests in the same process.
ZF_EXPORT const char* FakeModuleLog() { return Log().c_str(); }
ZF_EXPORT void FakeModuleClearLog() { Log().clear(); }

}  // extern "C"
