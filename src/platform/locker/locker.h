// Locks shared by every process that uses the same Redis: a lock is a key
// set only when absent (SET NX PX) to a random token, and only the holder of
// that token can release or refresh it, so a holder whose lock expired and
// passed to another cannot remove the other's lock.
//
// A command whose reply never came may still have reached the server (a
// Redis that froze runs what waits on its sockets when it wakes): an
// Obtain that failed so could have set the key after all, and a Release
// that failed so could have been lost. Either key is released in the
// background once the server answers again, so a name is never left
// locked by a request that went on without its lock, or that is gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/result/result.h"

namespace platform::redis {
class Client;
}

namespace platform::locker {

class Cleanup;

class Lock {
 public:
  Lock(std::shared_ptr<redis::Client> client, std::string key, std::string token,
       std::shared_ptr<Cleanup> cleanup = nullptr);

  const std::string& Key() const { return key_; }
  const std::string& Token() const { return token_; }

  // Fails with "locker: lock not held" when the lock expired or went to
  // another holder. When the server could not be asked, the release is
  // tried again in the background.
  Result<void> Release();
  Result<void> Refresh(std::chrono::milliseconds ttl);
  // The time left; zero when the lock is no longer ours.
  Result<std::chrono::milliseconds> TTL();

 private:
  std::shared_ptr<redis::Client> client_;
  std::string key_;
  std::string token_;
  std::shared_ptr<Cleanup> cleanup_;
};

class Locker {
 public:
  explicit Locker(std::shared_ptr<redis::Client> client);

  std::string String() const { return "redis"; }

  // One try: the lock, or nullopt when another holds the key. A failure to
  // ask the server leaves the key to be released in the background.
  Result<std::optional<Lock>> Obtain(const std::string& key, std::chrono::milliseconds ttl);

  // Keys whose release is still to be tried (for tests).
  std::size_t PendingReleases() const;

 private:
  std::shared_ptr<redis::Client> client_;
  std::shared_ptr<Cleanup> cleanup_;
};

}  // namespace platform::locker
