// The game side's endpoints per environment: where game-master commands and
// the login server's commands are posted.
#pragma once

#include <expected>
#include <map>
#include <mutex>
#include <string>

#include "app/admin/game/pools/configs.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

class GameServerLinkManager {
 public:
  // Reads the link file; the environment it names first becomes current. A
  // read or JSON failure is returned and changes nothing.
  common::service::Result<> InitPools(const std::string& path);
  void SetEnv(const std::string& env);

  // The current environment's URLs; "" when it has no link.
  std::string GetGmUrl() const;
  std::string GetLoginUrl() const;

  std::string CurrentEnvironment() const;

 private:
  mutable std::mutex mapLock;
  std::string CurrentEnv;
  std::map<std::string, GameServerLink> LinkMap;
};

}  // namespace app::admin::game::pools
