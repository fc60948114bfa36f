// The access-policy engine of the console's one model:
//   request  r = sub, obj, act      (role key, URL path, method)
//   policy   p = sub, obj, act
//   effect   allow when some policy matches; nothing denies
//   matcher  r.sub == p.sub && (KeyMatch2(r.obj, p.obj) || KeyMatch(r.obj, p.obj))
//            && (r.act == p.act || p.act == "*")
// Policies come from a Store and are held indexed by subject. A reload
// builds the new set aside and swaps it in whole, so a check sees either the
// old or the new set; a failed reload keeps the old one.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/log/log.h"
#include "platform/result/result.h"

namespace re2 {
class RE2;
}

namespace platform::policy {

// Pattern p against path k (key-match-2): in p every "/*" stands for "/"
// followed by any characters, and every ":" with the characters up to the
// next "/" (":roleId") for one or more characters other than "/"; the rest
// of p is a regular expression in RE2's syntax, and the whole of k must
// match. RE2 takes time linear in k whatever the pattern, so a stored
// pattern cannot hold a request; a pattern that is not a valid expression
// matches nothing.
bool KeyMatch2(std::string_view k, std::string_view p);

// Key-match-2 with its pattern prepared once (the engine keeps one per
// rule). A pattern whose rest holds no expression character, and no "/*"
// before its end, is compared character by character without an expression.
class KeyMatch2Pattern {
 public:
  explicit KeyMatch2Pattern(std::string_view p);
  bool Matches(std::string_view k) const;
  // Why the pattern matches nothing; empty for a valid one.
  const std::string& Error() const { return error_; }

 private:
  std::string pattern_;
  std::shared_ptr<const re2::RE2> expression_;  // none: compared character by character
  std::string error_;
};

// Without "*" in p, k equals p; else k begins with the part of p before its
// first "*" (whatever follows that "*" is ignored).
bool KeyMatch(std::string_view k, std::string_view p);

struct Rule {
  std::string sub, obj, act;
  friend bool operator==(const Rule&, const Rule&) = default;
};

// Where the policies are kept.
class Store {
 public:
  virtual ~Store() = default;
  virtual Result<std::vector<Rule>> LoadAll() = 0;
  // All of `rules`, or none of them.
  virtual Result<void> AddAll(const std::vector<Rule>& rules) = 0;
  virtual Result<void> RemoveBySubject(const std::string& sub) = 0;
};

class Engine {
 public:
  // The check's information entries and the rules that match nothing go to `log`.
  explicit Engine(std::shared_ptr<Store> store, platform::log::Logger log = {});

  // Reads every policy from the store and swaps the new set in.
  Result<void> LoadPolicy();

  // Whether some policy allows (sub, obj, act). Writes the check's
  // information entry ("matcher", "request", "result", "explains") through
  // its logger.
  Result<bool> Enforce(const std::string& sub, const std::string& obj, const std::string& act) const;

  // Writes the rules to the store at once and into the held set.
  Result<void> AddPolicies(const std::vector<Rule>& rules);
  // Removes every policy of subject `sub` from the store and the held set;
  // an empty subject is refused and removes nothing.
  Result<void> RemoveSubject(const std::string& sub);

  // The policies held now, in load order.
  std::vector<Rule> Policies() const;

  // How a change of the rules is told to the other holders of the same
  // store: set by whoever wires the engine, before it is shared; a failure
  // goes to `log` only. Without one a change tells nobody.
  using ChangeNotice = std::function<void(const platform::log::Logger& log)>;
  void SetChangeNotice(ChangeNotice notice) { notice_ = std::move(notice); }
  void NoticeChange(const platform::log::Logger& log) const {
    if (notice_) notice_(log);
  }

 private:
  struct Set {
    std::vector<Rule> rules;
    std::vector<KeyMatch2Pattern> objects;  // rules[i].obj prepared
    std::unordered_map<std::string, std::vector<size_t>> by_subject;
  };
  std::shared_ptr<const Set> index(std::vector<Rule> rules) const;
  std::shared_ptr<const Set> current() const;
  void swap_in(std::shared_ptr<const Set> next);

  std::shared_ptr<Store> store_;
  platform::log::Logger log_;
  mutable std::mutex mu_;  // guards set_ (the pointer, not the set)
  std::mutex writes_;      // one reload or change at a time
  std::shared_ptr<const Set> set_;
  ChangeNotice notice_;
};

}  // namespace platform::policy
