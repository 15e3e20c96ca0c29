#pragma once
// The demo companies' logos: drawn here, at print resolution, so that the
// demo report looks like a real company's. A mark (a disc of the company's
// colour with a white sign) and the company's initials, as a BMP file.
#include <string>

namespace appserver {

// 40 x 25 mm at 300 dots per inch: the report's logo box.
inline constexpr int kLogoWidth = 480;
inline constexpr int kLogoHeight = 300;

// The logo of demo company `company` (1, 2, ...) named `name`: the same
// arguments give the same bytes.
std::string DemoLogo(int company, const std::string& name);

}  // namespace appserver
