/*
 * Turns a pool file into typed settings in two steps: the whole file is read as text, then the
 * text is parsed as one JSON object whose members become environments. The first environment that
 * fails to convert fails the whole parse, so a caller never gets a half-filled result. The
 * explicit instantiations at the end let other sources link against the template defined here.
 */
#include "app/admin/game/pools/pool_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/admin/game/pools/configs.h"
#include "common/service/error.h"
#include "platform/json/json.h"
#include "platform/json/record.h"

namespace app::admin::game::pools {

common::service::Result<std::string> ReadPoolFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("open " + path + ": " + std::strerror(errno));
  std::ostringstream buf;
  // Inserting nothing sets failbit on buf, not on in, so an empty file comes back as "" and
  // ParsePoolFile refuses it.
  buf << in.rdbuf();
  if (in.bad()) return std::unexpected("read " + path + ": " + std::strerror(errno));
  return buf.str();
}

template <class Settings>
common::service::Result<PoolFile<Settings>> ParsePoolFile(std::string_view text) {
  if (text.empty()) return std::unexpected("unexpected end of JSON input");
  return platform::json::parse(text).and_then(
      [](const boost::json::value& tree) -> common::service::Result<PoolFile<Settings>> {
        PoolFile<Settings> file;
        if (tree.is_null()) return file;
        if (!tree.is_object()) return common::service::Fault("json: a pool file holds an object of environments");
        for (const auto& [name, value] : tree.get_object()) {
          Settings settings{};
          if (auto r = platform::record::from_json(value, settings); !r)
            return common::service::Fault("json: " + std::string(name) + ": " + r.error().text);
          // Must run before the insert, while envs is still empty. The map sorts by name and loses
          // the file's order: with "test" written before "dev", first_env is "test" though envs
          // begins with "dev".
          if (file.envs.empty()) file.first_env = std::string(name);
          file.envs[std::string(name)] = std::move(settings);
        }
        return file;
      });
}

template common::service::Result<PoolFile<std::map<std::string, DBConfig>>>
    ParsePoolFile<std::map<std::string, DBConfig>>(std::string_view);
template common::service::Result<PoolFile<std::map<std::string, RedisConfig>>>
    ParsePoolFile<std::map<std::string, RedisConfig>>(std::string_view);
template common::service::Result<PoolFile<GameServerLink>> ParsePoolFile<GameServerLink>(std::string_view);

}  // namespace app::admin::game::pools
