#pragma once
// The suite's grid: rows alternate between ColorFilaA and ColorFilaB and the
// current row takes ColorFoco; EstablecerColores sets one colour, restores
// the defaults, or switches the colours off (the plain grid look).
#include "platform/rtl/Variant.h"
#include "platform/vcl/DBCtrls.h"

namespace suite {

class TTrivonaDBgrid : public vcl::TDBGrid {
    Q_OBJECT
public:
    explicit TTrivonaDBgrid(QWidget* parent = nullptr);

    static constexpr vcl::TColor DefaultFilaA = vcl::clWhite;
    static constexpr vcl::TColor DefaultFilaB = vcl::clInfoBk;
    static constexpr vcl::TColor DefaultFoco = vcl::clHighlight;

    vcl::TColor ColorFilaA = DefaultFilaA;
    vcl::TColor ColorFilaB = DefaultFilaB;
    vcl::TColor ColorFoco = DefaultFoco;
    // False after the colours were switched off.
    bool ColoresActivos = true;

    // desactivar: colours off (which and colour unused). Otherwise which is
    // "A", "B" or "F" (row A, row B, focus) with an integer colour, or "G"
    // for the defaults. A null colour leaves that colour as it was. Any
    // other letter raises rtl::Exception.
    void EstablecerColores(bool desactivar, char which, const rtl::Variant& color);

    QColor RowBackground(int row, bool current) const override;
    QColor RowForeground(int row, bool current) const override;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

}  // namespace suite
