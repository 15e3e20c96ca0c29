#pragma once
// Every position and size of a template and of a prepared page is an integer
// count of hundredths of a millimetre, so that loading, saving and laying out
// never drift by rounding.
#include <cstdint>

namespace reportengine {

using Coord = int32_t;  // hundredths of a millimetre

constexpr Coord Mm(double mm) { return static_cast<Coord>(mm * 100.0 + (mm >= 0 ? 0.5 : -0.5)); }
constexpr double ToMm(Coord c) { return c / 100.0; }
// Points (1/72 inch) to hundredths of a millimetre.
constexpr double kUnitsPerPoint = 2540.0 / 72.0;
// Device pixels at a resolution to hundredths of a millimetre and back.
constexpr double UnitsFromPixels(double px, double dpi) { return px * 2540.0 / dpi; }
constexpr double PixelsFromUnits(double units, double dpi) { return units * dpi / 2540.0; }

}  // namespace reportengine
