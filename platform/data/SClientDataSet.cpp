/*
 * Keeps SQL lines and the command text of a remote dataset in step, in one direction: a change of
 * the lines goes through Changed to SetCommandText, which rebuilds the parameters. Setting the
 * command text directly does not touch the lines.
 */
#include "platform/data/SClientDataSet.h"

#include "platform/rtl/Exceptions.h"

namespace data {

const std::string& TSqlLines::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return lines_[static_cast<size_t>(index)];
}

void TSqlLines::Add(const std::string& line) {
    lines_.push_back(line);
    Changed();
}

void TSqlLines::Clear() {
    // Clearing an already empty list leaves the command text as it is.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string TSqlLines::Text() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
}

void TSqlLines::SetText(const std::string& text) {
    lines_.clear();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(line);
            line.clear();
            // A "\r\n" pair counts as one break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // "a\nb" and "a\nb\n" both give two lines; blank lines in between are kept.
    if (!line.empty()) lines_.push_back(line);
    Changed();
}

void TSqlLines::Changed() {
    if (owner_) owner_->SetCommandText(Text());
}

SClientDataSet::SClientDataSet(std::string name) : TClientDataSet(std::move(name)) { sql_.owner_ = this; }

void SClientDataSet::SetCommandText(const std::string& text) {
    // The same text again keeps the parameters with their values.
    if (text == commandText_) return;
    commandText_ = text;
    const TParams old = params_;
    ParseParams(text, params_, &old);
}

}  // namespace data
