#include "platform/locker/locker.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/redis/redis.h"

namespace platform::locker {

// The keys whose release is in doubt, released by a thread of their own
// (started with the first) as soon as the server answers. The server's
// answer that a key is not ours proves little at first: the command that
// set it may wait on another connection and run a moment later, so the
// key is asked for again until that moment has surely passed.
class Cleanup {
 public:
  explicit Cleanup(std::shared_ptr<redis::Client> client) : client_(std::move(client)) {}
  ~Cleanup() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  void Add(std::string key, std::string token) {
    {
      std::lock_guard lock(mu_);
      entries_.push_back(Entry{std::move(key), std::move(token), Clock::now(), std::nullopt});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
  }

  std::size_t Pending() const {
    std::lock_guard lock(mu_);
    return entries_.size();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPause{250};
  // Longer than the server takes to run the commands that waited on its
  // other connections once it answers again.
  static constexpr std::chrono::seconds kSettle{1};
  // A server unreachable this long is not waited for any more.
  static constexpr std::chrono::minutes kGiveUp{2};

  struct Entry {
    std::string key, token;
    Clock::time_point added;
    std::optional<Clock::time_point> answered;  // when the server first said the key is not ours
  };

  // Whether the entry is settled after one try.
  bool settled(Entry& e);

  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !entries_.empty(); });
      if (stopping_) return;
      // Only this thread removes entries, so the first `n` stay in place
      // while it asks without the lock.
      const std::size_t n = entries_.size();
      std::vector<Entry> asked(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
      lock.unlock();
      std::vector<bool> done(n);
      for (std::size_t i = 0; i < n; ++i) done[i] = settled(asked[i]);
      lock.lock();
      std::vector<Entry> left;
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (i >= n || !done[i]) left.push_back(i < n ? std::move(asked[i]) : std::move(entries_[i]));
      entries_ = std::move(left);
      if (!entries_.empty()) changed_.wait_for(lock, kPause, [&] { return stopping_; });
    }
  }

  std::shared_ptr<redis::Client> client_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  bool stopping_ = false;
  std::thread thread_;
};

namespace {
constexpr const char* kNotHeld = "locker: lock not held";

constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) else return 0 end";
constexpr const char* kRefreshScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) else return 0 end";
constexpr const char* kTTLScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PTTL', KEYS[1]) else return 0 end";

// 128 random bits as hex: another holder cannot guess it.
std::string new_token() {
  std::random_device rd;
  std::array<unsigned, 4> words{rd(), rd(), rd(), rd()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned w : words)
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(w >> shift) & 0xF];
  return out;
}

Result<void> check_ttl(std::chrono::milliseconds ttl) {
  if (ttl.count() <= 0) return std::unexpected("locker: the time to live must be positive");
  return {};
}
}  // namespace

bool Cleanup::settled(Entry& e) {
  auto r = client_->Do({"EVAL", kReleaseScript, "1", e.key, e.token});
  const auto now = Clock::now();
  if (!r) return r.error().from_server || now - e.added >= kGiveUp;
  if (r->integer != 0) return true;
  if (!e.answered) e.answered = now;
  return now - *e.answered >= kSettle;
}

Lock::Lock(std::shared_ptr<redis::Client> client, std::string key, std::string token, std::shared_ptr<Cleanup> cleanup)
    : client_(std::move(client)), key_(std::move(key)), token_(std::move(token)), cleanup_(std::move(cleanup)) {}

Result<void> Lock::Release() {
  auto r = client_->Do({"EVAL", kReleaseScript, "1", key_, token_});
  if (!r) {
    if (!r.error().from_server && cleanup_) cleanup_->Add(key_, token_);
    return std::unexpected(r.error().message);
  }
  if (r->integer == 0) return std::unexpected(kNotHeld);
  return {};
}

Result<void> Lock::Refresh(std::chrono::milliseconds ttl) {
  if (auto c = check_ttl(ttl); !c) return c;
  auto r = client_->Do({"EVAL", kRefreshScript, "1", key_, token_, std::to_string(ttl.count())});
  if (!r) return std::unexpected(r.error().message);
  if (r->integer == 0) return std::unexpected(kNotHeld);
  return {};
}

Result<std::chrono::milliseconds> Lock::TTL() {
  auto r = client_->Do({"EVAL", kTTLScript, "1", key_, token_});
  if (!r) return std::unexpected(r.error().message);
  return std::chrono::milliseconds(std::max<long long>(0, r->integer));
}

Locker::Locker(std::shared_ptr<redis::Client> client)
    : client_(std::move(client)), cleanup_(std::make_shared<Cleanup>(client_)) {}

Result<std::optional<Lock>> Locker::Obtain(const std::string& key, std::chrono::milliseconds ttl) {
  return check_ttl(ttl).and_then([&]() -> Result<std::optional<Lock>> {
    std::string token = new_token();
    auto r = client_->Do({"SET", key, token, "NX", "PX", std::to_string(ttl.count())});
    if (!r) {
      if (!r.error().from_server) cleanup_->Add(key, token);
      return Fault(r.error().message);
    }
    if (r->is_nil()) return std::nullopt;
    return Lock(client_, key, std::move(token), cleanup_);
  });
}

std::size_t Locker::PendingReleases() const { return cleanup_->Pending(); }

}  // namespace platform::locker
