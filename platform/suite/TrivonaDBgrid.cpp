/*
 * Colours a data grid's rows from three fields, two alternating by row number and one for the
 * current row. EstablecerColores and the published properties write the fields, and the two
 * overrides read them for each row asked about. While ColoresActivos is off, both overrides hand
 * over to the base grid.
 */
#include "platform/suite/TrivonaDBgrid.h"

#include <cctype>

#include "platform/rtl/Exceptions.h"

namespace suite {

TTrivonaDBgrid::TTrivonaDBgrid(QWidget* parent) : vcl::TDBGrid(parent) {}

void TTrivonaDBgrid::EstablecerColores(bool desactivar, char which, const rtl::Variant& color) {
    if (desactivar) {
        ColoresActivos = false;
        viewport()->update();
        return;
    }
    char w = static_cast<char>(std::toupper(static_cast<unsigned char>(which)));
    // Any choice of colour also switches the colours back on, so 'A' with a null colour brings
    // back the earlier ones.
    ColoresActivos = true;
    auto take = [&](vcl::TColor& target) {
        if (color.IsNull() || color.IsEmpty()) return;
        target = static_cast<vcl::TColor>(color.AsInt64());
    };
    switch (w) {
        case 'A': take(ColorFilaA); break;
        case 'B': take(ColorFilaB); break;
        case 'F': take(ColorFoco); break;
        case 'G':
            ColorFilaA = DefaultFilaA;
            ColorFilaB = DefaultFilaB;
            ColorFoco = DefaultFoco;
            break;
        default: throw rtl::Exception(std::string("Color de grilla desconocido: ") + which);
    }
    viewport()->update();
}

QColor TTrivonaDBgrid::RowBackground(int row, bool current) const {
    if (!ColoresActivos) return vcl::TDBGrid::RowBackground(row, current);
    if (current) return vcl::ToQColor(ColorFoco);
    // Row 0 takes ColorFilaA, row 1 ColorFilaB, row 2 ColorFilaA again.
    return vcl::ToQColor(row % 2 == 0 ? ColorFilaA : ColorFilaB);
}

QColor TTrivonaDBgrid::RowForeground(int row, bool current) const {
    if (!ColoresActivos) return vcl::TDBGrid::RowForeground(row, current);
    // The weights add up to 1000, so luma runs from 0 to 255. Pure blue gives 255 * 114 / 1000 =
    // 29 and white text; a white row gives 255 and black text.
    QColor back = RowBackground(row, current);
    // Dark backgrounds (a blue focus row) read in white.
    const int luma = (back.red() * 299 + back.green() * 587 + back.blue() * 114) / 1000;
    return luma < 140 ? QColor(Qt::white) : QColor(Qt::black);
}

bool TTrivonaDBgrid::SetPublishedProperty(std::string_view name, const QVariant& value) {
    // A lambda, so that the value is parsed as a colour only when the name is one of the three
    // below.
    auto color = [&] { return vcl::StringToColor(value.toString().toStdString()); };
    if (name == "ColorFilaA") { ColorFilaA = color(); return true; }
    if (name == "ColorFilaB") { ColorFilaB = color(); return true; }
    if (name == "ColorFoco") { ColorFoco = color(); return true; }
    return vcl::TDBGrid::SetPublishedProperty(name, value);
}

}  // namespace suite
