// Draws the logo of the report form's top band into a PNG file:
//   zafrel_make_logo <output file>
// The band's logo column is 185 pixels wide and 63 high (a frame of one
// pixel each side): the image is 183 x 61. Run it again after changing the
// drawing and commit the PNG.
#include <cstdio>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage img(183, 61, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The mark: three rising bars in a rounded square.
    QRectF mark(8, 9, 43, 43);
    QLinearGradient g(mark.topLeft(), mark.bottomRight());
    g.setColorAt(0, QColor(0, 92, 170));
    g.setColorAt(1, QColor(0, 52, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(mark, 8, 8);
    p.setBrush(QColor(255, 255, 255));
    const double w = 7, gap = 4, base = mark.bottom() - 8;
    const double heights[] = {12, 19, 26};
    for (int i = 0; i < 3; ++i) {
        double x = mark.left() + 8 + i * (w + gap);
        p.drawRoundedRect(QRectF(x, base - heights[i], w, heights[i]), 1.5, 1.5);
    }
    p.setBrush(QColor(255, 196, 0));
    p.drawEllipse(QPointF(mark.right() - 9, mark.top() + 9), 4, 4);

    // The name and the line below it.
    QFont name("Liberation Sans");
    name.setPixelSize(24);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(0, 62, 128));
    p.drawText(QRectF(58, 8, 122, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trivona"));
    QFont line("Liberation Sans");
    line.setPixelSize(10);
    p.setFont(line);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(59, 36, 122, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nómina y Personal"));
    p.end();
    if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
