/*
 * Loads the game configuration from a fixed path and maps its JSON onto GameConfig. InitConf
 * prints failures and does not return them, so its caller cannot tell from the call whether `out`
 * was filled.
 */
#include "app/admin/game/conf/game_conf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/service/error.h"
#include "platform/json/json.h"

namespace app::admin::game::conf {

common::service::Result<> ParseConf(std::string_view text, GameConfig& out) {
  if (text.empty()) return std::unexpected("unexpected end of JSON input");
  return platform::json::parse(text).and_then([&](const boost::json::value& tree) -> common::service::Result<> {
    if (auto r = platform::record::from_json(tree, out); !r)
      return common::service::Fault("game.json: " + r.error().text);
    return {};
  });
}

void InitConf(GameConfig& out) {
  constexpr const char* kPath = "config/game.json";
  std::string contents;
  std::ifstream in(kPath, std::ios::binary);
  if (!in) {
    std::printf("open %s: %s\n", kPath, std::strerror(errno));
  } else {
    std::ostringstream buf;
    buf << in.rdbuf();
    contents = buf.str();
  }
  // Also runs when the open failed: the empty text then yields a second line, "unexpected end of
  // JSON input".
  if (auto r = ParseConf(contents, out); !r) std::printf("%s\n", r.error().text.c_str());
  std::fflush(stdout);
}

}  // namespace app::admin::game::conf
