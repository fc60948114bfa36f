/*
 * Plans and paints digit images. PlanWords says how many random words a plan takes, MakePlan
 * spends them on glyphs and dots, and Render turns the plan into pixels without further chance.
 * Digits and dots share one coverage function for soft edges and one blend function for colour.
 * Digits first collect their strokes in a mask, while dots go straight to the image.
 */
#include "platform/captcha/digits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace platform::captcha {

namespace {

struct Point {
  double u, v;  // 0..1 across, 0..1 down
};
using Stroke = std::vector<Point>;

// The pen lines of each digit. The shapes keep 1 and 7, 3 and 8, 6 and 9
// apart even when sheared the most.
const std::array<std::vector<Stroke>, 10>& font() {
  // Indexed by digit. Each inner list is one polyline, so the pen lifts between lists: 1 and 3 are
  // drawn with two of them, the other digits with one.
  static const std::array<std::vector<Stroke>, 10> strokes = {{
      {{{0.3, 0}, {0.7, 0}, {1, 0.2}, {1, 0.8}, {0.7, 1}, {0.3, 1}, {0, 0.8}, {0, 0.2}, {0.3, 0}}},
      {{{0.15, 0.25}, {0.55, 0}, {0.55, 1}}, {{0.2, 1}, {0.9, 1}}},
      {{{0, 0.2}, {0.3, 0}, {0.7, 0}, {1, 0.2}, {1, 0.4}, {0, 1}, {1, 1}}},
      {{{0, 0.1}, {0.3, 0}, {0.7, 0}, {1, 0.15}, {1, 0.35}, {0.7, 0.5}, {0.35, 0.5}},
       {{0.7, 0.5}, {1, 0.65}, {1, 0.85}, {0.7, 1}, {0.3, 1}, {0, 0.9}}},
      {{{0.75, 1}, {0.75, 0}, {0, 0.7}, {1, 0.7}}},
      {{{1, 0}, {0.1, 0}, {0, 0.45}, {0.6, 0.4}, {1, 0.6}, {1, 0.85}, {0.7, 1}, {0.3, 1}, {0, 0.9}}},
      {{{0.9, 0.05},
        {0.5, 0},
        {0.15, 0.2},
        {0, 0.55},
        {0, 0.8},
        {0.3, 1},
        {0.7, 1},
        {1, 0.8},
        {1, 0.6},
        {0.7, 0.45},
        {0.3, 0.45},
        {0, 0.6}}},
      {{{0, 0}, {1, 0}, {0.35, 1}}},
      {{{0.5, 0.45},
        {0.15, 0.35},
        {0.15, 0.1},
        {0.4, 0},
        {0.6, 0},
        {0.85, 0.1},
        {0.85, 0.35},
        {0.5, 0.45},
        {0.05, 0.6},
        {0.05, 0.85},
        {0.35, 1},
        {0.65, 1},
        {0.95, 0.85},
        {0.95, 0.6},
        {0.5, 0.45}}},
      {{{0.1, 0.95},
        {0.5, 1},
        {0.85, 0.8},
        {1, 0.45},
        {1, 0.2},
        {0.7, 0},
        {0.3, 0},
        {0, 0.2},
        {0, 0.4},
        {0.3, 0.55},
        {0.7, 0.55},
        {1, 0.4}}},
  }};
  return strokes;
}

// These counts must follow the draws in MakePlan: a glyph takes digit, skew, scale, two jitters
// and three colour channels, a dot takes x, y, radius and three channels.
constexpr int kGlyphWords = 8;
constexpr int kDotWords = 6;

// A digit's box and pen at scale 1, from the image height.
struct Metrics {
  double height, width, pen;
};
Metrics metrics(const Options& o) {
  // An image height of 80 gives a digit box 44 high and 26.4 wide, with a pen 4.4 thick.
  const double h = 0.55 * o.height;
  return {h, 0.6 * h, 0.1 * h};
}

// Channels stay below 150, so digits stand out from the white background. The braces fix the order
// of the three draws, which a function call's arguments would not.
Rgb dark(Words& w) {
  return {static_cast<uint8_t>(w.Below(150)), static_cast<uint8_t>(w.Below(150)), static_cast<uint8_t>(w.Below(150))};
}

Rgb any_colour(Words& w) {
  return {static_cast<uint8_t>(w.Below(256)), static_cast<uint8_t>(w.Below(256)), static_cast<uint8_t>(w.Below(256))};
}

// Ink coverage of pixel centre (px, py) by a round pen of radius r moved
// from a to b: 1 inside, fading to 0 over one pixel at the edge.
double coverage(double px, double py, double ax, double ay, double bx, double by, double r) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // `t` is the place on the segment nearest to the pixel, 0 at a and 1 at b. When both ends
  // coincide there is no direction to divide by, and t = 0 makes the shape a disc, which paint_dot
  // relies on.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  // With r = 2, a pixel centre 1.5 away from the line gets 1, one 2 away gets 0.5 and one 2.5 away
  // gets 0.
  return std::clamp(r + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
}

// Adds the pen from a to b to `mask` (the most ink of any line per pixel).
void pen_line(std::vector<double>& mask, int width, int height, double ax, double ay, double bx, double by, double r) {
  // Only the segment's surroundings are visited, with a pixel of margin for the soft edge.
  // Clipping to the image keeps the mask index in range.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - r - 1)));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(ax, bx) + r + 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - r - 1)));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max(ay, by) + r + 1)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double& m = mask[static_cast<std::size_t>(y) * width + x];
      // Taking the maximum instead of a sum keeps the joints, where two segments overlap, from
      // getting heavier edges than the rest of the line.
      m = std::max(m, coverage(x + 0.5, y + 0.5, ax, ay, bx, by, r));
    }
}

void blend(Image& img, int x, int y, Rgb c, double cover) {
  if (cover <= 0) return;
  // There is no range check here; callers clip x and y to the image first.
  uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  const uint8_t ink[3] = {c.r, c.g, c.b};
  // Half coverage of black on white gives 255 × 0.5 = 127.5, rounded to 128.
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::lround(p[i] * (1 - cover) + ink[i] * cover));
}

void paint_glyph(Image& img, std::vector<double>& mask, const Glyph& g, const Metrics& m) {
  // The mask is reused from digit to digit. Without clearing it, earlier digits would be painted
  // again in this digit's colour.
  std::fill(mask.begin(), mask.end(), 0.0);
  const double h = m.height * g.scale, w = m.width * g.scale, r = m.pen * g.scale / 2;
  const auto place = [&](Point p, double& x, double& y) {
    // `y` has to stay relative to the digit's middle until the shear has used it; center_y is
    // added afterwards. With h = 44 and skew 0.7, the top edge has y = -22 and moves 15.4 pixels
    // to the right.
    y = (p.v - 0.5) * h;
    x = g.center_x + (p.u - 0.5) * w - g.skew * y;
    y += g.center_y;
  };
  for (const Stroke& s : font()[g.digit])
    for (std::size_t i = 1; i < s.size(); ++i) {
      double ax, ay, bx, by;
      place(s[i - 1], ax, ay);
      place(s[i], bx, by);
      pen_line(mask, img.width, img.height, ax, ay, bx, by, r);
    }
  // Colour is applied once per pixel after the strokes are complete, so crossing strokes do not
  // blend the same edge twice.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) blend(img, x, y, g.colour, mask[static_cast<std::size_t>(y) * img.width + x]);
}

void paint_dot(Image& img, const Dot& d) {
  const int x0 = std::max(0, static_cast<int>(d.x - d.radius - 1));
  const int x1 = std::min(img.width - 1, static_cast<int>(d.x + d.radius + 1));
  const int y0 = std::max(0, static_cast<int>(d.y - d.radius - 1));
  const int y1 = std::min(img.height - 1, static_cast<int>(d.y + d.radius + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) blend(img, x, y, d.colour, coverage(x + 0.5, y + 0.5, d.x, d.y, d.x, d.y, d.radius));
}

}  // namespace

Rgb Image::At(int x, int y) const {
  const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The defaults give 4 × 8 + 80 × 6 = 512.
std::size_t PlanWords(const Options& o) {
  return static_cast<std::size_t>(o.length) * kGlyphWords + static_cast<std::size_t>(o.dot_count) * kDotWords;
}

Plan MakePlan(const Options& o, Words& w) {
  Plan plan;
  const Metrics m = metrics(o);
  // Each digit has an equal share of the width: 240 / 4 = 60 pixels by default.
  const double cell = static_cast<double>(o.width) / o.length;
  for (int i = 0; i < o.length; ++i) {
    Glyph g;
    g.digit = static_cast<int>(w.Below(10));
    g.skew = w.Between(-o.max_skew, o.max_skew);
    g.scale = w.Between(0.85, 1.05);
    // Jitter within the cell, then pulled back so that no ink leaves the image.
    const double reach_x = (m.width / 2 + std::abs(g.skew) * m.height / 2 + m.pen) * g.scale;
    const double reach_y = (m.height / 2 + m.pen) * g.scale;
    // With the default size, full skew and scale 1.05, reach_x is (13.2 + 15.4 + 4.4) × 1.05 =
    // 34.65. The first cell's middle is at 30, so that digit is pushed right to 34.65. The image
    // must be at least two reaches wide, because std::clamp needs its lower bound not to exceed
    // the upper one.
    g.center_x = std::clamp(cell * (i + 0.5) + w.Between(-0.08, 0.08) * cell, reach_x, o.width - reach_x);
    g.center_y = std::clamp(o.height / 2.0 + w.Between(-0.1, 0.1) * o.height, reach_y, o.height - reach_y);
    g.colour = dark(w);
    // Appended together with the glyph, so the answer reads in the order in which the cells run
    // from left to right.
    plan.answer.push_back(static_cast<char>('0' + g.digit));
    plan.glyphs.push_back(g);
  }
  for (int i = 0; i < o.dot_count; ++i) {
    Dot d;
    d.x = w.Between(0, o.width);
    d.y = w.Between(0, o.height);
    d.radius = w.Between(0.8, 2.2);
    d.colour = any_colour(w);
    plan.dots.push_back(d);
  }
  return plan;
}

Image Render(const Plan& plan, const Options& o) {
  // Starts as a white sheet, three bytes per pixel.
  Image img{o.width, o.height, std::vector<uint8_t>(static_cast<std::size_t>(o.width) * o.height * 3, 255)};
  std::vector<double> mask(static_cast<std::size_t>(o.width) * o.height);
  const Metrics m = metrics(o);
  for (const Glyph& g : plan.glyphs) paint_glyph(img, mask, g, m);
  for (const Dot& d : plan.dots) paint_dot(img, d);
  return img;
}

}  // namespace platform::captcha
