#pragma once
// The suite's speed buttons: the date picker, the lookup and query buttons
// that work over the server connection, and the buttons that the frame only
// dresses (political division, time, level). Each starts with its own glyph
// (two images: normal and disabled); the frame may dress it again.
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/vcl/StdCtrls.h"

namespace data {
class TDataSet;
}
namespace remote {
class TSDCOMConnection;
}

namespace suite {

// A speed button that starts with a named glyph of the suite's resources.
class TSuiteButton : public vcl::TSpeedButton {
    Q_OBJECT
public:
    TSuiteButton(const char* glyphName, QWidget* parent);
};

// The date picker: a click opens a calendar; the picked date lands in
// TextoFecha in the application's short date format, "Unknown" when the
// calendar was closed without a date. OnClick runs after the pick.
class TVzFecha : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVzFecha(QWidget* parent = nullptr);
    static constexpr const char* kUnknown = "Unknown";
    std::string TextoFecha = kUnknown;
    void Click() override;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

// The lookup button: its lists and texts configure the lookup dialog, which
// the form's click handler runs (Valores and ValorLookUp come back).
class TVPField : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVPField(QWidget* parent = nullptr);
    rtl::TStringList Consulta;
    rtl::TStringList Variables;
    rtl::TStringList Valores;
    rtl::TStringList Titulos;
    std::string Titulo;
    data::TDataSet* DataSetDestino = nullptr;
    rtl::TStringList Destino;
    std::string LookUpField;
    std::string ValorLookUp;
    std::string DataBaseName;
    remote::TSDCOMConnection* Servidor = nullptr;
    void SetServidor(remote::TSDCOMConnection* connection) { Servidor = connection; }
    std::string Name() const { return objectName().toStdString(); }
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

// The query button of a program: knows the server, the program and the user.
class TVPQuery : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVPQuery(QWidget* parent = nullptr);
    remote::TSDCOMConnection* Servidor = nullptr;
    void SetServidor(remote::TSDCOMConnection* connection) { Servidor = connection; }
    std::string Programa;
    std::string Usuario;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

class TVzDivPol : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVzDivPol(QWidget* parent = nullptr);
};

class TVzHora : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVzHora(QWidget* parent = nullptr);
};

class TVNivel : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVNivel(QWidget* parent = nullptr);
};

// Reads a string list property of a resource: a list, or one text with a
// line per entry.
void ReadStringList(const QVariant& value, rtl::TStringList& out);

}  // namespace suite
