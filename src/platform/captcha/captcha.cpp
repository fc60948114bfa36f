#include "platform/captcha/captcha.h"

#include <string_view>
#include <vector>

#include "platform/captcha/png.h"

namespace platform::captcha {

namespace {
constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}  // namespace

std::expected<Captcha, std::string> NewDigitCaptcha(const Options& options, Random& random) {
  std::vector<uint64_t> batch(kIdLength + PlanWords(options));
  if (auto filled = random.Fill(batch); !filled) return std::unexpected(filled.error());
  Words words(batch);

  Captcha c;
  for (std::size_t i = 0; i < kIdLength; ++i) c.id.push_back(kIdAlphabet[words.Below(kIdAlphabet.size())]);
  const Plan plan = MakePlan(options, words);
  auto png = EncodePng(Render(plan, options));
  if (!png) return std::unexpected(png.error());
  c.answer = plan.answer;
  c.data_uri = std::string(kDataUriPrefix) + Base64(*png);
  return c;
}

std::expected<Issued, std::string> Generate(const Options& options, const AnswerStore& store) {
  SystemRandom random;
  return Generate(options, store, random);
}

std::expected<Issued, std::string> Generate(const Options& options, const AnswerStore& store, Random& random) {
  auto c = NewDigitCaptcha(options, random);
  if (!c) return std::unexpected(c.error());
  if (auto kept = store(c->id, c->answer); !kept) return std::unexpected(kept.error());
  return Issued{std::move(c->id), std::move(c->data_uri)};
}

}  // namespace platform::captcha
