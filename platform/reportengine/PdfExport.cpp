/*
 * Paints a range of prepared pages into a PDF through Qt, then completes the finished file with
 * author and subject. ExportPdf settles the range and the metadata, has a PageRenderer draw page
 * after page, and closes the writer. AddInfo then reads the bytes back and appends a new
 * information object, its cross-reference section and a trailer. The order matters: the appended
 * offsets count from the final length of the file, so the writer must be gone first.
 */
#include "PdfExport.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include "Renderer.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/reportengine/core/TextMeasure.h"

namespace reportengine {

namespace {

QByteArray PdfString(const std::string& s) {
    // UTF-16BE with its byte order mark, as hexadecimal: any text, no escaping.
    QString q = QString::fromStdString(s);
    QByteArray out = "<FEFF";
    // Setting bit 16 forces five hexadecimal digits, so the last four keep their leading zeros: A
    // is 0x41, becomes 10041 and is written 0041. A character beyond 16 bits is already two units
    // in the QString and gives two groups.
    for (QChar c : q) out += QByteArray::number(c.unicode() | 0x10000, 16).right(4).toUpper();
    out += ">";
    return out;
}

// QPdfWriter writes title and creator only; author and subject go in by an
// incremental update that replaces the information dictionary, which any
// reader honours and which leaves the written bytes untouched.
void AddInfo(const std::string& path, const std::string& title, const std::string& creator,
             const std::string& author, const std::string& subject) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadWrite)) throw EReportError("Cannot complete the PDF file " + path);
    QByteArray data = f.readAll();
    int trailerAt = data.lastIndexOf("trailer");
    int startAt = data.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < 0) throw EReportError("The PDF file " + path + " has no trailer");
    QByteArray trailer = data.mid(trailerAt, startAt - trailerAt);
    auto number = [&](const char* key) -> QByteArray {
        QRegularExpression re(QString("/%1\\s+(\\d+)").arg(key));
        auto m = re.match(QString::fromLatin1(trailer));
        return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
    };
    QByteArray size = number("Size"), root = number("Root"), info = number("Info");
    QRegularExpression sx("startxref\\s+(\\d+)");
    auto m = sx.match(QString::fromLatin1(data.mid(startAt)));
    if (size.isEmpty() || root.isEmpty() || !m.hasMatch()) throw EReportError("The PDF file " + path + " has no trailer");
    QByteArray prev = m.captured(1).toLatin1();
    bool newInfo = info.isEmpty();
    // Size is one above the highest object number, so it is free for a new object. With Size 12
    // and no Info, object 12 is added and Size becomes 13; with Info 3, object 3 is redefined and
    // Size stays 12.
    QByteArray infoNo = newInfo ? size : info;
    QByteArray newSize = newInfo ? QByteArray::number(size.toInt() + 1) : size;

    QByteArray update = "\n";
    // Offsets count from the start of the file: after 5000 bytes and the line break, the object
    // begins at 5001, padded below to 0000005001.
    qint64 objAt = data.size() + update.size();
    update += infoNo + " 0 obj\n<<\n/Title " + PdfString(title) + "\n/Creator " + PdfString(creator) +
              "\n/Producer " + PdfString("Qt " + std::string(qVersion())) + "\n/Author " + PdfString(author) +
              "\n/Subject " + PdfString(subject) + "\n>>\nendobj\n";
    qint64 xrefAt = data.size() + update.size();
    update += "xref\n" + infoNo + " 1\n" + QByteArray::number(objAt).rightJustified(10, '0') + " 00000 n \n";
    // Prev points at the earlier cross-reference table, through which a reader still finds the
    // objects not redefined here.
    update += "trailer\n<<\n/Size " + newSize + "\n/Root " + root + " 0 R\n/Info " + infoNo + " 0 R\n/Prev " + prev +
              "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    f.seek(data.size());
    if (f.write(update) != update.size()) throw EReportError("Cannot complete the PDF file " + path);
}

}  // namespace

void ExportPdf(const PreparedReport& report, const std::string& path, const PdfOptions& options) {
    const int count = static_cast<int>(report.Pages.size());
    const int from = std::max(1, options.FromPage);
    // Of 5 pages, 2 to 0 gives 2 to 5, and 0 to 9 gives 1 to 5; starting at 7 raises before the
    // file is touched.
    const int to = options.ToPage <= 0 ? count : std::min(count, options.ToPage);
    if (count == 0 || from > to) throw EReportError("No pages to export");
    EnsureFontSubstitutes();
    const std::string title = options.Title.empty() ? report.Title : options.Title;
    const std::string author = options.Author.empty() ? report.Author : options.Author;
    const std::string subject = options.Subject.empty() ? report.Subject : options.Subject;
    {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(static_cast<int>(kLayoutDpi));
        writer.setTitle(QString::fromStdString(title));
        writer.setCreator(QString::fromStdString(options.Creator));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        auto pageSize = [&](int i) {
            const PreparedPage& p = report.Pages[i];
            return QPageSize(QSizeF(p.Width / 100.0, p.Height / 100.0), QPageSize::Millimeter, QString(),
                             QPageSize::ExactMatch);
        };
        writer.setPageSize(pageSize(from - 1));
        QPainter painter;
        if (!painter.begin(&writer)) throw EReportError("Cannot write the PDF file " + path);
        PageRenderer renderer(report);
        for (int i = from - 1; i < to; ++i) {
            if (i > from - 1) {
                // The size applies to pages begun after it is set, so it must come before newPage.
                writer.setPageSize(pageSize(i));
                writer.newPage();
            }
            renderer.Render(painter, i, writer.resolution());
        }
        if (!painter.end()) throw EReportError("Cannot write the PDF file " + path);
    }
    AddInfo(path, title, options.Creator, author, subject);
}

}  // namespace reportengine
