/*
 * Turns 32-bit colour values into Qt colours for drawing, and into text and back. System colours
 * are resolved afresh at each call of ToQColor, so the result follows the palette of the moment.
 * FromQColor makes only plain RGB values, so a system colour sent through both does not come back
 * as one. Both text directions search the same table, so a name that is written can be read again.
 */
#include "platform/vcl/Graphics.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include <QGuiApplication>
#include <QPalette>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {
namespace {

struct NamedColor {
    TColor Value;
    const char* Name;
};

constexpr NamedColor kNames[] = {
    {clBlack, "clBlack"},         {clMaroon, "clMaroon"},       {clGreen, "clGreen"},
    {clOlive, "clOlive"},         {clNavy, "clNavy"},           {clPurple, "clPurple"},
    {clTeal, "clTeal"},           {clGray, "clGray"},           {clSilver, "clSilver"},
    {clRed, "clRed"},             {clLime, "clLime"},           {clYellow, "clYellow"},
    {clBlue, "clBlue"},           {clFuchsia, "clFuchsia"},     {clAqua, "clAqua"},
    {clWhite, "clWhite"},         {clWindow, "clWindow"},       {clWindowText, "clWindowText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},     {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},     {clInfoText, "clInfoText"},   {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},           {clDefault, "clDefault"},
};

// Without a GUI application there is no palette to ask, so the fallback stands in; qobject_cast on
// a null instance also ends there.
QColor FromPalette(QPalette::ColorRole role, QColor fallback) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(role);
    return fallback;
}

}  // namespace

// clNone and clDefault have the high bytes 0x1F and 0x20, so neither counts as a system colour.
bool IsSystemColor(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u; }

QColor ToQColor(TColor c) {
    if (IsSystemColor(c)) {
        // The low byte is the colour index: clBtnFace is 0xFF00000F, which gives 15.
        switch (c & 0xFF) {
            case 5: return FromPalette(QPalette::Base, Qt::white);
            case 8: return FromPalette(QPalette::Text, Qt::black);
            case 13: return FromPalette(QPalette::Highlight, QColor(0, 120, 215));
            case 14: return FromPalette(QPalette::HighlightedText, Qt::white);
            // The classic button face and tooltip background: fixed, so that
            // a panel coloured with them looks alike under every style.
            case 15: return QColor(240, 240, 240);
            case 16: return QColor(160, 160, 160);
            case 17: return FromPalette(QPalette::PlaceholderText, QColor(109, 109, 109));
            case 18: return FromPalette(QPalette::ButtonText, Qt::black);
            case 23: return QColor(0, 0, 0);
            case 24: return QColor(255, 255, 225);
            default: return FromPalette(QPalette::Window, QColor(240, 240, 240));
        }
    }
    // Must come before the RGB conversion, which would turn clNone into white and clDefault into
    // black. Callers get an invalid QColor instead.
    if (c == clNone || c == clDefault) return QColor();
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The alpha channel is dropped, and an invalid colour becomes black.
TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

std::string ColorToString(TColor c) {
    for (const auto& n : kNames)
        if (n.Value == c) return n.Name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
    return buf;
}

TColor StringToColor(const std::string& text) {
    std::string t = rtl::Trim(text);
    for (const auto& n : kNames)
        if (rtl::SameText(t, n.Name)) return n.Value;
    int64_t v = 0;
    // The range covers signed and unsigned 32-bit spellings: "$FF00000F" reads as 4278190095, and
    // the casts wrap it to the negative value of clBtnFace.
    if (!t.empty() && rtl::TryStrToInt64(t, v) && v >= INT32_MIN && v <= UINT32_MAX)
        return static_cast<TColor>(static_cast<uint32_t>(v));
    throw rtl::EConvertError("'" + text + "' is not a valid colour");
}

}  // namespace vcl
