// Comma texts: what a string list reads from any text it writes back so
// that reading it again gives the same items; the server's comma text of any
// items reads back as those items.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appserver/CommaText.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"

namespace {

std::string Show(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& i : items) s += "[" + i + "]";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    rtl::TStringList read;
    read.SetCommaText(text);
    rtl::TStringList again;
    again.SetCommaText(read.CommaText());
    fuzz::Check(again.Items() == read.Items(),
                "comma text does not round-trip: " + Show(read.Items()) + " -> " + read.CommaText() + " -> " +
                    Show(again.Items()));

    // Another delimiter and quote, strict or not.
    for (bool strict : {false, true}) {
        rtl::TStringList d;
        d.Delimiter = ';';
        d.QuoteChar = '\'';
        d.StrictDelimiter = strict;
        d.SetDelimitedText(text);
        rtl::TStringList e;
        e.Delimiter = ';';
        e.QuoteChar = '\'';
        e.StrictDelimiter = strict;
        e.SetDelimitedText(d.DelimitedText());
        fuzz::Check(e.Items() == d.Items(), "delimited text does not round-trip: " + Show(d.Items()) + " -> " +
                                                d.DelimitedText() + " -> " + Show(e.Items()));
    }

    // The input's lines as items, written by the server and read by the client.
    rtl::TStringList lines;
    lines.SetText(text);
    const std::string server = appserver::ToCommaText(lines.Items());
    rtl::TStringList client;
    client.SetCommaText(server);
    fuzz::Check(lines.Count() == 0 ? client.Count() == 0 : client.Items() == lines.Items(),
                "the server's comma text reads back otherwise: " + Show(lines.Items()) + " -> " + server + " -> " +
                    Show(client.Items()));
    return 0;
}
