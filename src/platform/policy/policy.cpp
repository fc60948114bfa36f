#include "platform/policy/policy.h"

#include "platform/log/log.h"

namespace platform::policy {

bool KeyMatch2(std::string_view k, std::string_view p) {
  size_t i = 0, j = 0;
  while (j < p.size()) {
    if (p[j] == '/' && j + 1 < p.size() && p[j + 1] == '*') {
      // "/*": a "/" and whatever follows, to the end of the path.
      if (i >= k.size() || k[i] != '/') return false;
      j += 2;
      i = k.size();
      continue;
    }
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
  return i == k.size();
}

bool KeyMatch(std::string_view k, std::string_view p) {
  const size_t star = p.find('*');
  if (star == std::string_view::npos) return k == p;
  return k.size() >= star && k.substr(0, star) == p.substr(0, star);
}

Engine::Engine(std::shared_ptr<Store> store) : store_(std::move(store)), set_(index({})) {}

std::shared_ptr<const Engine::Set> Engine::index(std::vector<Rule> rules) {
  auto s = std::make_shared<Set>();
  s->rules = std::move(rules);
  for (size_t i = 0; i < s->rules.size(); ++i) s->by_subject[s->rules[i].sub].push_back(i);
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

std::expected<void, std::string> Engine::LoadPolicy() {
  std::lock_guard writing(writes_);
  auto rules = store_->LoadAll();
  if (!rules) return std::unexpected(rules.error());
  swap_in(index(std::move(*rules)));
  return {};
}

std::expected<bool, std::string> Engine::Enforce(const std::string& sub, const std::string& obj,
                                                 const std::string& act) const {
  const auto set = current();
  const Rule* allowing = nullptr;
  if (auto it = set->by_subject.find(sub); it != set->by_subject.end()) {
    for (size_t i : it->second) {
      const Rule& r = set->rules[i];
      if ((r.act == act || r.act == "*") && (KeyMatch2(obj, r.obj) || KeyMatch(obj, r.obj))) {
        allowing = &r;
        break;
      }
    }
  }
  const auto& log = platform::log::Default();
  if (platform::log::CurrentLevel() <= platform::log::Level::kInfo) {
    log.With("matcher",
             "r.sub == p.sub && (keyMatch2(r.obj, p.obj) || keyMatch(r.obj, p.obj)) && "
             "(r.act == p.act || p.act == \"*\")")
        .With("request", sub + ", " + obj + ", " + act)
        .With("result", allowing ? "true" : "false")
        .With("explains", allowing ? "[" + allowing->sub + ", " + allowing->obj + ", " + allowing->act + "]" : "[]")
        .Info("policy check");
  }
  return allowing != nullptr;
}

std::expected<void, std::string> Engine::AddPolicies(const std::vector<Rule>& rules) {
  std::lock_guard writing(writes_);
  if (auto r = store_->AddAll(rules); !r) return r;
  auto all = current()->rules;
  all.insert(all.end(), rules.begin(), rules.end());
  swap_in(index(std::move(all)));
  return {};
}

std::expected<void, std::string> Engine::RemoveSubject(const std::string& sub) {
  if (sub.empty()) return std::unexpected("a policy removal needs a role key");
  std::lock_guard writing(writes_);
  if (auto r = store_->RemoveBySubject(sub); !r) return r;
  auto all = current()->rules;
  std::erase_if(all, [&](const Rule& r) { return r.sub == sub; });
  swap_in(index(std::move(all)));
  return {};
}

std::vector<Rule> Engine::Policies() const { return current()->rules; }

}  // namespace platform::policy
