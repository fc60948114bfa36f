/*
 * Builds a captcha from one batch of random words: the first words spell the id, the rest feed the
 * plan that is drawn, encoded and wrapped in a data URI. Issuing one then hands id and answer to
 * the store, and passes only id and image on to the caller.
 */
#include "platform/captcha/captcha.h"

#include <string_view>
#include <vector>

#include "platform/captcha/png.h"

namespace platform::captcha {

namespace {
constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}  // namespace

Result<Captcha> NewDigitCaptcha(const Options& options, Random& random) {
  // The batch must cover what the id loop and MakePlan draw, because Words throws when it runs
  // out. The default options take 20 + 512 = 532 words.
  std::vector<uint64_t> batch(kIdLength + PlanWords(options));
  return random.Fill(batch).and_then([&] {
    Words words(batch);
    Captcha c;
    for (std::size_t i = 0; i < kIdLength; ++i) c.id.push_back(kIdAlphabet[words.Below(kIdAlphabet.size())]);
    const Plan plan = MakePlan(options, words);
    return EncodePng(Render(plan, options)).transform([&](const auto& png) {
      c.answer = plan.answer;
      c.data_uri = std::string(kDataUriPrefix) + Base64(png);
      return std::move(c);
    });
  });
}

Result<Issued> Generate(const Options& options, const AnswerStore& store) {
  SystemRandom random;
  return Generate(options, store, random);
}

Result<Issued> Generate(const Options& options, const AnswerStore& store, Random& random) {
  return NewDigitCaptcha(options, random).and_then([&](Captcha c) {
    // The id is moved out only after the store has succeeded with it.
    return store(c.id, c.answer).transform([&] { return Issued{std::move(c.id), std::move(c.data_uri)}; });
  });
}

}  // namespace platform::captcha
