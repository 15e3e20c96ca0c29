/*
 * Draws a company logo in memory and returns it as the bytes of a BMP file. DemoLogo picks a
 * colour and a sign by company number, then paints three separate coverage layers: the disc, the
 * sign and the letters. The letters come from the name through Initials and are drawn as polylines
 * from GlyphOf, scaled to the room available. At the end the layers are merged into one palette
 * index per pixel, which Bmp8 run-length encodes. Nothing is kept between calls.
 */
#include "appserver/DemoLogo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace appserver {

namespace {

// A point in a glyph's unit box or in canvas pixels, depending on the stage; y grows downwards in
// both.
struct Pt {
    double x, y;
};
using Stroke = std::vector<Pt>;

// ---- a stroke alphabet: capitals as polylines in a unit box (y down) ----------

Stroke Arc(double cx, double cy, double rx, double ry, double from, double to, int steps = 28) {
    // Angles are in degrees and, with y down, grow clockwise on the picture: 0 is right, 90
    // bottom, -90 top. When `to` is below `from` the arc runs counterclockwise. Both ends are
    // included, so there are steps + 1 points.
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * M_PI / 180.0;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// Joins two strokes into one. If the end of `a` and the start of `b` differ, Polyline draws a
// straight segment between them, which the glyphs use for their stems and bars.
Stroke Then(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stroke points run from 0 to 1 on both axes; DemoLogo scales x by Width times the height and y by
// the height alone.
struct Glyph {
    double Width;  // advance, in heights
    std::vector<Stroke> Strokes;
};

// A character outside A to Z yields zero width and no strokes, so callers pass capitals.
Glyph GlyphOf(char c) {
    switch (c) {
        case 'A': return {0.8, {{{0, 1}, {0.5, 0}, {1, 1}}, {{0.22, 0.64}, {0.78, 0.64}}}};
        case 'B': return {0.7, {Then(Then({{0, 1}, {0, 0}, {0.55, 0}}, Arc(0.55, 0.25, 0.4, 0.25, -90, 90)),
                                     Then({{0.55, 0.5}, {0.6, 0.5}}, Then(Arc(0.6, 0.75, 0.4, 0.25, -90, 90), {{0, 1}})))}};
        // From -40 (upper right) counterclockwise over the top, the left and the bottom to -320,
        // the same direction as 40 (lower right), which leaves the opening on the right.
        case 'C': return {0.75, {Arc(0.5, 0.5, 0.5, 0.5, -40, -320)}};
        case 'D': return {0.75, {Then(Then({{0, 1}, {0, 0}, {0.4, 0}}, Arc(0.4, 0.5, 0.6, 0.5, -90, 90)), {{0, 1}})}};
        case 'E': return {0.65, {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {{0, 0.5}, {0.8, 0.5}}}};
        case 'F': return {0.62, {{{1, 0}, {0, 0}, {0, 1}}, {{0, 0.5}, {0.8, 0.5}}}};
        case 'G': return {0.78, {Then(Arc(0.5, 0.5, 0.5, 0.5, -40, -360), {{0.55, 0.5}})}};
        case 'H': return {0.72, {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}, {{0, 0.5}, {1, 0.5}}}};
        case 'I': return {0.12, {{{0.5, 0}, {0.5, 1}}}};
        case 'J': return {0.6, {Then({{1, 0}}, Arc(0.5, 0.68, 0.5, 0.32, 0, 180))}};
        case 'K': return {0.7, {{{0, 0}, {0, 1}}, {{1, 0}, {0, 0.62}}, {{0.32, 0.42}, {1, 1}}}};
        case 'L': return {0.6, {{{0, 0}, {0, 1}, {1, 1}}}};
        case 'M': return {0.85, {{{0, 1}, {0, 0}, {0.5, 0.62}, {1, 0}, {1, 1}}}};
        case 'N': return {0.72, {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}};
        case 'O': return {0.8, {Arc(0.5, 0.5, 0.5, 0.5, 0, 360, 40)}};
        case 'P': return {0.68, {Then({{0, 1}, {0, 0}, {0.58, 0}}, Then(Arc(0.58, 0.27, 0.42, 0.27, -90, 90), {{0, 0.54}}))}};
        case 'Q': return {0.8, {Arc(0.5, 0.5, 0.5, 0.5, 0, 360, 40), {{0.62, 0.68}, {1, 1}}}};
        case 'R': return {0.7, {Then({{0, 1}, {0, 0}, {0.58, 0}}, Then(Arc(0.58, 0.27, 0.42, 0.27, -90, 90), {{0, 0.54}})),
                                {{0.45, 0.54}, {1, 1}}}};
        // The upper arc ends at its bottom and the lower one starts at its top, both at (0.5,
        // 0.52), so the two join without a visible segment.
        case 'S': return {0.68, {Then(Arc(0.5, 0.26, 0.48, 0.26, -15, -270), Arc(0.5, 0.76, 0.5, 0.24, -90, 165))}};
        case 'T': return {0.72, {{{0, 0}, {1, 0}}, {{0.5, 0}, {0.5, 1}}}};
        case 'U': return {0.72, {Then(Then({{0, 0}}, Arc(0.5, 0.62, 0.5, 0.38, 180, 0)), {{1, 0}})}};
        case 'V': return {0.8, {{{0, 0}, {0.5, 1}, {1, 0}}}};
        case 'W': return {1.0, {{{0, 0}, {0.24, 1}, {0.5, 0.3}, {0.76, 1}, {1, 0}}}};
        case 'X': return {0.75, {{{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}}};
        case 'Y': return {0.75, {{{0, 0}, {0.5, 0.52}, {1, 0}}, {{0.5, 0.52}, {0.5, 1}}}};
        case 'Z': return {0.7, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}};
        default: return {0, {}};
    }
}

// ---- an anti-aliased canvas of coverages ------------------------------------------

struct Layer {
    int W, H;
    // One value per pixel, row by row from the top, from 0 (untouched) to 1 (fully covered).
    std::vector<float> Cover;
    Layer(int w, int h) : W(w), H(h), Cover(static_cast<size_t>(w) * h, 0.f) {}
    // Keeps the larger coverage instead of adding, so the overlap where two segments meet looks no
    // heavier than the rest. It does not check x and y: the callers cut their ranges to the
    // canvas.
    void Put(int x, int y, double c) {
        float& v = Cover[static_cast<size_t>(y) * W + x];
        v = std::max(v, static_cast<float>(std::clamp(c, 0.0, 1.0)));
    }
    // A stroke of round caps and joins, `half` pixels either side of its line.
    void Line(Pt a, Pt b, double half) {
        // The box around the segment, widened by the half width plus a pixel for the soft edge and
        // cut to the canvas, so parts of a stroke outside it are dropped.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - half - 1)));
        const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + half + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - half - 1)));
        const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + half + 1)));
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
                // The position along the segment of the point nearest to this pixel's centre.
                // Clamping it to 0..1 makes the ends round; a segment of zero length takes 0 and
                // becomes a dot.
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                // Coverage falls from 1 to 0 across one pixel at the edge: with half = 13, a
                // distance of 12.5 gives 1, 13 gives 0.5 and 13.5 gives 0.
                Put(x, y, half + 0.5 - std::sqrt(ex * ex + ey * ey));
            }
    }
    void Polyline(const Stroke& s, double half) {
        for (size_t i = 0; i + 1 < s.size(); ++i) Line(s[i], s[i + 1], half);
        // The loop above draws nothing for a single point, so it is drawn here as a dot. An empty
        // stroke draws nothing.
        if (s.size() == 1) Line(s[0], s[0], half);
    }
    void Disc(Pt c, double r) {
        for (int y = std::max(0, static_cast<int>(c.y - r - 1)); y <= std::min(H - 1, static_cast<int>(c.y + r + 1)); ++y)
            for (int x = std::max(0, static_cast<int>(c.x - r - 1)); x <= std::min(W - 1, static_cast<int>(c.x + r + 1)); ++x)
                Put(x, y, r + 0.5 - std::hypot(x + 0.5 - c.x, y + 0.5 - c.y));
    }
};

// The company's initials: the first letter of each word that names it (not
// the small words, nor the kind of company), at most three.
std::string Initials(const std::string& name) {
    // Compared with the whole word in capitals, so "Aguas del Valle S.A." gives "AV".
    static const char* const kSkip[] = {"DE", "DEL", "LA", "LAS", "LOS", "EL", "Y", "S.A.", "S.A.S.", "LTDA.", "LTDA", "SA", "SAS"};
    std::string out, word;
    // Ends the current word and takes its initial if it qualifies. An empty word, as between two
    // blanks, is ignored, and so is one that does not begin with a letter.
    auto flush = [&] {
        if (word.empty()) return;
        std::string up;
        for (char ch : word) up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        bool skip = false;
        for (const char* k : kSkip) skip = skip || up == k;
        if (!skip && std::isalpha(static_cast<unsigned char>(up[0])) && out.size() < 3) out += up[0];
        word.clear();
    };
    for (char ch : name) {
        if (ch == ' ') flush();
        else word += ch;
    }
    // The last word has no blank after it, so it is ended here.
    flush();
    // A name without usable words still gets one letter, so there is always something to draw and
    // measure.
    return out.empty() ? std::string("Z") : out;
}

struct Rgb {
    int r, g, b;
};

// Indexed by the same number as the sign in DemoLogo, so there must be at least kDesigns entries.
const Rgb kColours[] = {{176, 62, 24}, {24, 98, 170}, {32, 128, 72}, {118, 40, 128}, {0, 118, 128}};
constexpr int kDesigns = 5;

// Paletted, run-length encoded BMP (8 bits): a flat logo takes a few
// kilobytes instead of hundreds.
std::string Bmp8(int w, int h, const std::vector<Rgb>& palette, const std::vector<uint8_t>& index) {
    // The pixels are encoded before the headers are written, because the headers carry the encoded
    // length.
    std::string data;
    for (int y = h - 1; y >= 0; --y) {  // bottom row first
        const uint8_t* row = &index[static_cast<size_t>(y) * w];
        for (int x = 0; x < w;) {
            // A run's length is stored in one byte, hence the limit of 255: a row of 480 equal
            // pixels becomes runs of 255 and 225.
            int n = 1;
            while (x + n < w && n < 255 && row[x + n] == row[x]) ++n;
            data.push_back(static_cast<char>(n));
            data.push_back(static_cast<char>(row[x]));
            x += n;
        }
        // A zero where a run length is expected starts a marker; the byte after it says which.
        data.push_back(0);
        data.push_back(y == 0 ? 1 : 0);  // end of line, or of the picture
    }
    // File header, information header and 256 palette entries of four bytes: 1078 bytes, which is
    // also where the pixels begin.
    const int headers = 14 + 40 + 4 * 256;
    std::string b(static_cast<size_t>(headers), '\0');
    // Writes the lowest byte first, as BMP requires, whatever the byte order of the machine.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(headers + data.size()));
    put32(10, static_cast<uint32_t>(headers));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height means the rows are stored bottom-up, which is why the encoding loop starts
    // at the last row.
    put32(22, static_cast<uint32_t>(h));
    // This and the next are 16-bit fields, one plane and 8 bits per pixel; their high bytes stay
    // zero from the initial fill.
    b[26] = 1;
    b[28] = 8;
    put32(30, 1);  // run-length encoded, 8 bits
    put32(34, static_cast<uint32_t>(data.size()));
    put32(38, 11811);  // 300 dots per inch, in dots per metre
    put32(42, 11811);
    put32(46, 256);
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        const size_t at = 54 + 4 * i;
        // Palette entries are stored blue, green, red, and the fourth byte stays zero.
        b[at] = static_cast<char>(palette[i].b);
        b[at + 1] = static_cast<char>(palette[i].g);
        b[at + 2] = static_cast<char>(palette[i].r);
    }
    return b + data;
}

}  // namespace

std::string DemoLogo(int company, const std::string& name) {
    const int w = kLogoWidth, h = kLogoHeight;
    // The remainder of a negative number is negative in C++, so kDesigns is added and the
    // remainder taken again: companies 1 and 6 give 0, and company 0 gives 4.
    const int kind = ((company - 1) % kDesigns + kDesigns) % kDesigns;
    const Rgb c = kColours[kind];
    const Rgb dark{c.r * 3 / 5, c.g * 3 / 5, c.b * 3 / 5};

    // The mark: a disc of the company's colour with a white sign in it.
    Layer disc(w, h), sign(w, h), letters(w, h);
    const Pt centre{128, 150};
    const double r = 112;
    disc.Disc(centre, r);
    // Turns positions measured in disc radii from the centre into pixels: at(-0.72, 0.38) is about
    // (47, 193).
    auto at = [&](double x, double y) { return Pt{centre.x + x * r, centre.y + y * r}; };
    // A half width: the sign's main strokes are 26 pixels wide.
    const double line = 13;
    switch (kind) {
        case 0:  // peaks
            sign.Polyline({at(-0.72, 0.38), at(-0.28, -0.36), at(0.02, 0.1), at(0.3, -0.2), at(0.72, 0.38)}, line);
            sign.Polyline({at(-0.72, 0.38), at(0.72, 0.38)}, line);
            break;
        case 1:  // a river's waves
            for (double y : {-0.32, 0.0, 0.32}) {
                Stroke wave;
                for (int i = 0; i <= 40; ++i) {
                    const double t = -0.66 + 1.32 * i / 40.0;
                    wave.push_back(at(t, y + 0.1 * std::sin(t * 2.4 * M_PI)));
                }
                sign.Polyline(wave, line * 0.85);
            }
            break;
        case 2:  // a rising arrow
            sign.Polyline({at(-0.6, 0.42), at(-0.16, -0.02), at(0.1, 0.22), at(0.58, -0.36)}, line);
            sign.Polyline({at(0.24, -0.38), at(0.58, -0.36), at(0.56, -0.02)}, line);
            break;
        case 3:  // a leaf
            // Arc gets pixels here, not unit-box values. The two arcs have centres on opposite
            // sides and meet at both tips, about 0.47 radii up-left and down-right of the disc's
            // centre.
            sign.Polyline(Arc(centre.x - 0.62 * r, centre.y + 0.62 * r, 1.1 * r, 1.1 * r, -82, -8), line);
            sign.Polyline(Arc(centre.x + 0.62 * r, centre.y - 0.62 * r, 1.1 * r, 1.1 * r, 98, 172), line);
            sign.Polyline({at(-0.5, 0.5), at(0.2, -0.2)}, line * 0.6);
            break;
        default:  // a road to the horizon
            sign.Polyline({at(-0.62, 0.5), at(-0.1, -0.42)}, line);
            sign.Polyline({at(0.62, 0.5), at(0.1, -0.42)}, line);
            for (double y : {0.3, -0.06, -0.32}) sign.Polyline({at(0, y + 0.1), at(0, y - 0.02)}, line * 0.55);
            break;
    }

    // The initials beside it, as large as the room lets them; the strokes
    // keep the letters' proportions at any size.
    const std::string ini = Initials(name);
    const double left = 262, right = w - 16, gap = 16;
    const double n = static_cast<double>(ini.size());
    double widths = 0;
    for (char ch : ini) widths += GlyphOf(ch).Width;
    const double weight = 0.085;  // half a stroke, in heights
    // Solves for the height at which letters, stroke margins and gaps fill the 202 pixels between
    // left and right. "AMO" has widths of 2.45 and margins of 0.51, so it gets (202 - 32) / 2.96,
    // about 57; a lone "Z" would get 232 and is held to 140.
    const double height = std::min(140.0, (right - left - gap * (n - 1)) / (widths + 2 * weight * n));
    const double half = weight * height;
    // Strokes reach half their width beyond the glyph's box, so the first box starts that much
    // further in.
    double x = left + half;
    const double top = 150 - height / 2 - 8;
    for (char ch : ini) {
        const Glyph g = GlyphOf(ch);
        const double gw = std::max(g.Width * height, 1.0);
        for (const Stroke& s : g.Strokes) {
            Stroke placed;
            for (const Pt& p : s) placed.push_back({x + p.x * gw, top + p.y * height});
            letters.Polyline(placed, half);
        }
        // The two half strokes are added so that `gap` is the space left between the ink of
        // neighbouring boxes.
        x += gw + gap + 2 * half;
    }
    // A rule under the initials, as wide as they are.
    const double ruleY = top + height + half + 20;
    letters.Line({left + 2, ruleY}, {x - gap - 2, ruleY}, 3);

    // Two ramps of 128 shades: white to the company's colour (disc and
    // sign), white to its dark shade (initials and rule).
    std::vector<Rgb> palette;
    // Entries 0 to 127 fade from white to the company's colour and 128 to 255 from white to the
    // dark shade. Step 127 gives the exact target colour.
    for (const Rgb& to : {c, dark})
        for (int i = 0; i < 128; ++i)
            palette.push_back({255 + (to.r - 255) * i / 127, 255 + (to.g - 255) * i / 127, 255 + (to.b - 255) * i / 127});
    std::vector<uint8_t> index(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < index.size(); ++i) {
        // The sign cuts the disc's coverage away, so it shows as white; any part of it outside the
        // disc would not be seen.
        const double colour = disc.Cover[i] * (1.0 - sign.Cover[i]);
        // The letters start to the right of the disc, so each pixel needs just one ramp and the
        // soft edges fade into white. A letter coverage of 0.5 gives index 192, full coverage 255.
        if (letters.Cover[i] > 0) index[i] = static_cast<uint8_t>(128 + std::lround(letters.Cover[i] * 127));
        else index[i] = static_cast<uint8_t>(std::lround(colour * 127));
    }
    return Bmp8(w, h, palette, index);
}

}  // namespace appserver
