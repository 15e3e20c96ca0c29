#pragma once
// The template file: XML, extension "fr3", read back exactly as written.
#include <string>

#include "Template.h"

namespace reportengine {

// Raise EReportError naming the line and column of the first fault.
Template TemplateFromXml(const std::string& xml);
std::string TemplateToXml(const Template& t);
Template LoadTemplateFile(const std::string& path);
void SaveTemplateFile(const Template& t, const std::string& path);

}  // namespace reportengine
