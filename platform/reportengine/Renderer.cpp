/*
 * Paints one prepared page by walking its commands in order, so a later command covers an earlier
 * one. Positions stay in hundredths of a millimetre until the moment of drawing, when one factor
 * taken from the dpi turns them into device pixels. Fonts, fills and frames come from the report's
 * style table, pictures from its image table through a cache of decoded images. RenderToImage only
 * sets up a white image of the right size and resolution and hands the drawing to Render.
 */
#include "Renderer.h"

#include <QFontMetricsF>
#include <QStringList>

#include "platform/reportengine/core/TextMeasure.h"

namespace reportengine {

namespace {
// Takes red from the high byte: 0xFF8000 gives 255, 128, 0.
QColor ToColor(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

// Decodes a picture on first use. A bad index or undecodable data is cached as a null image too,
// so it is not tried again on each repaint. The reference stays valid while others are added,
// since map nodes do not move.
const QImage& PageRenderer::Image(int index) {
    auto it = images_.find(index);
    if (it != images_.end()) return it->second;
    QImage img;
    if (index >= 0 && index < static_cast<int>(report_.Images.size())) {
        const std::string& bytes = report_.Images[index];
        img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    return images_.emplace(index, std::move(img)).first->second;
}

void PageRenderer::Render(QPainter& painter, int index, double dpi, const std::vector<int>* highlight) {
    if (index < 0 || index >= static_cast<int>(report_.Pages.size())) return;
    const PreparedPage& page = report_.Pages[index];
    const double k = dpi / 2540.0;  // device pixels per hundredth of a millimetre
    auto px = [k](Coord c) { return c * k; };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(0, 0, px(page.Width), px(page.Height)), Qt::white);

    // One flag per command, so the loop below tests a highlight in constant time; positions
    // outside the page's commands are ignored.
    std::vector<char> marked(page.Commands.size(), 0);
    if (highlight)
        for (int h : *highlight)
            if (h >= 0 && h < static_cast<int>(marked.size())) marked[h] = 1;

    // No style has index -1, so the first text sets its font. Later texts of the same style reuse
    // the font and its metrics.
    int currentStyle = -1;
    QFont font;
    QFontMetricsF fm(font, painter.device());

    for (size_t ci = 0; ci < page.Commands.size(); ++ci) {
        const Command& c = page.Commands[ci];
        const QRectF box(px(c.X), px(c.Y), px(c.W), px(c.H));
        switch (c.Kind) {
        case CommandKind::Image: {
            const QImage& img = Image(c.Image);
            if (img.isNull()) break;
            QSizeF size = box.size();
            // A 400 x 200 picture in a 100 x 100 box becomes 100 x 50; centred, it moves 25 down,
            // otherwise it stays at the top left.
            if (c.KeepAspect) size = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
            QPointF at = box.topLeft();
            if (c.Center) at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
            painter.drawImage(QRectF(at, size), img);
            break;
        }
        case CommandKind::Line: {
            const TextStyle& st = report_.Styles[c.Style];
            QPen pen(ToColor(st.Frame.Color));
            // The frame width counts hundredths of a point, hence the division by 100 after
            // converting from points.
            pen.setWidthF(px(st.Frame.Width * kUnitsPerPoint / 100.0));
            painter.setPen(pen);
            painter.drawLine(QPointF(px(c.X), px(c.Y)), QPointF(px(c.X + c.W), px(c.Y + c.H)));
            break;
        }
        case CommandKind::Rect:
        case CommandKind::Text: {
            const TextStyle& st = report_.Styles[c.Style];
            if (st.Filled) painter.fillRect(box, ToColor(st.FillColor));
            // Drawn after the fill and before the text: the marker stays visible on filled boxes
            // and the text stays readable on top.
            if (marked[ci]) painter.fillRect(box, QColor(255, 230, 0, 160));
            if (c.Kind == CommandKind::Text && !c.Text.empty()) {
                if (c.Style != currentStyle) {
                    font = MakeQFont(st.Font);
                    painter.setFont(font);
                    fm = QFontMetricsF(font, painter.device());
                    currentStyle = c.Style;
                }
                // Set for each text, even when the style is unchanged, because drawing a frame
                // leaves its own pen in the painter.
                painter.setPen(ToColor(st.Font.Color));
                const QStringList lines = QString::fromStdString(c.Text).split(QChar('\n'));
                const double lineH = px(st.LineHeight);
                const double blockH = lineH * lines.size();
                const double innerTop = box.top() + px(st.PaddingY);
                const double innerH = box.height() - 2 * px(st.PaddingY);
                double top = innerTop;
                // With 100 pixels inside and three lines of 20, the block starts 20 down when
                // centred and 40 down at the bottom. A block taller than the box starts above it.
                if (st.VAlignment == VAlign::Center) top = innerTop + (innerH - blockH) / 2;
                else if (st.VAlignment == VAlign::Bottom) top = innerTop + innerH - blockH;
                const double innerLeft = box.left() + px(st.PaddingX);
                const double innerW = box.width() - 2 * px(st.PaddingX);
                for (int i = 0; i < lines.size(); ++i) {
                    const QString& line = lines[i];
                    // An empty line draws nothing but keeps its height, since the position below
                    // counts by i.
                    if (line.isEmpty()) continue;
                    double x = innerLeft;
                    if (st.HAlignment != HAlign::Left) {
                        double w = fm.horizontalAdvance(line);
                        x = st.HAlignment == HAlign::Center ? innerLeft + (innerW - w) / 2 : innerLeft + innerW - w;
                    }
                    // drawText takes the baseline, not the top of the line, hence the ascent.
                    painter.drawText(QPointF(x, top + i * lineH + px(st.Ascent)), line);
                }
            }
            if (st.Frame.Any()) {
                QPen pen(ToColor(st.Frame.Color));
                pen.setWidthF(px(st.Frame.Width * kUnitsPerPoint / 100.0));
                // Square caps reach half a pen width past the ends, so two sides meeting at a
                // corner leave no notch.
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                if (st.Frame.Top) painter.drawLine(box.topLeft(), box.topRight());
                if (st.Frame.Bottom) painter.drawLine(box.bottomLeft(), box.bottomRight());
                if (st.Frame.Left) painter.drawLine(box.topLeft(), box.bottomLeft());
                if (st.Frame.Right) painter.drawLine(box.topRight(), box.bottomRight());
            }
            break;
        }
        }
    }
    painter.restore();
}

QImage PageRenderer::RenderToImage(int index, double dpi) {
    if (index < 0 || index >= static_cast<int>(report_.Pages.size())) return {};
    const PreparedPage& page = report_.Pages[index];
    QImage img(static_cast<int>(PixelsFromUnits(page.Width, dpi) + 0.5),
               static_cast<int>(PixelsFromUnits(page.Height, dpi) + 0.5), QImage::Format_RGB32);
    // Dots per metre: 96 dpi becomes 3780.
    int dpm = static_cast<int>(dpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    // Uses the resolution the image itself reports, so that geometry and font metrics agree on one
    // dpi.
    Render(p, index, img.logicalDpiX());
    return img;
}

}  // namespace reportengine
