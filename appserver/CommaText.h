#pragma once
// Lists in the platform string list's comma-text form, as the login answer
// and the program locations carry them.
#include <string>
#include <vector>

namespace appserver {

// Items joined by commas; an item that is empty or holds a blank, a comma, a
// double quote or a control character is enclosed in double quotes, inner
// double quotes doubled.
std::string ToCommaText(const std::vector<std::string>& items);

}  // namespace appserver
