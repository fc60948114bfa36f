/*
 * Answers whether a role may use a method on a path, from rules held in memory and kept in step
 * with a store. Patterns are prepared when a set is indexed; a check then takes a snapshot of the
 * set and matches without a lock. Changes hold writes_ throughout, go to the store first, and then
 * index a new set and swap it in under mu_.
 */
#include "platform/policy/policy.h"

#include <re2/re2.h>

#include "platform/log/log.h"

namespace platform::policy {

namespace {

// Characters that make the rest of a pattern more than the text it spells.
constexpr std::string_view kExpressionChars = "\\.+*?()|[]{}^$";

// Key-match-2 of a pattern whose rest is plain text and whose "/*", if any,
// ends it: character by character.
bool plain_key_match2(std::string_view k, std::string_view p) {
  size_t i = 0, j = 0;
  while (j < p.size()) {
    if (p[j] == '/' && j + 1 < p.size() && p[j + 1] == '*') {
      // "/*" at the end: a "/" and whatever follows.
      return i < k.size() && k[i] == '/';
    }
    // A ":" that ends the pattern or stands right before "/" is not a wildcard and is compared as
    // itself.
    if (p[j] == ':' && j + 1 < p.size() && p[j + 1] != '/') {
      // ":name": one or more characters other than "/".
      j += 1;
      while (j < p.size() && p[j] != '/') ++j;
      const size_t start = i;
      while (i < k.size() && k[i] != '/') ++i;
      if (i == start) return false;
      continue;
    }
    if (i >= k.size() || k[i] != p[j]) return false;
    ++i, ++j;
  }
  // Leftover path fails: "/user/:id" takes "/user/42" but stops at the second "/" of "/user/42/x".
  return i == k.size();
}

// The pattern as a regular expression: its two wildcards in the
// expression's terms, the rest as it stands. `plain` tells whether the
// character-by-character comparison reads it the same.
std::string expression_of(std::string_view p, bool& plain) {
  std::string re;
  plain = true;
  for (size_t j = 0; j < p.size();) {
    if (p[j] == '/' && j + 1 < p.size() && p[j + 1] == '*') {
      re += "/.*";
      j += 2;
      if (j < p.size()) plain = false;
      continue;
    }
    if (p[j] == ':' && j + 1 < p.size() && p[j + 1] != '/') {
      re += "[^/]+";
      for (++j; j < p.size() && p[j] != '/';) ++j;
      continue;
    }
    if (kExpressionChars.find(p[j]) != std::string_view::npos) plain = false;
    re += p[j++];
  }
  return re;
}

}  // namespace

KeyMatch2Pattern::KeyMatch2Pattern(std::string_view p) : pattern_(p) {
  bool plain = true;
  const std::string re = expression_of(p, plain);
  // Leaves both expression_ and error_ empty, which Matches takes as the sign to compare plainly.
  if (plain) return;
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  auto compiled = std::make_shared<const RE2>(re, options);
  if (!compiled->ok()) {
    error_ = compiled->error();
    return;
  }
  expression_ = std::move(compiled);
}

bool KeyMatch2Pattern::Matches(std::string_view k) const {
  // Must come first: a pattern that failed to compile has no expression_ either and would fall
  // through to the plain comparison.
  if (!error_.empty()) return false;
  if (!expression_) return plain_key_match2(k, pattern_);
  return RE2::FullMatch(re2::StringPiece(k.data(), k.size()), *expression_);
}

bool KeyMatch2(std::string_view k, std::string_view p) { return KeyMatch2Pattern(p).Matches(k); }

bool KeyMatch(std::string_view k, std::string_view p) {
  const size_t star = p.find('*');
  if (star == std::string_view::npos) return k == p;
  return k.size() >= star && k.substr(0, star) == p.substr(0, star);
}

// The empty set means current() has one to return before the first load. index uses log_, so log_
// must stay declared before set_.
Engine::Engine(std::shared_ptr<Store> store, platform::log::Logger log)
    : store_(std::move(store)), log_(std::move(log)), set_(index({})) {}

std::shared_ptr<const Engine::Set> Engine::index(std::vector<Rule> rules) const {
  auto s = std::make_shared<Set>();
  s->rules = std::move(rules);
  s->objects.reserve(s->rules.size());
  // objects[i] and the positions in by_subject both refer to rules[i], so the three are built
  // together and must not be changed apart.
  for (size_t i = 0; i < s->rules.size(); ++i) {
    s->by_subject[s->rules[i].sub].push_back(i);
    const KeyMatch2Pattern& object = s->objects.emplace_back(s->rules[i].obj);
    if (!object.Error().empty()) log_.Error("policy path " + s->rules[i].obj + " matches nothing: " + object.Error());
  }
  return s;
}

std::shared_ptr<const Engine::Set> Engine::current() const {
  std::lock_guard lock(mu_);
  return set_;
}

void Engine::swap_in(std::shared_ptr<const Set> next) {
  std::lock_guard lock(mu_);
  set_.swap(next);
  // The old set goes when `next` leaves scope, outside the lock.
}

Result<void> Engine::LoadPolicy() {
  // Held from the read to the swap, so a rule added meanwhile cannot be lost to an older list.
  std::lock_guard writing(writes_);
  return store_->LoadAll().transform([&](auto rules) { swap_in(index(std::move(rules))); });
}

Result<bool> Engine::Enforce(const std::string& sub, const std::string& obj, const std::string& act) const {
  // This copy keeps the set alive through a swap; `allowing` points into it until the log entry is
  // written.
  const auto set = current();
  const Rule* allowing = nullptr;
  if (auto it = set->by_subject.find(sub); it != set->by_subject.end()) {
    for (size_t i : it->second) {
      const Rule& r = set->rules[i];
      if ((r.act == act || r.act == "*") && (set->objects[i].Matches(obj) || KeyMatch(obj, r.obj))) {
        allowing = &r;
        break;
      }
    }
  }
  // Spares building the strings below when the level is off.
  if (log_.Enabled(platform::log::Level::kInfo)) {
    log_.With("matcher",
              "r.sub == p.sub && (keyMatch2(r.obj, p.obj) || keyMatch(r.obj, p.obj)) && "
              "(r.act == p.act || p.act == \"*\")")
        .With("request", sub + ", " + obj + ", " + act)
        .With("result", allowing ? "true" : "false")
        .With("explains", allowing ? "[" + allowing->sub + ", " + allowing->obj + ", " + allowing->act + "]" : "[]")
        .Info("policy check");
  }
  return allowing != nullptr;
}

Result<void> Engine::AddPolicies(const std::vector<Rule>& rules) {
  std::lock_guard writing(writes_);
  // A store failure returns here with the held set unchanged.
  if (auto r = store_->AddAll(rules); !r) return r;
  // A copy, since checks may still be reading the shared set. Indexing it prepares every pattern
  // again, so the cost grows with all rules held, not just those added.
  auto all = current()->rules;
  all.insert(all.end(), rules.begin(), rules.end());
  swap_in(index(std::move(all)));
  return {};
}

Result<void> Engine::RemoveSubject(const std::string& sub) {
  if (sub.empty()) return std::unexpected("a policy removal needs a role key");
  std::lock_guard writing(writes_);
  if (auto r = store_->RemoveBySubject(sub); !r) return r;
  auto all = current()->rules;
  // Erasing shifts later positions, so the index has to be rebuilt from the shortened list.
  std::erase_if(all, [&](const Rule& r) { return r.sub == sub; });
  swap_in(index(std::move(all)));
  return {};
}

std::vector<Rule> Engine::Policies() const { return current()->rules; }

}  // namespace platform::policy
