// Locks shared by every process that uses the same Redis: a lock is a key
// set only when absent (SET NX PX) to a random token, and only the holder of
// that token can release or refresh it, so a holder whose lock expired and
// passed to another cannot remove the other's lock.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace platform::redis {
class Client;
}

namespace platform::locker {

class Lock {
 public:
  Lock(std::shared_ptr<redis::Client> client, std::string key, std::string token);

  const std::string& Key() const { return key_; }
  const std::string& Token() const { return token_; }

  // Fails with "locker: lock not held" when the lock expired or went to
  // another holder.
  std::expected<void, std::string> Release();
  std::expected<void, std::string> Refresh(std::chrono::milliseconds ttl);
  // The time left; zero when the lock is no longer ours.
  std::expected<std::chrono::milliseconds, std::string> TTL();

 private:
  std::shared_ptr<redis::Client> client_;
  std::string key_;
  std::string token_;
};

class Locker {
 public:
  explicit Locker(std::shared_ptr<redis::Client> client);

  std::string String() const { return "redis"; }

  // One try: the lock, or nullopt when another holds the key.
  std::expected<std::optional<Lock>, std::string> Obtain(const std::string& key, std::chrono::milliseconds ttl);

 private:
  std::shared_ptr<redis::Client> client_;
};

}  // namespace platform::locker
