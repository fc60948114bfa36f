// Digit captcha images drawn from strokes of our own (no font file): each
// digit a set of polylines in a unit box, sheared, scaled, placed with a
// little jitter and painted with a round pen, then noise dots on top.
//
// Drawing is split from chance: MakePlan draws every random choice from a
// batch of words, Render turns a plan into pixels deterministically, so a
// test can pin the picture of a given plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/captcha/random.h"

namespace platform::captcha {

struct Options {
  int width = 240;
  int height = 80;
  int length = 4;         // digits
  double max_skew = 0.7;  // horizontal shear of a digit, either way
  int dot_count = 80;
};

struct Rgb {
  uint8_t r = 255, g = 255, b = 255;
};

struct Glyph {
  int digit = 0;
  double skew = 0;  // x moves by skew × (distance above the digit's middle)
  double scale = 1;
  double center_x = 0, center_y = 0;
  Rgb colour;
};

struct Dot {
  double x = 0, y = 0, radius = 1;
  Rgb colour;
};

struct Plan {
  std::string answer;  // the digits, as the login compares them
  std::vector<Glyph> glyphs;
  std::vector<Dot> dots;
};

// 8-bit RGB, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const;
};

// Random words a plan of these options takes.
std::size_t PlanWords(const Options& options);
Plan MakePlan(const Options& options, Words& words);
Image Render(const Plan& plan, const Options& options);

}  // namespace platform::captcha
