#pragma once
// Values as texts of a report, and texts read back as numbers for the
// spreadsheet's cells.
#include <string>

#include "PreparedReport.h"
#include "Template.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace reportengine {

// A value as a text shows it, with the object's display format if any.
std::string FormatValue(const rtl::Variant& v, const DisplayFormat& fmt, const rtl::TFormatSettings& fs);
// A spreadsheet number pattern for a display format ("#,###." -> "#,##0", "%2.0f" -> "0").
std::string SheetNumberFormat(const DisplayFormat& fmt);
// Whether a printed text is a number in the settings' notation ("1,234",
// "-5", "12.50"); fills the value and a matching spreadsheet pattern.
bool NumberFromText(const std::string& text, const rtl::TFormatSettings& fs, double& value, std::string& pattern);

}  // namespace reportengine
