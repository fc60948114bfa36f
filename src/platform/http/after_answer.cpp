/*
 * Deferred work sits in a list in the request's own store, created by the first AfterAnswer and
 * emptied by RunAfterAnswer.
 */
#include "platform/http/after_answer.h"

#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

namespace {
// Kept in the request's store: the work is the request's own.
constexpr std::string_view kAfterAnswerKey = "_after-answer";
using Work = std::vector<AfterAnswerFunc>;
}  // namespace

void AfterAnswer(Context& c, AfterAnswerFunc work) {
  if (auto* list = c.Get<Work>(kAfterAnswerKey)) return list->push_back(std::move(work));
  c.Set(std::string(kAfterAnswerKey), Work{std::move(work)});
}

bool HasAfterAnswer(const Context& c) {
  const auto* list = c.Get<Work>(kAfterAnswerKey);
  return list && !list->empty();
}

void RunAfterAnswer(Context& c) {
  auto* list = c.Get<Work>(kAfterAnswerKey);
  if (!list) return;
  // Taken out before running, so a second call finds nothing to repeat; if one function throws,
  // those after it are dropped.
  Work work = std::move(*list);
  list->clear();
  for (auto& w : work) w(c);
}

}  // namespace platform::http
