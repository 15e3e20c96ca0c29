/*
 * Builds the comma text in one pass, quoting an item only when it needs it, so a list with one
 * empty item gives `""` while an empty list gives an empty text.
 */
#include "appserver/CommaText.h"

namespace appserver {

std::string ToCommaText(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        const std::string& item = items[i];
        bool quote = item.empty();
        for (unsigned char c : item)
            if (c <= ' ' || c == ',' || c == '"') quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace appserver
