#pragma once
// One painter for every output: the preview on screen, the printer and the
// PDF file draw a prepared page through the same code.
#include <QImage>
#include <QPainter>
#include <map>
#include <vector>

#include "platform/reportengine/core/PreparedReport.h"

namespace reportengine {

class PageRenderer {
public:
    explicit PageRenderer(const PreparedReport& report) : report_(report) {}

    // Paints page `index` with its top left corner at the painter's origin, one
    // hundredth of a millimetre being dpi / 2540 device pixels (the painter's
    // own transform, a zoom say, applies on top). Commands listed in
    // `highlight` get a marker behind their text.
    void Render(QPainter& painter, int index, double dpi, const std::vector<int>* highlight = nullptr);
    // The page on an image at the given resolution (screenshots, thumbnails, tests).
    QImage RenderToImage(int index, double dpi);

private:
    const QImage& Image(int index);
    const PreparedReport& report_;
    std::map<int, QImage> images_;
};

}  // namespace reportengine
