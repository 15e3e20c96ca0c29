/*
 * Rebuilds the prepared pages as a single worksheet by turning the edges of their boxes into grid
 * lines. Write first gathers the horizontal edges of all pages into one set of columns, then
 * stacks the pages below each other, each with rows made from its own vertical edges. WritePage
 * maps a box to a range of cells, merges it where it spans several and writes its value, while
 * pictures float above the cells. Plain line commands are left out. The file is written when the
 * workbook is closed, at the end of Write, which is also where write errors show up.
 */
#include "XlsxExport.h"

#include <xlsxwriter.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>

#include "platform/reportengine/core/ReportError.h"

namespace reportengine {

namespace {

constexpr Coord kSnap = 30;  // edges closer than 0.3 mm share a grid line

// Compares with the last edge kept, not with the last one seen: 0, 20, 40 gives 0, 40. The result
// ascends with gaps of at least kSnap, which the binary search in EdgeIndex relies on.
std::vector<Coord> SnapEdges(std::vector<Coord> edges) {
    std::sort(edges.begin(), edges.end());
    std::vector<Coord> out;
    for (Coord e : edges)
        if (out.empty() || e - out.back() >= kSnap) out.push_back(e);
    return out;
}

// Index of the grid line nearest to v.
int EdgeIndex(const std::vector<Coord>& edges, Coord v) {
    auto it = std::lower_bound(edges.begin(), edges.end(), v);
    // A value past the last line belongs to the last line.
    if (it == edges.end()) return static_cast<int>(edges.size()) - 1;
    int i = static_cast<int>(it - edges.begin());
    // With lines at 0 and 100, 40 goes to the first and 60 to the second; an exact tie at 50 goes
    // to the higher one.
    if (i > 0 && v - edges[i - 1] < *it - v) --i;
    return i;
}

// A column's width in the sheet's character units for a whole number of
// screen pixels (at least one): the spreadsheet's own rule, a twelfth of a
// character per pixel below 12 pixels, else 7 pixels a character and 5 of
// padding. Never 0: a reader may take a zero width for its default width.
double ColumnWidth(long px) {
    if (px < 1) px = 1;
    // Both rules give 1 at 12 pixels, so widths do not jump there: 6 pixels give 0.5, 64 give
    // about 8.43.
    if (px < 12) return px / 12.0;
    return (px - 5) / 7.0;
}

// Tells which commands take part in the grid. Collecting edges and placing objects must use the
// same test, or an object would be placed on lines that its own edges never helped to make.
bool IsBox(const Command& c) {
    return c.Kind == CommandKind::Text || c.Kind == CommandKind::Image || c.Kind == CommandKind::Rect;
}

// Owns the open workbook for one export. Write may run once, as it closes the workbook. The
// options and the report are held by reference and must outlive this object.
class Workbook {
public:
    Workbook(const std::string& path, const XlsxOptions& o, const PreparedReport& r) : o_(o), r_(r) {
        wb_ = workbook_new(path.c_str());
        if (!wb_) throw EReportError("Cannot create the spreadsheet file " + path);
        ws_ = workbook_add_worksheet(wb_, o.SheetName.c_str());
        if (!ws_) {
            // A constructor that throws gets no destructor call, so the workbook is closed here.
            workbook_close(wb_);
            throw EReportError("Cannot create the sheet " + o.SheetName);
        }
        path_ = path;
        // The sheet's default font sets the unit of every column width. The
        // writer's default (Calibri 11, the theme font) is missing on many
        // systems, and a reader that substitutes a wider font widens every
        // column; Arial 10 has the same digit width and is found everywhere,
        // or a metric twin of it.
        if (lxw_format* normal = STAILQ_FIRST(wb_->formats)) {
            format_set_font_name(normal, "Arial");
            format_set_font_size(normal, 10);
            format_set_font_scheme(normal, "");
        }
    }
    ~Workbook() {
        // Reached with an open workbook only when Write was left by an exception, from the
        // progress callback for instance; the result of this close is not reported.
        if (wb_) workbook_close(wb_);
    }

    void Write() {
        // A sheet has one page setup, so the first page's paper, orientation and margins apply to
        // the whole report.
        if (!r_.Pages.empty()) PageSetup(r_.Pages.front());
        // Columns are shared by every page, so that the columns of a report line up.
        std::vector<Coord> xs;
        for (const auto& p : r_.Pages)
            for (const auto& c : p.Commands)
                if (IsBox(c)) {
                    xs.push_back(c.X);
                    xs.push_back(c.X + c.W);
                }
        cols_ = SnapEdges(xs);
        // Whole pixels from rounded edges, so that the columns add up to the
        // page's width instead of gaining a part of a pixel each.
        auto edgePx = [&](size_t i) { return std::lround((cols_[i] - cols_.front()) / 2540.0 * 96.0); };
        for (size_t i = 0; i + 1 < cols_.size(); ++i) {
            // Three columns of 700 units are 26.46 pixels each; their edges round to 26, 53 and
            // 79, giving widths 26, 27 and 26. Rounding each width by itself would give 78 in
            // total.
            const long px = std::max(1L, edgePx(i + 1) - edgePx(i));
            worksheet_set_column(ws_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), ColumnWidth(px), nullptr);
        }
        std::vector<lxw_row_t> breaks;
        lxw_row_t rowBase = 0;
        const int pageCount = static_cast<int>(r_.Pages.size());
        for (int pi = 0; pi < pageCount; ++pi) {
            if (o_.Progress) o_.Progress(pi + 1, pageCount);
            // rowBase is still the first row of this page here, so the break falls just above it.
            // The first page needs none.
            if (pi > 0 && breaks.size() < 1023) breaks.push_back(rowBase);  // the format holds at most 1023
            rowBase += WritePage(r_.Pages[pi], rowBase);
        }
        if (o_.PageBreaks && !breaks.empty()) {
            // The library reads the array up to a 0, so the terminator is required.
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(ws_, breaks.data());
        }
        lxw_error err = workbook_close(wb_);
        // The close frees the workbook even when it fails. Clearing the pointer before the throw
        // keeps the destructor from closing it a second time.
        wb_ = nullptr;
        if (err != LXW_NO_ERROR)
            throw EReportError("Cannot write the spreadsheet file " + path_ + ": " + lxw_strerror(err));
    }

private:
    void PageSetup(const PreparedPage& p) {
        // The library takes the paper size as one byte; a value outside 1 to 255 leaves its
        // default paper.
        if (p.Paper.PaperSize > 0 && p.Paper.PaperSize < 256)
            worksheet_set_paper(ws_, static_cast<uint8_t>(p.Paper.PaperSize));
        if (p.Paper.Orient == Orientation::Landscape) worksheet_set_landscape(ws_);
        else worksheet_set_portrait(ws_);
        auto inch = [](Coord c) { return c / 2540.0; };
        worksheet_set_margins(ws_, inch(p.Paper.LeftMargin), inch(p.Paper.RightMargin), inch(p.Paper.TopMargin),
                              inch(p.Paper.BottomMargin));
        worksheet_gridlines(ws_, LXW_HIDE_ALL_GRIDLINES);
        // One page wide, as the report's pages are: readers turn the column
        // widths into lengths with slightly different digit widths.
        worksheet_fit_to_pages(ws_, 1, 0);
    }

    // Returns one shared format per style, number format and wrap setting, so that equal cells do
    // not add formats to the file. The workbook owns the formats and the map only points to them,
    // so they are usable until it is closed.
    lxw_format* Format(uint16_t styleIndex, const std::string& numFormat, bool wrap) {
        auto key = std::make_tuple(styleIndex, numFormat, wrap);
        auto it = formats_.find(key);
        if (it != formats_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        // An index outside the style table yields a format with the library's default look instead
        // of failing.
        if (styleIndex < r_.Styles.size()) {
            const TextStyle& s = r_.Styles[styleIndex];
            format_set_font_name(f, s.Font.Name.c_str());
            // Sizes are stored in hundredths of a point: 1000 is 10 points.
            format_set_font_size(f, s.Font.Size / 100.0);
            if (s.Font.Bold) format_set_bold(f);
            if (s.Font.Italic) format_set_italic(f);
            if (s.Font.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
            if (s.Font.Color) format_set_font_color(f, s.Font.Color);
            format_set_align(f, s.HAlignment == HAlign::Left ? LXW_ALIGN_LEFT
                                : s.HAlignment == HAlign::Center ? LXW_ALIGN_CENTER
                                                                 : LXW_ALIGN_RIGHT);
            // Horizontal and vertical alignment are kept apart by the library, so this call does
            // not undo the one above.
            format_set_align(f, s.VAlignment == VAlign::Top ? LXW_ALIGN_VERTICAL_TOP
                                : s.VAlignment == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                                                                 : LXW_ALIGN_VERTICAL_BOTTOM);
            // Cell borders come in fixed weights, so a frame of 1.5 points or more becomes medium
            // and anything below becomes thin.
            uint8_t border = s.Frame.Width >= 150 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
            if (s.Frame.Top) format_set_top(f, border);
            if (s.Frame.Bottom) format_set_bottom(f, border);
            if (s.Frame.Left) format_set_left(f, border);
            if (s.Frame.Right) format_set_right(f, border);
            if (s.Frame.Any() && s.Frame.Color) format_set_border_color(f, s.Frame.Color);
            if (s.Filled) {
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, s.FillColor);
            }
        }
        if (wrap) format_set_text_wrap(f);
        if (!numFormat.empty()) format_set_num_format(f, numFormat.c_str());
        formats_.emplace(key, f);
        return f;
    }

    // Gives the picture as PNG bytes, or null when the index is bad or the data cannot be decoded.
    // A failure is cached as an empty string, so it is tried once. The pointer leads into the map
    // and stays valid while other pictures are added.
    const std::string* Png(int image) {
        auto it = pngs_.find(image);
        if (it != pngs_.end()) return it->second.empty() ? nullptr : &it->second;
        std::string out;
        if (image >= 0 && image < static_cast<int>(r_.Images.size())) {
            const std::string& bytes = r_.Images[image];
            QImage img;
            if (img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
                img.setDotsPerMeterX(3780);  // 96 dpi: the scale below counts screen pixels
                img.setDotsPerMeterY(3780);
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                img.save(&buf, "PNG");
                out = png.toStdString();
                // Recorded only for decoded pictures; Picture reads it after Png has returned a
                // result.
                sizes_[image] = img.size();
            }
        }
        auto& slot = pngs_[image];
        slot = std::move(out);
        return slot.empty() ? nullptr : &slot;
    }

    // Places one page with its first row at base and returns how many rows it took, which the
    // caller adds to get the next page's base. Needs cols_ to be filled already.
    lxw_row_t WritePage(const PreparedPage& page, lxw_row_t base) {
        std::vector<Coord> ys;
        for (const auto& c : page.Commands)
            if (IsBox(c)) {
                ys.push_back(c.Y);
                ys.push_back(c.Y + c.H);
            }
        if (ys.empty()) return 1;  // an empty page still keeps its place
        std::vector<Coord> rows = SnapEdges(ys);
        // Row heights are in points: hundredths of a millimetre to millimetres, then 0.352778 mm a
        // point. A gap of 500 units is 5 mm, about 14.17 points.
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            worksheet_set_row(ws_, base + static_cast<lxw_row_t>(i), (rows[i + 1] - rows[i]) / 100.0 / 0.352778,
                              nullptr);
        // Rows here count from the top of the page, and pages do not share the set.
        std::unordered_set<uint64_t> taken;
        // Packs row and column into one number; the low 20 bits hold far more columns than a sheet
        // has.
        auto key = [](int r, int c) { return (static_cast<uint64_t>(r) << 20) | static_cast<uint64_t>(c); };
        for (const auto& c : page.Commands) {
            if (!IsBox(c)) continue;
            int r0 = EdgeIndex(rows, c.Y), r1 = EdgeIndex(rows, c.Y + c.H) - 1;
            int c0 = EdgeIndex(cols_, c.X), c1 = EdgeIndex(cols_, c.X + c.W) - 1;
            // Both edges of a very thin box can snap to the same line, which would give an empty
            // range; it gets one cell instead.
            if (r1 < r0) r1 = r0;
            if (c1 < c0) c1 = c0;
            if (c.Kind == CommandKind::Image) {
                // Pictures neither claim cells nor give way to claimed ones, so a text below a
                // picture is still written.
                if (o_.Pictures) Picture(c, base + r0, c0, rows[r0], cols_[c0]);
                continue;
            }
            // Cells already used by an earlier object keep it; the later one
            // takes what is left of its first cell, or nothing.
            bool free = true;
            for (int r = r0; r <= r1 && free; ++r)
                for (int cc = c0; cc <= c1 && free; ++cc)
                    if (taken.count(key(r, cc))) free = false;
            if (!free) {
                // If three cells are wanted and only the second is used, the object shrinks to the
                // first; if the first is used, it is dropped.
                if (taken.count(key(r0, c0))) continue;
                r1 = r0;
                c1 = c0;
            }
            // Claims the range before writing, so that no later merge on this page can overlap it.
            for (int r = r0; r <= r1; ++r)
                for (int cc = c0; cc <= c1; ++cc) taken.insert(key(r, cc));
            // Without the Values option a number is written as the text shown in the report.
            const bool number = o_.Values && c.Kind == CommandKind::Text && c.Hint.Kind == CellKind::Number;
            // Only text with line breaks of its own wraps; a long single line stays on one line.
            const bool wrap = c.Text.find('\n') != std::string::npos;
            lxw_format* f = Format(c.Style, number ? c.Hint.NumberFormat : std::string(), wrap);
            const lxw_row_t row = base + static_cast<lxw_row_t>(r0);
            // The merge comes before the value because it writes an empty string to the first
            // cell, which the write below then replaces. The library refuses to merge a single
            // cell, hence the test.
            if (r1 > r0 || c1 > c0)
                worksheet_merge_range(ws_, row, static_cast<lxw_col_t>(c0), base + static_cast<lxw_row_t>(r1),
                                      static_cast<lxw_col_t>(c1), "", f);
            if (c.Kind == CommandKind::Rect) continue;
            if (number) worksheet_write_number(ws_, row, static_cast<lxw_col_t>(c0), c.Hint.Number, f);
            else if (!c.Text.empty()) worksheet_write_string(ws_, row, static_cast<lxw_col_t>(c0), c.Text.c_str(), f);
            else if (r1 == r0 && c1 == c0) worksheet_write_blank(ws_, row, static_cast<lxw_col_t>(c0), f);
        }
        // Lines enclose one row fewer than their number, so the next page starts right at this
        // page's last line.
        return static_cast<lxw_row_t>(rows.size() - 1);
    }

    // Anchors the picture to a cell and covers the rest by pixel offset and scale. cellX and cellY
    // are the positions of that cell's grid lines, which snapping may have moved away from the
    // picture's own corner.
    void Picture(const Command& c, lxw_row_t row, int col, Coord cellY, Coord cellX) {
        const std::string* png = Png(c.Image);
        if (!png) return;
        QSize size = sizes_[c.Image];
        if (size.isEmpty()) return;
        auto px = [](Coord v) { return v / 2540.0 * 96.0; };
        double bw = px(c.W), bh = px(c.H);
        double sx = bw / size.width(), sy = bh / size.height();
        // A 200 x 100 picture in a one inch square box (96 pixels) has scales 0.48 and 0.96; the
        // smaller makes it 96 x 48, and centring moves it 24 down.
        if (c.KeepAspect) sx = sy = std::min(sx, sy);
        double dx = c.Center ? (bw - size.width() * sx) / 2 : 0, dy = c.Center ? (bh - size.height() * sy) / 2 : 0;
        lxw_image_options opt{};
        opt.x_offset = static_cast<int32_t>(px(c.X - cellX) + dx);
        opt.y_offset = static_cast<int32_t>(px(c.Y - cellY) + dy);
        opt.x_scale = sx;
        opt.y_scale = sy;
        worksheet_insert_image_buffer_opt(ws_, row, static_cast<lxw_col_t>(col),
                                          reinterpret_cast<const unsigned char*>(png->data()), png->size(), &opt);
    }

    const XlsxOptions& o_;
    const PreparedReport& r_;
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    // Kept for the error message of a failed close.
    std::string path_;
    // The column grid lines shared by all pages, filled by Write before the first page is placed.
    std::vector<Coord> cols_;
    std::map<std::tuple<uint16_t, std::string, bool>, lxw_format*> formats_;
    std::map<int, std::string> pngs_;
    std::map<int, QSize> sizes_;
};

}  // namespace

// Throws EReportError when the file or sheet cannot be created or the file cannot be written. The
// file is complete once this returns.
void ExportXlsx(const PreparedReport& report, const std::string& path, const XlsxOptions& options) {
    Workbook wb(path, options, report);
    wb.Write();
}

}  // namespace reportengine
