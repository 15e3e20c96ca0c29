/*
 * Turns a template into XML text and back, and loads or saves that text as a file. The writer
 * leaves out many values that equal their defaults, and the reader fills them in from default-made
 * objects of the same types, so changing a default in Template.h changes what existing files mean.
 * Both sides work in one forward pass: an element's attributes are handled first, then its
 * children. Attribute names and enum spellings appear once in each class and must be changed
 * together. Bad input ends in an EReportError that gives the position.
 */
#include "TemplateFile.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "ReportError.h"

namespace reportengine {

namespace {

// Goes into the files written here, and is the highest version the reader accepts.
constexpr int kFileVersion = 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Hundredths printed as a decimal number ("8.25"), so that font sizes read naturally.
QString Hundredths(int v) {
    // The sign is taken off first because division and remainder of a negative number would both
    // carry it: -50 has a whole part of 0, which alone would lose the minus.
    QString sign = v < 0 ? "-" : "";
    int a = v < 0 ? -v : v;
    QString s = QString::number(a / 100);
    if (a % 100) {
        // The remainder is padded to two digits before trailing zeros go: 805 gives "8" and "05",
        // so "8.05" and not "8.5", while 850 gives "50", cut to "5", so "8.5".
        QString frac = QString("%1").arg(a % 100, 2, 10, QChar('0'));
        while (frac.endsWith('0')) frac.chop(1);
        s += "." + frac;
    }
    return sign + s;
}

// Six hex digits padded with zeros, as the reader demands exactly six: 255 becomes "#0000ff". Bits
// above the lower 24 are dropped.
QString Color(uint32_t c) { return QString("#%1").arg(c & 0xFFFFFF, 6, 16, QChar('0')); }

// The spellings from here to FormatKindName are repeated in the tables of ReadObject. The last
// name in each chain also serves for a value outside the enum, so a new enum value needs its own
// test here.
const char* HAlignName(HAlign a) { return a == HAlign::Left ? "Left" : a == HAlign::Center ? "Center" : "Right"; }
const char* VAlignName(VAlign a) { return a == VAlign::Top ? "Top" : a == VAlign::Center ? "Center" : "Bottom"; }
const char* StretchName(StretchMode m) {
    return m == StretchMode::None ? "None" : m == StretchMode::Grow ? "Grow" : "MaxHeight";
}
const char* ShiftName(ShiftMode m) {
    return m == ShiftMode::Never ? "Never" : m == ShiftMode::Always ? "Always" : "WhenOverlapped";
}
const char* FormatKindName(FormatKind k) {
    return k == FormatKind::None ? "None" : k == FormatKind::Number ? "Number" : "DateTime";
}
// An object's kind is stored as its element name and not as an attribute; ReadObject makes the
// choice back.
const char* ObjectElement(ObjectKind k) {
    switch (k) {
    case ObjectKind::Text: return "Text";
    case ObjectKind::Picture: return "Picture";
    case ObjectKind::Line: return "Line";
    case ObjectKind::Subreport: return "Subreport";
    }
    return "Text";
}

// Joins the sides with commas and no blanks, for example "Left,Bottom"; the reader does not trim
// the parts.
QString FrameSides(const FrameSpec& f) {
    QStringList sides;
    if (f.Left) sides << "Left";
    if (f.Top) sides << "Top";
    if (f.Right) sides << "Right";
    if (f.Bottom) sides << "Bottom";
    return sides.join(',');
}

// Writes only what differs from a default-made value: the reader starts from
// the same defaults, so nothing is lost and files stay readable.
class Writer {
public:
    explicit Writer(QString* out) : w_(out) { w_.setAutoFormatting(true); w_.setAutoFormattingIndent(2); }

    // Attributes belong to the start tag just opened, so those of Report must be written before
    // the first child element. Writing one after Export has begun would attach it to the wrong
    // element or come too late for any.
    void Write(const Template& t) {
        w_.writeStartDocument();
        w_.writeStartElement("Report");
        w_.writeAttribute("FileVersion", QString::number(kFileVersion));
        Text("ReportVersion", t.ReportVersion);
        Text("ScriptLanguage", t.ScriptLanguage);
        Text("Title", t.Title);
        Text("OnGetValue", t.OnGetValue);
        // Written even when no button is chosen. An empty value reads back as no buttons, while a
        // missing attribute would bring back the default of all of them.
        w_.writeAttribute("PreviewButtons", Q(PreviewButtonsToText(t.PreviewButtons)));
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        if (t.PreviewZoom != 1.0) w_.writeAttribute("PreviewZoom", QString::number(t.PreviewZoom, 'g', 17));
        Text("PrinterName", t.PrinterName);
        Bool("PrintOnSheet", t.PrintOnSheet, false);
        Bool("DotMatrix", t.DotMatrix, false);
        Text("PreferencesStore", t.PreferencesStore);

        // A default-made object supplies the values to compare with, so the defaults are stated
        // once, in the struct.
        const ExportSettings d;
        w_.writeStartElement("Export");
        Text("PdfAuthor", t.Export.PdfAuthor);
        Text("PdfSubject", t.Export.PdfSubject);
        Int("PictureQuality", t.Export.PictureQuality, d.PictureQuality);
        Bool("XlsxPictures", t.Export.XlsxPictures, d.XlsxPictures);
        Bool("XlsxPageBreaks", t.Export.XlsxPageBreaks, d.XlsxPageBreaks);
        Bool("XlsxValues", t.Export.XlsxValues, d.XlsxValues);
        w_.writeEndElement();

        w_.writeStartElement("DataSets");
        for (const auto& ds : t.DataSets) {
            w_.writeStartElement("DataSet");
            w_.writeAttribute("UserName", Q(ds.UserName));
            w_.writeEndElement();
        }
        w_.writeEndElement();

        w_.writeStartElement("Variables");
        for (const auto& v : t.Variables) {
            // The element name repeats what the leading blank of the name already says; the reader
            // checks that the two agree.
            w_.writeStartElement(v.IsCategory() ? "Category" : "Variable");
            w_.writeAttribute("Name", Q(v.Name));
            // HasValue decides, not the text, so that a stored empty expression stays distinct
            // from no stored expression.
            if (v.HasValue) w_.writeAttribute("Value", Q(v.Value));
            w_.writeEndElement();
        }
        w_.writeEndElement();

        for (const auto& p : t.Pages) WritePage(p);
        w_.writeEndElement();
        w_.writeEndDocument();
    }

private:
    // An empty string and a missing attribute mean the same for fields written this way, because
    // Str returns empty text for both.
    void Text(const char* name, const std::string& v) {
        if (!v.empty()) w_.writeAttribute(name, Q(v));
    }
    // The default passed here must equal the one the reader passes for the same name. If the two
    // drift apart, a value left out on saving comes back as a different one.
    void Int(const char* name, int v, int def) {
        if (v != def) w_.writeAttribute(name, QString::number(v));
    }
    void Bool(const char* name, bool v, bool def) {
        if (v != def) w_.writeAttribute(name, v ? "1" : "0");
    }

    // Paper sizes and margins are written even at their defaults, so a page's layout can be read
    // off the file and does not depend on the defaults of PageSpec. Sizes stay the portrait ones;
    // Landscape is stored apart and does not swap them.
    void WritePage(const ReportPage& p) {
        w_.writeStartElement("Page");
        w_.writeAttribute("Name", Q(p.Name));
        w_.writeAttribute("PaperSize", QString::number(p.Paper.PaperSize));
        w_.writeAttribute("PaperWidth", QString::number(p.Paper.PaperWidth));
        w_.writeAttribute("PaperHeight", QString::number(p.Paper.PaperHeight));
        if (p.Paper.Orient == Orientation::Landscape) w_.writeAttribute("Orientation", "Landscape");
        w_.writeAttribute("LeftMargin", QString::number(p.Paper.LeftMargin));
        w_.writeAttribute("TopMargin", QString::number(p.Paper.TopMargin));
        w_.writeAttribute("RightMargin", QString::number(p.Paper.RightMargin));
        w_.writeAttribute("BottomMargin", QString::number(p.Paper.BottomMargin));
        Text("OnBeforePrint", p.OnBeforePrint);
        Bool("Visible", p.Visible, true);
        for (const auto& b : p.Bands) WriteBand(b);
        w_.writeEndElement();
    }

    // Kind, Name and Height are written unconditionally. Links to other bands are stored as plain
    // names, and the objects follow as child elements in list order, which reading preserves.
    void WriteBand(const Band& b) {
        const Band d;
        w_.writeStartElement("Band");
        w_.writeAttribute("Kind", BandKindName(b.Kind));
        w_.writeAttribute("Name", Q(b.Name));
        w_.writeAttribute("Height", QString::number(b.Height));
        Bool("Stretch", b.Stretch, d.Stretch);
        Bool("Visible", b.Visible, d.Visible);
        Text("OnBeforePrint", b.OnBeforePrint);
        Text("DataSet", b.DataSet);
        Int("RowCount", b.RowCount, d.RowCount);
        Text("Condition", b.Condition);
        Bool("ReprintOnNewPage", b.ReprintOnNewPage, d.ReprintOnNewPage);
        Bool("StartNewPage", b.StartNewPage, d.StartNewPage);
        Text("ChildBand", b.ChildBand);
        Text("OutlineText", b.OutlineText);
        Text("DataBand", b.DataBand);
        Text("GroupHeader", b.GroupHeader);
        for (const auto& o : b.Objects) WriteObject(o);
        w_.writeEndElement();
    }

    // Coordinates are written as whole numbers in their stored unit, unlike font sizes and frame
    // widths, which go through Hundredths.
    void WriteObject(const ReportObject& o) {
        const ReportObject d;
        w_.writeStartElement(ObjectElement(o.Kind));
        w_.writeAttribute("Name", Q(o.Name));
        w_.writeAttribute("Left", QString::number(o.Left));
        w_.writeAttribute("Top", QString::number(o.Top));
        w_.writeAttribute("Width", QString::number(o.Width));
        w_.writeAttribute("Height", QString::number(o.Height));
        Bool("Visible", o.Visible, d.Visible);
        Text("OnBeforePrint", o.OnBeforePrint);
        Text("DataSet", o.DataSet);
        Text("DataField", o.DataField);
        // The reader takes every attribute on every kind of object, and a
        // line or a picture's frame carries its style too: whatever differs
        // from the default is written, so a file reads back as it was.
        if (!o.Text.empty()) w_.writeAttribute("Text", Q(o.Text));
        // Name and size go out together as soon as anything in the font differs. Style and colour
        // are added only when they differ, since the reader starts with no styles set and the
        // default colour.
        if (!(o.Font == d.Font)) {
            w_.writeAttribute("FontName", Q(o.Font.Name));
            w_.writeAttribute("FontSize", Hundredths(o.Font.Size));
            QStringList style;
            if (o.Font.Bold) style << "Bold";
            if (o.Font.Italic) style << "Italic";
            if (o.Font.Underline) style << "Underline";
            if (!style.isEmpty()) w_.writeAttribute("FontStyle", style.join(','));
            if (o.Font.Color != d.Font.Color) w_.writeAttribute("FontColor", Color(o.Font.Color));
        }
        if (o.HAlignment != d.HAlignment) w_.writeAttribute("HAlign", HAlignName(o.HAlignment));
        if (o.VAlignment != d.VAlignment) w_.writeAttribute("VAlign", VAlignName(o.VAlignment));
        Bool("WordWrap", o.WordWrap, d.WordWrap);
        if (o.Stretch != d.Stretch) w_.writeAttribute("Stretch", StretchName(o.Stretch));
        if (o.Format.Kind != FormatKind::None) w_.writeAttribute("FormatKind", FormatKindName(o.Format.Kind));
        Text("Format", o.Format.Format);
        Bool("Filled", o.Filled, d.Filled);
        if (o.FillColor != d.FillColor) w_.writeAttribute("FillColor", Color(o.FillColor));
        Int("PaddingX", o.PaddingX, d.PaddingX);
        Int("PaddingY", o.PaddingY, d.PaddingY);
        if (o.Shift != d.Shift) w_.writeAttribute("Shift", ShiftName(o.Shift));
        // Width and colour are written apart from the sides, because a line has its pen in them
        // and may have no side set.
        if (o.Frame.Any()) w_.writeAttribute("Frame", FrameSides(o.Frame));
        if (o.Frame.Width != d.Frame.Width) w_.writeAttribute("FrameWidth", Hundredths(o.Frame.Width));
        if (o.Frame.Color != d.Frame.Color) w_.writeAttribute("FrameColor", Color(o.Frame.Color));
        Bool("Center", o.Center, d.Center);
        Bool("KeepAspect", o.KeepAspect, d.KeepAspect);
        // The attribute is called Page in the file and SubPage in the object.
        if (o.Kind == ObjectKind::Subreport || !o.SubPage.empty()) w_.writeAttribute("Page", Q(o.SubPage));
        w_.writeEndElement();
    }

    QXmlStreamWriter w_;
};

class Reader {
public:
    // The stream moves forward only, so one Reader serves for one call of Read.
    explicit Reader(const std::string& xml) : r_(QByteArray::fromStdString(xml)) {}

    // Report's own attributes are read before the loop, because moving to a child replaces the
    // attributes the stream holds. Child elements may come in any order, and pages are kept in the
    // order they appear. The template is returned whole or an exception leaves the method.
    Template Read() {
        Template t;
        if (!NextElement() || r_.name() != QLatin1String("Report")) Fail("the file is not a report template");
        // A file without a version counts as the current one.
        int version = Int("FileVersion", kFileVersion);
        // A newer file is refused at once, before its unfamiliar content can cause a misleading
        // error: with kFileVersion at 1, a file marked 2 stops here.
        if (version > kFileVersion)
            Fail("the template was written by a newer release (file version " + std::to_string(version) + ")");
        t.ReportVersion = Str("ReportVersion");
        t.ScriptLanguage = Str("ScriptLanguage");
        t.Title = Str("Title");
        t.OnGetValue = Str("OnGetValue");
        // Without the attribute the member initializer stands, which means all buttons.
        if (Has("PreviewButtons")) t.PreviewButtons = PreviewButtonsFromText(Str("PreviewButtons"));
        if (Has("PreviewZoom")) t.PreviewZoom = Double("PreviewZoom");
        t.PrinterName = Str("PrinterName");
        t.PrintOnSheet = Bool("PrintOnSheet", false);
        t.DotMatrix = Bool("DotMatrix", false);
        t.PreferencesStore = Str("PreferencesStore");

        // Steps to the next child of the current element and returns false at its end tag. Each
        // branch must therefore consume its element to the end, or the following call would go
        // down into it instead of on to its sibling.
        while (r_.readNextStartElement()) {
            auto n = r_.name();
            if (n == QLatin1String("Export")) {
                ExportSettings d;
                t.Export.PdfAuthor = Str("PdfAuthor");
                t.Export.PdfSubject = Str("PdfSubject");
                t.Export.PictureQuality = Int("PictureQuality", d.PictureQuality);
                t.Export.XlsxPictures = Bool("XlsxPictures", d.XlsxPictures);
                t.Export.XlsxPageBreaks = Bool("XlsxPageBreaks", d.XlsxPageBreaks);
                t.Export.XlsxValues = Bool("XlsxValues", d.XlsxValues);
                // Export is read from its attributes alone; this moves to its end tag so that the
                // loop can go on.
                r_.skipCurrentElement();
            } else if (n == QLatin1String("DataSets")) {
                while (r_.readNextStartElement()) {
                    if (r_.name() != QLatin1String("DataSet")) Fail("unexpected element in DataSets");
                    t.DataSets.push_back({Required("UserName")});
                    r_.skipCurrentElement();
                }
            } else if (n == QLatin1String("Variables")) {
                while (r_.readNextStartElement()) {
                    ReportVariable v;
                    v.Name = Required("Name");
                    bool category = r_.name() == QLatin1String("Category");
                    // IsCategory looks only at the name, so a mismatch with the element would turn
                    // a heading into a variable or the reverse without notice. A Category named
                    // "Totals" fails for want of the blank in front.
                    if (category != v.IsCategory())
                        Fail("a category name begins with a blank and a variable name does not: \"" + v.Name + "\"");
                    v.HasValue = Has("Value");
                    v.Value = Str("Value");
                    t.Variables.push_back(std::move(v));
                    r_.skipCurrentElement();
                }
            } else if (n == QLatin1String("Page")) {
                t.Pages.push_back(ReadPage());
            } else {
                Fail("unexpected element " + r_.name().toString().toStdString());
            }
        }
        // The loops above end in the same way on malformed XML as on a proper end tag. Without
        // this test a file cut off in the middle would come back as a shorter template.
        if (r_.hasError()) Fail(r_.errorString().toStdString());
        return t;
    }

private:
    // Used for the root element, where the XML declaration and comments may come first. A syntax
    // error is reported as such; false means the text ended without an element.
    bool NextElement() {
        while (!r_.atEnd()) {
            r_.readNext();
            if (r_.isStartElement()) return true;
        }
        if (r_.hasError()) Fail(r_.errorString().toStdString());
        return false;
    }

    // The position is where the parser stands, which for a bad attribute is the tag it has just
    // read. Being noreturn, it lets the value-returning readers below end in a call to it.
    [[noreturn]] void Fail(const std::string& what) {
        throw EReportError("Report template, line " + std::to_string(r_.lineNumber()) + ", column " +
                           std::to_string(r_.columnNumber()) + ": " + what);
    }

    bool Has(const char* name) { return r_.attributes().hasAttribute(name); }
    // Gives empty text for a missing attribute; callers that must tell missing from empty ask Has
    // first.
    std::string Str(const char* name) { return r_.attributes().value(name).toString().toStdString(); }
    // Demands presence, not content: Name="" passes.
    std::string Required(const char* name) {
        if (!Has(name)) Fail(std::string("missing attribute ") + name);
        return Str(name);
    }
    [[noreturn]] void OutOfRange(const char* name) {
        Fail(std::string("attribute ") + name + " is out of range: " + Str(name));
    }
    // Parses in 64 bits and then narrows, so that a number too big gets its own message.
    // 3000000000 parses but fails the int limits, twenty nines fail to parse yet match the digits
    // pattern, and both are out of range; "12.5" is not a whole number.
    int Int(const char* name, int def) {
        if (!Has(name)) return def;
        bool ok = false;
        const qlonglong v = r_.attributes().value(name).toLongLong(&ok);
        if (!ok) {
            // Digits beyond even 64 bits are still a whole number, only too big.
            static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
            if (digits.match(r_.attributes().value(name).toString()).hasMatch()) OutOfRange(name);
            Fail(std::string("attribute ") + name + " is not a whole number");
        }
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) OutOfRange(name);
        return static_cast<int>(v);
    }
    // Has no default, so callers check Has first; a missing attribute would be reported as not a
    // number.
    double Double(const char* name) {
        bool ok = false;
        double v = r_.attributes().value(name).toDouble(&ok);
        if (!ok) {
            // A well-formed number that overflows a double is only too big.
            static const QRegularExpression number(
                QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
            if (number.match(r_.attributes().value(name).toString()).hasMatch()) OutOfRange(name);
            Fail(std::string("attribute ") + name + " is not a number");
        }
        // Text may parse as infinity or as not-a-number, which no measure can use.
        if (!std::isfinite(v)) OutOfRange(name);
        return v;
    }
    // A measure in points with two decimals, kept in hundredths as an int.
    int HundredthsAttr(const char* name, int def) {
        if (!Has(name)) return def;
        const double v = Double(name);
        // Rounding matters because decimals are seldom exact in binary: 0.29 times 100 comes out
        // just below 29, and a plain cast would give 28.
        const double h = std::round(v * 100.0);
        // Both bounds are exact in a double; anything outside would not convert.
        if (!(h >= -2147483648.0 && h <= 2147483647.0)) OutOfRange(name);
        return static_cast<int>(h);
    }
    // The writer uses 1 and 0; the words true and false are accepted too, in lower case.
    bool Bool(const char* name, bool def) {
        if (!Has(name)) return def;
        auto v = r_.attributes().value(name);
        if (v == QLatin1String("1") || v == QLatin1String("true")) return true;
        if (v == QLatin1String("0") || v == QLatin1String("false")) return false;
        Fail(std::string("attribute ") + name + " is not 0 or 1");
    }
    uint32_t ColorAttr(const char* name, uint32_t def) {
        if (!Has(name)) return def;
        QString v = r_.attributes().value(name).toString();
        bool ok = false;
        // Exactly six hex digits: the writer keeps 24 bits, so more would not read back.
        static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        // The pattern is tested first because toUInt would also take shorter or longer digits.
        // When it does not match, ok stays false, so the one test below covers both failures.
        // "#0000FF" gives 255.
        uint32_t c = rgb.match(v).hasMatch() ? v.mid(1).toUInt(&ok, 16) : 0;
        if (!ok) Fail(std::string("attribute ") + name + " is not a colour #RRGGBB");
        return c;
    }
    // The array is taken by reference so that its length is deduced from the braces at the call.
    // Matching is case-sensitive, and an unknown value is an error instead of the default.
    template <typename E, size_t N>
    E Enum(const char* name, E def, const std::pair<const char*, E> (&names)[N]) {
        if (!Has(name)) return def;
        std::string v = Str(name);
        for (const auto& [text, value] : names)
            if (v == text) return value;
        Fail(std::string("attribute ") + name + " has the unknown value " + v);
    }

    // Entered with the stream on the Page start tag, and leaves it on the matching end tag, which
    // is where the loop in Read expects it. Attributes are read before the bands for the same
    // reason as in Read.
    ReportPage ReadPage() {
        ReportPage p;
        PageSpec d;
        p.Name = Required("Name");
        p.Paper.PaperSize = Int("PaperSize", d.PaperSize);
        p.Paper.PaperWidth = Int("PaperWidth", d.PaperWidth);
        p.Paper.PaperHeight = Int("PaperHeight", d.PaperHeight);
        p.Paper.Orient = Enum<Orientation>("Orientation", Orientation::Portrait,
                                           {{"Portrait", Orientation::Portrait}, {"Landscape", Orientation::Landscape}});
        p.Paper.LeftMargin = Int("LeftMargin", d.LeftMargin);
        p.Paper.TopMargin = Int("TopMargin", d.TopMargin);
        p.Paper.RightMargin = Int("RightMargin", d.RightMargin);
        p.Paper.BottomMargin = Int("BottomMargin", d.BottomMargin);
        // Comes after both sizes are read, since either may have fallen back to its default; a
        // stored 0 or a negative size is refused.
        if (p.Paper.PaperWidth <= 0 || p.Paper.PaperHeight <= 0) Fail("page " + p.Name + " has no paper size");
        p.OnBeforePrint = Str("OnBeforePrint");
        p.Visible = Bool("Visible", true);
        while (r_.readNextStartElement()) {
            if (r_.name() != QLatin1String("Band")) Fail("unexpected element in page " + p.Name);
            p.Bands.push_back(ReadBand());
        }
        return p;
    }

    // Mirrors WriteBand, starting on the Band start tag and ending on its end tag. Names of linked
    // bands and datasets are taken as they stand, without a check that they exist.
    Band ReadBand() {
        Band b;
        Band d;
        std::string kind = Required("Kind");
        // Required has already ruled out a missing Kind, so the default MasterData is never
        // assumed for a file that omits it.
        if (!BandKindFromName(kind, b.Kind)) Fail("unknown band kind " + kind);
        b.Name = Required("Name");
        b.Height = Int("Height", 0);
        b.Stretch = Bool("Stretch", d.Stretch);
        b.Visible = Bool("Visible", d.Visible);
        b.OnBeforePrint = Str("OnBeforePrint");
        b.DataSet = Str("DataSet");
        b.RowCount = Int("RowCount", d.RowCount);
        b.Condition = Str("Condition");
        b.ReprintOnNewPage = Bool("ReprintOnNewPage", d.ReprintOnNewPage);
        b.StartNewPage = Bool("StartNewPage", d.StartNewPage);
        b.ChildBand = Str("ChildBand");
        b.OutlineText = Str("OutlineText");
        b.DataBand = Str("DataBand");
        b.GroupHeader = Str("GroupHeader");
        while (r_.readNextStartElement()) b.Objects.push_back(ReadObject());
        return b;
    }

    // Takes every attribute whatever the kind of object, so text settings on a line, for example,
    // survive loading and saving. The element name picks the kind and must be read before
    // skipCurrentElement moves the stream.
    ReportObject ReadObject() {
        ReportObject o;
        const ReportObject d;
        auto n = r_.name();
        if (n == QLatin1String("Text")) o.Kind = ObjectKind::Text;
        else if (n == QLatin1String("Picture")) o.Kind = ObjectKind::Picture;
        else if (n == QLatin1String("Line")) o.Kind = ObjectKind::Line;
        else if (n == QLatin1String("Subreport")) o.Kind = ObjectKind::Subreport;
        else Fail("unknown object " + n.toString().toStdString());
        o.Name = Required("Name");
        o.Left = Int("Left", 0);
        o.Top = Int("Top", 0);
        o.Width = Int("Width", 0);
        o.Height = Int("Height", 0);
        o.Visible = Bool("Visible", d.Visible);
        o.OnBeforePrint = Str("OnBeforePrint");
        o.DataSet = Str("DataSet");
        o.DataField = Str("DataField");
        o.Text = Str("Text");
        // An empty font name is written out as an empty attribute, so only a missing one falls
        // back to the default.
        o.Font.Name = Has("FontName") ? Str("FontName") : d.Font.Name;
        o.Font.Size = HundredthsAttr("FontSize", d.Font.Size);
        // Tested after rounding to hundredths, so a tiny size such as 0.004, which rounds to 0, is
        // refused as well as a negative one.
        if (o.Font.Size <= 0) Fail("object " + o.Name + " has a font size of zero");
        QString style = r_.attributes().value("FontStyle").toString();
        // A missing attribute gives empty text and no parts, leaving the styles off. Parts are
        // compared untrimmed, so "Bold, Italic" fails on the blank; unknown preview buttons, by
        // contrast, are ignored.
        for (const auto& s : style.split(',', Qt::SkipEmptyParts)) {
            if (s == "Bold") o.Font.Bold = true;
            else if (s == "Italic") o.Font.Italic = true;
            else if (s == "Underline") o.Font.Underline = true;
            else Fail("unknown font style " + s.toStdString());
        }
        o.Font.Color = ColorAttr("FontColor", d.Font.Color);
        o.HAlignment = Enum<HAlign>("HAlign", d.HAlignment,
                                    {{"Left", HAlign::Left}, {"Center", HAlign::Center}, {"Right", HAlign::Right}});
        o.VAlignment = Enum<VAlign>("VAlign", d.VAlignment,
                                    {{"Top", VAlign::Top}, {"Center", VAlign::Center}, {"Bottom", VAlign::Bottom}});
        o.WordWrap = Bool("WordWrap", d.WordWrap);
        o.Stretch = Enum<StretchMode>("Stretch", d.Stretch,
                                      {{"None", StretchMode::None}, {"Grow", StretchMode::Grow},
                                       {"MaxHeight", StretchMode::MaxHeight}});
        o.Shift = Enum<ShiftMode>("Shift", d.Shift,
                                  {{"Never", ShiftMode::Never}, {"Always", ShiftMode::Always},
                                   {"WhenOverlapped", ShiftMode::WhenOverlapped}});
        o.Format.Kind = Enum<FormatKind>("FormatKind", FormatKind::None,
                                         {{"None", FormatKind::None}, {"Number", FormatKind::Number},
                                          {"DateTime", FormatKind::DateTime}});
        o.Format.Format = Str("Format");
        o.Filled = Bool("Filled", d.Filled);
        o.FillColor = ColorAttr("FillColor", d.FillColor);
        o.PaddingX = Int("PaddingX", d.PaddingX);
        o.PaddingY = Int("PaddingY", d.PaddingY);
        QString frame = r_.attributes().value("Frame").toString();
        // Sides not listed stay off, which is why the writer can leave the attribute out when
        // there are none.
        for (const auto& s : frame.split(',', Qt::SkipEmptyParts)) {
            if (s == "Left") o.Frame.Left = true;
            else if (s == "Top") o.Frame.Top = true;
            else if (s == "Right") o.Frame.Right = true;
            else if (s == "Bottom") o.Frame.Bottom = true;
            else Fail("unknown frame side " + s.toStdString());
        }
        o.Frame.Width = HundredthsAttr("FrameWidth", d.Frame.Width);
        o.Frame.Color = ColorAttr("FrameColor", d.Frame.Color);
        o.Center = Bool("Center", d.Center);
        o.KeepAspect = Bool("KeepAspect", d.KeepAspect);
        o.SubPage = Str("Page");
        if (o.Kind == ObjectKind::Subreport && o.SubPage.empty()) Fail("subreport " + o.Name + " names no page");
        // Objects have no children of interest; this passes over whatever is inside and stops at
        // the end tag, so that ReadBand finds the next object.
        r_.skipCurrentElement();
        return o;
    }

    QXmlStreamReader r_;
};

}  // namespace

// Throws EReportError on any fault the reader finds; a caller that assigns the result keeps its
// old template in that case.
Template TemplateFromXml(const std::string& xml) { return Reader(xml).Read(); }

std::string TemplateToXml(const Template& t) {
    QString out;
    Writer(&out).Write(t);
    return out.toStdString();
}

// The raw bytes go to the parser undecoded. Errors in the content carry a line and column but not
// the path, while a failure to open names the path.
Template LoadTemplateFile(const std::string& path) {
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError("Cannot open the report template " + path + ": " + f.errorString().toStdString());
    return TemplateFromXml(f.readAll().toStdString());
}

void SaveTemplateFile(const Template& t, const std::string& path) {
    // Written aside and renamed, so a failed save never leaves half a template.
    QSaveFile f(Q(path));
    // Until commit the target file keeps its old content; leaving early by an exception discards
    // the temporary file.
    if (!f.open(QIODevice::WriteOnly))
        throw EReportError("Cannot write the report template " + path + ": " + f.errorString().toStdString());
    f.write(QByteArray::fromStdString(TemplateToXml(t)));
    // An earlier failure in write, such as a full disk, also makes commit return false, so the
    // result of write needs no test of its own.
    if (!f.commit())
        throw EReportError("Cannot write the report template " + path + ": " + f.errorString().toStdString());
}

}  // namespace reportengine
