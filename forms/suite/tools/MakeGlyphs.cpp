// Draws the suite's glyph bitmaps and the help cursor into PNG files:
//   zafrel_make_glyphs <output folder>
// Each button glyph is two 25 x 25 images side by side, the normal one and
// the disabled one (the same drawing in greys); the notes glyphs are one
// image each. Run it again after changing a drawing and commit the PNGs.
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using Draw = std::function<void(QPainter&)>;

// Works on a converted copy, so the caller's image stays as it was. The alpha of a pixel is
// carried over unchanged, which keeps antialiased edges as soft in the grey version as in the
// coloured one.
QImage Disabled(const QImage& src) {
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            QColor c = out.pixelColor(x, y);
            // Fully transparent pixels have nothing to show in grey, so the background is left
            // alone.
            if (c.alpha() == 0) continue;
            int g = qGray(c.rgb());
            // Maps grey 0..255 onto 150..240, so black turns mid grey and white stays a little off
            // white. The red (200, 40, 40) has grey 95, and 150 + 95 * 90 / 255 gives 183. The
            // product comes before the integer division; the other way round 90 / 255 would be 0
            // and the drawing would go flat.
            g = 150 + g * 90 / 255;  // light greys, as a disabled control shows
            out.setPixelColor(x, y, QColor(g, g, g, c.alpha()));
        }
    return out;
}

QImage One(const Draw& draw) {
    QImage img(25, 25, QImage::Format_ARGB32);
    // A new QImage of a given size has uninitialised pixels, so it must be cleared before a
    // drawing that leaves parts of it uncovered.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

// The drawing runs once and the grey half is computed from its result, so the two halves can't
// differ in shape. Normal takes x 0..24 and disabled x 25..49.
QImage Strip(const Draw& draw) {
    QImage normal = One(draw);
    QImage strip(50, 25, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.drawImage(0, 0, normal);
    p.drawImage(25, 0, Disabled(normal));
    return strip;
}

// Ends the whole program with code 1 on a failed write, so callers need no check; images saved
// before the failure stay on disk. The format follows from the .png suffix.
void Save(const QImage& img, const QString& dir, const QString& name) {
    QString path = QDir(dir).filePath(name + ".png");
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// ---- drawings ----------------------------------------------------------

void Lookup(QPainter& p) {  // a list with a magnifier: pick a value from a list
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(255, 255, 255));
    // A one-pixel pen is centred on the edge, so coordinates ending in .5 fill whole pixels: the
    // left edge at 2.5 covers 2 to 3. On whole numbers antialiasing would smear it over two
    // pixels.
    p.drawRect(QRectF(2.5, 3.5, 13, 16));
    p.setPen(QPen(QColor(40, 90, 170), 1.5));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 7.5 + i * 3.5), QPointF(13, 7.5 + i * 3.5));
    p.setPen(QPen(QColor(30, 30, 30), 2));
    // Alpha 200 lets the list lines show faintly through the lens, which is why the list is drawn
    // first.
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(QPointF(15.5, 14.5), 5, 5);
    p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
    // Starts just outside the lens rim, which on the diagonal lies near (19.04, 18.04). With the
    // round cap the handle reaches 24.5, still inside the 25-pixel image.
    p.drawLine(QPointF(19.2, 18.2), QPointF(23, 22));
}

void Calendar(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 4.5, 20, 18));
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(2.5, 4.5, 20, 5));
    p.setPen(QPen(QColor(60, 60, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 2.5), QPointF(7, 6.5));
    p.drawLine(QPointF(18, 2.5), QPointF(18, 6.5));
    p.setPen(Qt::NoPen);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            p.setBrush(r == 1 && c == 2 ? QColor(200, 40, 40) : QColor(90, 110, 140));
            // Columns start at 4.5, 9, 13.5 and 18 and rows at 11.5, 15.1 and 18.7, so the last
            // cell ends at (20.8, 21.1), inside the frame's 22.5. The red cell is the third one of
            // the middle row.
            p.drawRect(QRectF(4.5 + c * 4.5, 11.5 + r * 3.6, 2.8, 2.4));
        }
}

void Query(QPainter& p) {  // a database drum with a question mark
    QColor body(60, 120, 190);
    p.setPen(QPen(QColor(30, 60, 110), 1));
    p.setBrush(body);
    p.drawRect(QRectF(3.5, 6, 13, 13));
    p.drawEllipse(QRectF(3.5, 16, 13, 5));
    p.setPen(Qt::NoPen);
    // Painted without a pen over the upper arc of the bottom ellipse, so that rectangle and
    // ellipse read as one body; it is narrower than the body to spare the side outlines. The lid
    // comes afterwards and hides the top edge.
    p.drawRect(QRectF(4, 6, 12, 13));
    p.setPen(QPen(QColor(30, 60, 110), 1));
    p.setBrush(QColor(130, 180, 230));
    p.drawEllipse(QRectF(3.5, 3.5, 13, 5));
    QFont f("DejaVu Sans");
    // A size in pixels keeps the question mark independent of the screen's resolution in points.
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(220, 140, 0));
    p.drawText(QRectF(12, 8, 13, 17), Qt::AlignCenter, "?");
}

void Division(QPainter& p) {  // a map pin over a folded map: a place of the country
    p.setPen(QPen(QColor(70, 110, 60), 1));
    QPolygonF map;
    map << QPointF(2, 8) << QPointF(8.5, 6) << QPointF(15.5, 8) << QPointF(23, 6) << QPointF(23, 21)
        << QPointF(15.5, 23) << QPointF(8.5, 21) << QPointF(2, 23);
    p.setBrush(QColor(190, 225, 170));
    p.drawPolygon(map);
    p.drawLine(QPointF(8.5, 6), QPointF(8.5, 21));
    p.drawLine(QPointF(15.5, 8), QPointF(15.5, 23));
    QPainterPath pin;
    pin.moveTo(12.5, 17);
    // The two curves mirror each other about x = 12.5 (control points 4.5 to either side) and
    // return to the tip at (12.5, 17), so the outline closes by itself. Move both when changing
    // the width.
    pin.cubicTo(8, 11, 8, 4.5, 12.5, 3);
    pin.cubicTo(17, 4.5, 17, 11, 12.5, 17);
    p.setPen(QPen(QColor(130, 20, 20), 1));
    p.setBrush(QColor(215, 45, 45));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12.5, 7.5), 1.7, 1.7);
}

void Clock(QPainter& p) {
    p.setPen(QPen(QColor(50, 50, 50), 1.5));
    p.setBrush(QColor(255, 250, 230));
    p.drawEllipse(QPointF(12.5, 12.5), 10, 10);
    p.setPen(QPen(QColor(50, 50, 50), 1));
    for (int i = 0; i < 12; ++i) {
        // Each mark is drawn pointing up and turned about the centre, i = 3 giving 90 degrees
        // clockwise. Without the save and restore the shifts and turns would add up from mark to
        // mark. Marks at multiples of three are 2 long, the others 1.
        p.save();
        p.translate(12.5, 12.5);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -8.5), QPointF(0, i % 3 == 0 ? -6.5 : -7.5));
        p.restore();
    }
    p.setPen(QPen(QColor(20, 20, 20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 12.5), QPointF(12.5, 6));
    p.setPen(QPen(QColor(190, 30, 30), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 15));
}

void Filter(QPainter& p) {  // a funnel over rows: select and order
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(235, 235, 235));
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(1.5, 3.5 + i * 6, 8, 4));
    QPolygonF funnel;
    funnel << QPointF(9, 4) << QPointF(23.5, 4) << QPointF(18, 12) << QPointF(18, 21) << QPointF(14.5, 23)
           << QPointF(14.5, 12);
    p.setPen(QPen(QColor(20, 80, 40), 1));
    p.setBrush(QColor(60, 170, 90));
    p.drawPolygon(funnel);
    p.setPen(QPen(QColor(200, 240, 210), 1));
    p.drawLine(QPointF(11.5, 5.5), QPointF(21, 5.5));
}

void Levels(QPainter& p) {  // stacked levels of a hierarchy
    const QColor colors[] = {QColor(230, 150, 40), QColor(90, 160, 210), QColor(120, 180, 90)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(colors[i].darker(150), 1));
        p.setBrush(colors[i]);
        // The left edge moves 5 to the right per level while the width shrinks by 5, so the three
        // bars share the right edge 22.5. The connector lines below rely on these positions: the
        // first leaves the bar bottom at y 8.5 and meets the second bar at x 7.5.
        p.drawRect(QRectF(2.5 + i * 5, 3.5 + i * 7, 20 - i * 5, 5));
    }
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.drawLine(QPointF(4.5, 8.5), QPointF(4.5, 13.5));
    p.drawLine(QPointF(4.5, 13.5), QPointF(7.5, 13.5));
    p.drawLine(QPointF(9.5, 15.5), QPointF(9.5, 20.5));
    p.drawLine(QPointF(9.5, 20.5), QPointF(12.5, 20.5));
}

void Note(QPainter& p, bool withNotes) {
    QPolygonF page;
    page << QPointF(4.5, 2.5) << QPointF(16.5, 2.5) << QPointF(20.5, 6.5) << QPointF(20.5, 22.5)
         << QPointF(4.5, 22.5);
    p.setPen(QPen(QColor(120, 110, 60), 1));
    p.setBrush(withNotes ? QColor(255, 240, 140) : QColor(250, 250, 245));
    p.drawPolygon(page);
    p.setBrush(QColor(220, 210, 150));
    QPolygonF fold;
    fold << QPointF(16.5, 2.5) << QPointF(16.5, 6.5) << QPointF(20.5, 6.5);
    p.drawPolygon(fold);
    p.setPen(QPen(withNotes ? QColor(60, 60, 140) : QColor(200, 200, 200), 1.2));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(7, 9.5 + i * 3.3), QPointF(i == 3 ? 13 : 18, 9.5 + i * 3.3));
    // The badge goes on last because it overlaps the page corner and the end of a text line.
    if (withNotes) {
        p.setPen(QPen(QColor(140, 0, 0), 1));
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(19, 19), 4, 4);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(19, 16.8), QPointF(19, 19.6));
        p.drawPoint(QPointF(19, 21.2));
    }
}

QImage HelpCursor() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF arrow;
    arrow << QPointF(1, 1) << QPointF(1, 17) << QPointF(5, 13) << QPointF(8, 20) << QPointF(10.5, 19)
          << QPointF(7.5, 12) << QPointF(13, 12);
    // The white outline keeps the black arrow visible on dark backgrounds.
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 255, 200));
    p.drawEllipse(QRectF(14.5, 10.5, 14, 14));
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 60, 160));
    p.drawText(QRectF(14.5, 10.5, 14, 14), Qt::AlignCenter, "?");
    p.end();
    // Must match the arrow's tip, the polygon's first point (1, 1); moving the arrow means
    // changing this text too. Painting is ended first, so the image is no longer in use by the
    // painter when it is altered.
    img.setText("HotSpot", "1,1");
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the application object, which picks its platform plugin while it is
    // constructed. With this one the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, since Qt removes the options it recognises from
    // argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QString glyphs = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(glyphs);
    Save(Strip(Lookup), glyphs, "VPFIELD");
    Save(Strip(Calendar), glyphs, "Fecha");
    Save(Strip(Query), glyphs, "VPQUERY");
    Save(Strip(Division), glyphs, "VzDivPol");
    Save(Strip(Clock), glyphs, "VzHora");
    Save(Strip(Filter), glyphs, "QBE");
    Save(Strip(Levels), glyphs, "VNivel");
    // The lambda fixes the flag, because a Draw takes nothing but the painter.
    Save(One([](QPainter& p) { Note(p, false); }), glyphs, "NOTAS");
    Save(One([](QPainter& p) { Note(p, true); }), glyphs, "NOTASB");
    Save(HelpCursor(), glyphs, "AYUDA");
    return 0;
}
