// The game-database, game-Redis and game-link pool managers.
#pragma once

#include <string>

namespace server_tool {

// Loads config/mysqls.json, config/gameServerLink.json and config/redis.json
// into their managers; a file that cannot be read leaves its manager empty.
void LoadPoolFiles();

// Makes `env` the current environment of all three managers.
void SetCurrentEnvironment(const std::string& env);

// Hands every registered game server's "Season" database and cache settings
// to the managers.
void ApplySeasonSettings();

}  // namespace server_tool
