/*
 * Stores a prepared report as a binary stream, reads it back with checks, and offers the shared
 * style and image tables and a text search. Write and Read are mirror images: they must handle the
 * same fields in the same order and widths, through the Put and Get helpers. Styles and images
 * precede pages because drawing commands refer to them by index, and Read checks those indexes.
 * Bytes and files carry the same format, so the save and load methods differ only in the device
 * behind the stream.
 */
#include "PreparedReport.h"

#include <algorithm>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <functional>

#include "ReportError.h"

namespace reportengine {

namespace {

constexpr quint32 kMagic = 0x5A525052;  // "ZRPR"
constexpr quint32 kVersion = 1;

// Texts travel as a byte count and raw bytes, so image data with zero bytes survives as well.
void Put(QDataStream& s, const std::string& v) { s << QByteArray::fromStdString(v); }
std::string GetStr(QDataStream& s) {
    QByteArray b;
    s >> b;
    return b.toStdString();
}

void Put(QDataStream& s, const FontSpec& f) {
    Put(s, f.Name);
    s << qint32(f.Size) << f.Bold << f.Italic << f.Underline << quint32(f.Color);
}
void Get(QDataStream& s, FontSpec& f) {
    // Fixed-width locals keep the stored layout independent of the types used in the structs.
    qint32 size;
    quint32 color;
    f.Name = GetStr(s);
    s >> size >> f.Bold >> f.Italic >> f.Underline >> color;
    f.Size = size;
    f.Color = color;
}

void Put(QDataStream& s, const FrameSpec& f) {
    s << f.Left << f.Top << f.Right << f.Bottom << qint32(f.Width) << quint32(f.Color);
}
void Get(QDataStream& s, FrameSpec& f) {
    qint32 w;
    quint32 c;
    s >> f.Left >> f.Top >> f.Right >> f.Bottom >> w >> c;
    f.Width = w;
    f.Color = c;
}

void Put(QDataStream& s, const PageSpec& p) {
    s << qint32(p.PaperSize) << qint32(p.PaperWidth) << qint32(p.PaperHeight) << quint8(p.Orient)
      << qint32(p.LeftMargin) << qint32(p.TopMargin) << qint32(p.RightMargin) << qint32(p.BottomMargin);
}
void Get(QDataStream& s, PageSpec& p) {
    qint32 size, w, h, l, t, r, b;
    quint8 o;
    s >> size >> w >> h >> o >> l >> t >> r >> b;
    p.PaperSize = size;
    p.PaperWidth = w;
    p.PaperHeight = h;
    p.Orient = static_cast<Orientation>(o);
    p.LeftMargin = l;
    p.TopMargin = t;
    p.RightMargin = r;
    p.BottomMargin = b;
}

void Write(QDataStream& s, const PreparedReport& r) {
    // Pins the stream's encoding, so a different Qt default does not change the bytes; Read must
    // set the same one.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion;
    Put(s, r.Title);
    Put(s, r.Author);
    Put(s, r.Subject);
    // Each list is preceded by its count. A field added to an entry also needs its counterpart in
    // Read, the matching smallest size there and a new kVersion.
    s << quint32(r.Styles.size());
    for (const auto& st : r.Styles) {
        Put(s, st.Font);
        s << quint8(st.HAlignment) << quint8(st.VAlignment);
        Put(s, st.Frame);
        s << st.Filled << quint32(st.FillColor) << qint32(st.PaddingX) << qint32(st.PaddingY)
          << qint32(st.LineHeight) << qint32(st.Ascent);
    }
    s << quint32(r.Images.size());
    for (const auto& im : r.Images) Put(s, im);
    s << quint32(r.Pages.size());
    for (const auto& p : r.Pages) {
        s << qint32(p.Width) << qint32(p.Height);
        Put(s, p.Paper);
        Put(s, p.TemplatePage);
        s << quint32(p.Commands.size());
        for (const auto& c : p.Commands) {
            s << quint8(c.Kind) << quint16(c.Style) << qint32(c.Image) << c.Center << c.KeepAspect << qint32(c.X)
              << qint32(c.Y) << qint32(c.W) << qint32(c.H);
            Put(s, c.Text);
            s << quint8(c.Hint.Kind) << c.Hint.Number;
            Put(s, c.Hint.NumberFormat);
        }
    }
    s << quint32(r.Outline.size());
    for (const auto& o : r.Outline) {
        Put(s, o.Text);
        s << qint32(o.Level) << qint32(o.Page) << qint32(o.Y);
    }
}

PreparedReport Read(QDataStream& s) {
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    s >> magic >> version;
    if (magic != kMagic) throw EReportError("The file is not a prepared report");
    if (version > kVersion)
        throw EReportError("The prepared report was saved by a newer release (version " + std::to_string(version) + ")");
    PreparedReport r;
    r.Title = GetStr(s);
    r.Author = GetStr(s);
    r.Subject = GetStr(s);
    // A count is believed only as far as the bytes left could hold that many
    // entries of their smallest size, so a damaged count costs neither
    // memory nor time beyond the file's own size.
    auto count = [&](quint32 limit, quint64 minBytes) {
        quint32 n = 0;
        s >> n;
        const qint64 left = s.device() ? s.device()->bytesAvailable() : 0;
        // With 100 bytes left and images of at least 4 bytes, a count of 26 is refused and 25
        // passes. The product is taken in 64 bits so that it cannot wrap.
        if (s.status() != QDataStream::Ok || n > limit || quint64(n) * minBytes > quint64(std::max<qint64>(left, 0)))
            throw EReportError("The prepared report is damaged");
        return n;
    };
    auto whole = [&] {
        // A stream that has run out hands back zeros instead of raising an error, so the status is
        // checked after each entry to stop the loop early.
        if (s.status() != QDataStream::Ok) throw EReportError("The prepared report is damaged");
    };
    // The smallest entries as Write puts them: texts are at least their
    // four-byte length.
    constexpr quint64 kStyleBytes = 15 + 2 + 12 + 1 + 20, kImageBytes = 4, kPageBytes = 8 + 29 + 4 + 4,
                      kCommandBytes = 25 + 4 + 9 + 4, kOutlineBytes = 4 + 12;
    // The count is read once, in the loop's initializer, before the first entry. The limit of
    // 65535 matches the cap in AddStyle.
    for (quint32 i = 0, n = count(65535, kStyleBytes); i < n; ++i) {
        TextStyle st;
        quint8 h, v;
        quint32 fill;
        qint32 px, py, lh, asc;
        Get(s, st.Font);
        s >> h >> v;
        Get(s, st.Frame);
        s >> st.Filled >> fill >> px >> py >> lh >> asc;
        st.HAlignment = static_cast<HAlign>(h);
        st.VAlignment = static_cast<VAlign>(v);
        st.FillColor = fill;
        st.PaddingX = px;
        st.PaddingY = py;
        st.LineHeight = lh;
        st.Ascent = asc;
        r.Styles.push_back(st);
        whole();
    }
    for (quint32 i = 0, n = count(1u << 20, kImageBytes); i < n; ++i) {
        r.Images.push_back(GetStr(s));
        whole();
    }
    for (quint32 i = 0, n = count(1u << 24, kPageBytes); i < n; ++i) {
        PreparedPage p;
        qint32 w, h;
        s >> w >> h;
        p.Width = w;
        p.Height = h;
        Get(s, p.Paper);
        p.TemplatePage = GetStr(s);
        quint32 cmds = count(1u << 24, kCommandBytes);
        p.Commands.reserve(cmds);
        for (quint32 k = 0; k < cmds; ++k) {
            Command c;
            quint8 kind, hint;
            quint16 style;
            qint32 image, x, y, cw, ch;
            s >> kind >> style >> image >> c.Center >> c.KeepAspect >> x >> y >> cw >> ch;
            c.Text = GetStr(s);
            s >> hint >> c.Hint.Number;
            c.Hint.NumberFormat = GetStr(s);
            // Checked before the casts and before the command is stored, so later code can index
            // Styles and Images directly. Image -1 means none; with an empty style table only
            // style 0 is accepted.
            if (kind > quint8(CommandKind::Image) || hint > quint8(CellKind::Number) || (r.Styles.empty() ? style != 0 : style >= r.Styles.size()) ||
                image < -1 || image >= static_cast<qint32>(r.Images.size()))
                throw EReportError("The prepared report is damaged");
            c.Kind = static_cast<CommandKind>(kind);
            c.Style = style;
            c.Image = image;
            c.X = x;
            c.Y = y;
            c.W = cw;
            c.H = ch;
            c.Hint.Kind = static_cast<CellKind>(hint);
            p.Commands.push_back(std::move(c));
            if (s.status() != QDataStream::Ok) throw EReportError("The prepared report is damaged");
        }
        r.Pages.push_back(std::move(p));
    }
    for (quint32 i = 0, n = count(1u << 24, kOutlineBytes); i < n; ++i) {
        OutlineEntry o;
        qint32 level, page, y;
        o.Text = GetStr(s);
        s >> level >> page >> y;
        o.Level = level;
        o.Page = page;
        o.Y = y;
        r.Outline.push_back(o);
        whole();
    }
    if (s.status() != QDataStream::Ok) throw EReportError("The prepared report is damaged");
    // Hashes are not part of the stream. They are rebuilt here because AddImage expects one per
    // image, at the same index.
    for (const auto& im : r.Images) r.ImageHashes.push_back(std::hash<std::string>{}(im));
    return r;
}

}  // namespace

// Equal styles share one entry and commands keep its index. With at most 65535 entries the highest
// index is 65534, which fits the 16 bits used in commands and in the stream.
uint16_t PreparedReport::AddStyle(const TextStyle& s) {
    for (size_t i = 0; i < Styles.size(); ++i)
        if (Styles[i] == s) return static_cast<uint16_t>(i);
    if (Styles.size() >= 65535) throw EReportError("Too many text styles in one report");
    Styles.push_back(s);
    return static_cast<uint16_t>(Styles.size() - 1);
}

int32_t PreparedReport::AddImage(const std::string& bytes) {
    size_t h = std::hash<std::string>{}(bytes);
    // Comparing hashes first spares most byte comparisons between different pictures; the bytes
    // still decide, as two pictures may share a hash. Images and ImageHashes must grow together.
    for (size_t i = 0; i < Images.size(); ++i)
        if (ImageHashes[i] == h && Images[i] == bytes) return static_cast<int32_t>(i);
    Images.push_back(bytes);
    ImageHashes.push_back(h);
    return static_cast<int32_t>(Images.size() - 1);
}

std::string PreparedReport::SaveToBytes() const {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QDataStream s(&buf);
    Write(s, *this);
    return bytes.toStdString();
}

PreparedReport PreparedReport::LoadFromBytes(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QDataStream s(data);
    return Read(s);
}

void PreparedReport::SaveToFile(const std::string& path) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an earlier report intact. Write errors also surface at commit.
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        throw EReportError("Cannot write the prepared report " + path + ": " + f.errorString().toStdString());
    QDataStream s(&f);
    Write(s, *this);
    if (!f.commit())
        throw EReportError("Cannot write the prepared report " + path + ": " + f.errorString().toStdString());
}

PreparedReport PreparedReport::LoadFromFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError("Cannot open the prepared report " + path + ": " + f.errorString().toStdString());
    QDataStream s(&f);
    return Read(s);
}

std::vector<PreparedReport::Hit> PreparedReport::Find(const std::string& text) const {
    std::vector<Hit> hits;
    // An empty text would match every printed text, so it finds nothing.
    if (text.empty()) return hits;
    QString needle = QString::fromStdString(text);
    for (size_t p = 0; p < Pages.size(); ++p) {
        const auto& cmds = Pages[p].Commands;
        for (size_t c = 0; c < cmds.size(); ++c) {
            if (cmds[c].Kind != CommandKind::Text || cmds[c].Text.empty()) continue;
            QString hay = QString::fromStdString(cmds[c].Text);
            // A line break in the printed text counts as a space: "grand total" finds "Grand" and
            // "total" on two lines. A command gives one hit however often the text occurs in it,
            // as zero-based page and command indexes in page order.
            hay.replace(QChar('\n'), QChar(' '));
            if (hay.contains(needle, Qt::CaseInsensitive)) hits.push_back({int(p), int(c)});
        }
    }
    return hits;
}

}  // namespace reportengine
