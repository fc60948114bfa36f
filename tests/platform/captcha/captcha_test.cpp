// The digit captcha: the data URI decodes to a 240x80 PNG, answers and ids
// come from the random source, every digit has a shape of its own, shear
// stays within its bound and no ink leaves the picture.
#include "platform/captcha/captcha.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/captcha/png.h"

namespace cp = platform::captcha;

namespace {

// The same word everywhere, or a failure.
class FixedRandom final : public cp::Random {
 public:
  // With the second argument true, each Fill returns an error and leaves the words untouched;
  // otherwise it cannot fail.
  explicit FixedRandom(uint64_t word, bool fail = false) : word_(word), fail_(fail) {}
  platform::Result<void> Fill(std::span<uint64_t> words) override {
    if (fail_) return std::unexpected("source closed");
    std::fill(words.begin(), words.end(), word_);
    return {};
  }

 private:
  uint64_t word_;
  bool fail_;
};

std::string unbase64(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  EXPECT_GE(n, 0) << "not Base64";
  // EVP_DecodeBlock counts padding as decoded zero bytes, so each trailing "=" takes one byte off:
  // "Zg==" decodes to 3, less 2 leaves the single byte "f". The min keeps the search from starting
  // before the beginning of a text shorter than two characters.
  out.resize(std::max(n, 0) - std::count(text.end() - std::min<size_t>(2, text.size()), text.end(), '='));
  return out;
}

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
};
// Goes through libpng's simplified reader in its required order: begin reads the header and fills
// in the size, then the wanted format is set, which fixes the buffer size, and finish decodes the
// pixels. A bad header returns a result that is not ok, with zero sizes; damaged pixel data gives
// the sizes but is not ok either.
Decoded decode_png(const std::string& bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return {};
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(img));
  const bool ok = png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr) != 0;
  return {ok, img.width, img.height};
}

bool white(cp::Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// Draws one black digit halfway across a 120-wide picture from a hand-made plan without dots, so
// two such pictures differ by the digit's shape alone.
cp::Image digit_alone(int digit, double skew) {
  cp::Options o;
  cp::Glyph g;
  g.digit = digit;
  g.skew = skew;
  g.center_x = 60;
  g.center_y = 40;
  g.colour = {0, 0, 0};
  o.width = 120;
  return cp::Render(cp::Plan{std::string(1, char('0' + digit)), {g}, {}}, o);
}

}  // namespace

TEST(Captcha, DataUriHoldsA240By80PngAndTheStoreGetsTheAnswer) {
  std::map<std::string, std::string> kept;
  // The callback stands in for the cache and keeps what it is given, so the test can compare the
  // stored id with the one handed out.
  auto issued = cp::Generate({}, [&](const std::string& id, const std::string& answer) -> platform::Result<void> {
    kept[id] = answer;
    return {};
  });
  ASSERT_TRUE(issued) << issued.error().text;
  ASSERT_TRUE(issued->data_uri.starts_with("data:image/png;base64,"));
  const std::string png = unbase64(std::string_view(issued->data_uri).substr(cp::kDataUriPrefix.size()));
  // A PNG starts with 8 signature bytes, a 4-byte chunk length, the 4-byte name "IHDR", then width
  // and height of 4 bytes each: 24 in all. Stopping here on shorter data keeps the substr calls
  // below within the string.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  const auto decoded = decode_png(png);
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 240u);
  EXPECT_EQ(decoded.height, 80u);

  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.begin()->first, issued->id);
  const std::string& answer = kept.begin()->second;
  EXPECT_EQ(answer.size(), 4u);
  EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) << answer;
  EXPECT_EQ(issued->id.size(), cp::kIdLength);
  EXPECT_TRUE(std::all_of(issued->id.begin(), issued->id.end(), [](char c) { return std::isalnum(c); }));
}

TEST(Captcha, EveryCaptchaHasItsOwnIdAndAllDigitsOccur) {
  cp::SystemRandom random;
  std::set<std::string> ids;
  std::set<char> digits;
  // 200 captchas of four digits give 800 draws, so the chance that one of the ten digits stays out
  // is negligible.
  for (int i = 0; i < 200; ++i) {
    auto c = cp::NewDigitCaptcha({}, random);
    ASSERT_TRUE(c) << c.error().text;
    ids.insert(c->id);
    digits.insert(c->answer.begin(), c->answer.end());
  }
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(digits.size(), 10u);
}

TEST(Captcha, FailuresOfTheSourceAndTheStoreHandOutNothing) {
  bool stored = false;
  const cp::AnswerStore store = [&](const std::string&, const std::string&) -> platform::Result<void> {
    stored = true;
    return {};
  };
  FixedRandom closed(0, true);
  auto no_random = cp::Generate({}, store, closed);
  ASSERT_FALSE(no_random);
  EXPECT_EQ(no_random.error().text, "source closed");
  // The answer must not reach the store when the random source fails, or an entry would remain for
  // a captcha nobody received.
  EXPECT_FALSE(stored);

  auto no_store = cp::Generate({}, [](const std::string&, const std::string&) -> platform::Result<void> {
    return std::unexpected("cache down");
  });
  ASSERT_FALSE(no_store);
  EXPECT_EQ(no_store.error().text, "cache down");
}

TEST(Captcha, EachDigitHasAShapeOfItsOwn) {
  for (double skew : {0.0, 0.7, -0.7}) {
    std::vector<cp::Image> images;
    for (int d = 0; d < 10; ++d) images.push_back(digit_alone(d, skew));
    for (int a = 0; a < 10; ++a)
      for (int b = a + 1; b < 10; ++b) {
        int differing = 0;
        // Each pixel takes three bytes and the ink is black on white, so looking at the first
        // channel alone is enough. A difference above 128 leaves out faint edge shades, and more
        // than 60 such pixels must set two digits apart.
        for (size_t i = 0; i < images[a].rgb.size(); i += 3)
          differing += std::abs(images[a].rgb[i] - images[b].rgb[i]) > 128;
        EXPECT_GT(differing, 60) << a << " and " << b << " at skew " << skew;
      }
  }
}

TEST(Captcha, ShearStaysWithinItsBoundAndInkWithinThePicture) {
  cp::Options no_dots;
  no_dots.dot_count = 0;
  // The words sit at the ends and the middle of the range: zero gives the lowest choice, all ones
  // the highest, and the top bit alone the midpoint. Every glyph's skew and position is thereby
  // pushed to its extremes.
  for (uint64_t word : {uint64_t{0}, ~uint64_t{0}, uint64_t{1} << 63}) {
    FixedRandom fixed(word);
    std::vector<uint64_t> batch(cp::PlanWords(no_dots));
    ASSERT_TRUE(fixed.Fill(batch));
    cp::Words words(batch);
    const cp::Plan plan = cp::MakePlan(no_dots, words);
    // PlanWords must announce exactly as many words as MakePlan reads; callers size their batch by
    // it.
    EXPECT_EQ(words.Used(), batch.size());
    ASSERT_EQ(plan.glyphs.size(), 4u);
    for (const auto& g : plan.glyphs) {
      EXPECT_LE(std::abs(g.skew), 0.7) << word;
      EXPECT_GE(std::abs(g.skew), 0.0);
    }
    const cp::Image img = cp::Render(plan, no_dots);
    int ink = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        // The outermost ring of pixels must stay white, since ink on it would mean a digit touches
        // the edge and may be cut off.
        const bool border = x == 0 || y == 0 || x == img.width - 1 || y == img.height - 1;
        if (border) {
          EXPECT_TRUE(white(img.At(x, y))) << word << " ink at " << x << "," << y;
        }
        ink += !white(img.At(x, y));
      }
    // A blank picture would pass the border check, so a minimum of ink is required as well.
    EXPECT_GT(ink, 400) << word;
  }
}

TEST(Captcha, NoiseDotsChangeThePicture) {
  FixedRandom fixed(uint64_t{0x9e3779b97f4a7c15});
  cp::Options dots, none;
  none.dot_count = 0;
  std::vector<uint64_t> batch(cp::PlanWords(dots));
  ASSERT_TRUE(fixed.Fill(batch));
  // Fixed words put every dot on one spot; spread them so each shows.
  for (size_t i = 0; i < batch.size(); ++i) batch[i] *= i + 1;
  // Both readers start at the beginning of the same words. The answers can only agree if the
  // number of dots does not influence which words the digits are drawn from.
  cp::Words a(batch), b(batch);
  const cp::Plan with = cp::MakePlan(dots, a), without = cp::MakePlan(none, b);
  EXPECT_EQ(with.dots.size(), 80u);
  EXPECT_EQ(with.answer, without.answer);
  EXPECT_NE(cp::Render(with, dots).rgb, cp::Render(without, none).rgb);
}

TEST(Captcha, WordsMapOntoTheirRanges) {
  // One word for each call below. With ten choices, 0 maps to 0, all ones to 9 and half the range
  // to 5; for real numbers the lower end can be reached and the upper end cannot.
  const uint64_t batch[] = {0, ~uint64_t{0}, uint64_t{1} << 63, 0, ~uint64_t{0}};
  cp::Words w(batch);
  EXPECT_EQ(w.Below(10), 0u);
  EXPECT_EQ(w.Below(10), 9u);
  EXPECT_EQ(w.Below(10), 5u);
  EXPECT_EQ(w.Between(-0.7, 0.7), -0.7);
  EXPECT_LT(w.Between(-0.7, 0.7), 0.7);
}

TEST(Base64, StandardAlphabetWithPadding) {
  // The lengths cover each remainder by three, and so two, one or no padding characters. The NUL
  // case passes its length, as a literal alone would end at the first NUL.
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foobar", "Zm9vYmFy"},
               {"\xff\xfe\xfd", "//79"},
               {std::string("\0\0", 2), "AAA="}};
  for (const auto& c : cases) EXPECT_EQ(cp::Base64(c.in), c.out) << c.in;
}
