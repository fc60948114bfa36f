/*
 * Turns the connection text of three SQL dialects into a DataSource, and masks passwords in such
 * text. ParseDataSource chooses a reader by dialect; the two URL readers share parse_url, which
 * splits the text into UrlParts before each maps them to fields in its own way. PostgreSQL keyword
 * pairs and URL parameters both end in apply_pg_keyword, so the two forms understand the same
 * names. MaskDataSource does not use the parsers: it works by position on the text alone, and so
 * also takes text they would refuse.
 */
#include "platform/sql/data_source.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace platform::sql {

namespace {

constexpr std::string_view kMask = "******";

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The whole text must be a decimal number that fits an int: "", "3306x", " 1" and "+5" all give
// nullopt.
std::optional<int> to_int(std::string_view t) {
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// Decodes "%2F" as 2 * 16 + 15 = 47, a slash. A '+' stays a plus and does not become a space. On
// false, `out` holds the part decoded so far, so callers must drop it.
bool percent_decode(std::string_view in, std::string& out) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// "1000ms", "5s", "1m30s", "1.5s" -> whole seconds, rounded up.
std::optional<int> duration_seconds(std::string_view t) {
  double total = 0;
  size_t i = 0;
  if (t.empty()) return std::nullopt;
  while (i < t.size()) {
    size_t start = i;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) ++i;
    // Each unit needs a number before it, and each number a unit after it: "s" and a bare "30" are
    // both refused. "1m30s" goes round twice, 60 + 30 = 90.
    if (start == i) return std::nullopt;
    double n = 0;
    auto [p, ec] = std::from_chars(t.data() + start, t.data() + i, n);
    if (ec != std::errc() || p != t.data() + i) return std::nullopt;
    size_t u = i;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) ++i;
    const std::string_view unit = t.substr(u, i - u);
    if (unit == "h")
      total += n * 3600;
    else if (unit == "m")
      total += n * 60;
    else if (unit == "s")
      total += n;
    else if (unit == "ms")
      total += n / 1e3;
    else if (unit == "us" || unit == "µs")
      total += n / 1e6;
    else if (unit == "ns")
      total += n / 1e9;
    else
      return std::nullopt;
  }
  // Rounding up keeps a short positive time from turning into 0: "1ms" gives 1, "1.5s" gives 2.
  return static_cast<int>(std::ceil(total));
}

void split_host_port(std::string_view addr, DataSource& ds) {
  // Brackets keep the colons of an IPv6 address apart from the port's colon. In "[::1]:3306" the
  // bracket closes at index 4, so the host is the 3 characters from index 1 and the port starts at
  // index 6.
  if (!addr.empty() && addr.front() == '[') {  // [::1]:3306
    const size_t close = addr.find(']');
    ds.host = std::string(addr.substr(1, close == std::string_view::npos ? addr.size() : close - 1));
    if (close != std::string_view::npos && close + 1 < addr.size() && addr[close + 1] == ':')
      ds.port = to_int(addr.substr(close + 2)).value_or(0);
    return;
  }
  const size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) {
    ds.host = std::string(addr);
    return;
  }
  ds.host = std::string(addr.substr(0, colon));
  // A port that does not read as a number becomes 0. parse_mysql and parse_sqlserver replace 0 by
  // their default port; parse_pg_url leaves it.
  ds.port = to_int(addr.substr(colon + 1)).value_or(0);
}

// Query parameters "a=1&b=2" (percent-decoded).
platform::Result<std::vector<std::pair<std::string, std::string>>> parse_params(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!q.empty()) {
    const size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (pair.empty()) continue;
    // Names and values are split before decoding, so an escaped '&' or '=' stays part of its text.
    // A name without '=' gets an empty value; repeated names are all kept, in order.
    const size_t eq = pair.find('=');
    std::string k, v;
    if (!percent_decode(pair.substr(0, eq), k) ||
        !percent_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), v))
      return std::unexpected("invalid DSN: bad escape in a parameter");
    out.emplace_back(std::move(k), std::move(v));
  }
  return out;
}

// [user[:password]@][net[(addr)]]/dbname[?param=value&...], read the way the
// established Go driver reads it (the password may hold '@', ':' and '/').
platform::Result<DataSource> parse_mysql(std::string_view dsn) {
  DataSource ds;
  ds.dialect = Dialect::kMysql;
  // The last slash is the separator, since a password or a socket path may hold others. A slash in
  // a parameter must therefore be written %2F. "app:p@s/1@tcp(db:3307)/shop" gives user "app",
  // password "p@s/1", address "db:3307" and database "shop".
  const size_t slash = dsn.rfind('/');
  if (slash == std::string_view::npos)
    return std::unexpected("invalid DSN: missing the slash separating the database name");
  std::string_view left = dsn.substr(0, slash);
  std::string_view right = dsn.substr(slash + 1);
  std::string_view net_addr = left;
  if (const size_t at = left.rfind('@'); at != std::string_view::npos) {
    std::string_view cred = left.substr(0, at);
    net_addr = left.substr(at + 1);
    // The first colon ends the user, so only the password may hold one. Both are taken literally
    // here, without the percent-decoding of the URL forms.
    const size_t colon = cred.find(':');
    ds.user = std::string(cred.substr(0, colon));
    if (colon != std::string_view::npos) ds.password = std::string(cred.substr(colon + 1));
  }
  // Without parentheses the whole text is the network's name, so "tcp/shop" uses the default
  // address and "db:3306/shop" fails as an unknown network.
  std::string net(net_addr);
  std::string addr;
  if (const size_t open = net_addr.find('('); open != std::string_view::npos) {
    if (net_addr.back() != ')')
      return std::unexpected("invalid DSN: network address not terminated (missing closing brace)");
    net = std::string(net_addr.substr(0, open));
    addr = std::string(net_addr.substr(open + 1, net_addr.size() - open - 2));
  }
  if (net.empty() || net == "tcp") {
    split_host_port(addr.empty() ? std::string_view("127.0.0.1:3306") : std::string_view(addr), ds);
    if (ds.port == 0) ds.port = 3306;
  } else if (net == "unix") {
    ds.unix_socket = addr.empty() ? "/tmp/mysql.sock" : addr;
  } else {
    return std::unexpected("invalid DSN: unknown network " + net);
  }
  const size_t q = right.find('?');
  ds.database = std::string(right.substr(0, q));
  if (q != std::string_view::npos) {
    auto params = parse_params(right.substr(q + 1));
    if (!params) return std::unexpected(params.error());
    for (auto& [k, v] : *params) {
      if (k == "charset") {
        // Of a list such as "utf8mb4,utf8" only the first name is kept.
        ds.charset = v.substr(0, v.find(','));
      } else if (k == "timeout" || k == "readTimeout" || k == "writeTimeout") {
        auto s = duration_seconds(v);
        if (!s) return std::unexpected("invalid DSN: invalid duration for " + k);
        (k == "timeout"       ? ds.connect_timeout_seconds
         : k == "readTimeout" ? ds.read_timeout_seconds
                              : ds.write_timeout_seconds) = *s;
      }
      // parseTime, loc and the driver's other switches have no meaning here.
    }
  }
  return ds;
}

// Keywords are applied one by one, so a repeated one overwrites its field.
void apply_pg_keyword(DataSource& ds, std::string key, std::string value) {
  if (key == "host" || key == "hostaddr") {
    // A host that starts with a slash is the path of a Unix socket, as in libpq.
    if (!value.empty() && value.front() == '/')
      ds.unix_socket = value;
    else
      ds.host = value;
  } else if (key == "port") {
    ds.port = to_int(value).value_or(0);
  } else if (key == "user") {
    ds.user = std::move(value);
  } else if (key == "password") {
    ds.password = std::move(value);
  } else if (key == "dbname") {
    ds.database = std::move(value);
  } else if (key == "connect_timeout") {
    // Plain seconds, unlike the durations of the mysql form: "5" gives 5, but "5s" does not read
    // as a number and gives 0.
    ds.connect_timeout_seconds = to_int(value).value_or(0);
  } else {
    // Other keywords are no error here; they are kept in order for whoever uses the options.
    ds.options.emplace_back(std::move(key), std::move(value));
  }
}

// libpq's keyword form: key=value pairs, values optionally in single quotes
// with backslash escapes.
platform::Result<DataSource> parse_pg_keywords(std::string_view s) {
  DataSource ds;
  ds.dialect = Dialect::kPostgres;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  };
  while (true) {
    skip();
    if (i >= s.size()) break;
    const size_t k = i;
    while (i < s.size() && s[i] != '=' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::string key(s.substr(k, i - k));
    skip();
    if (i >= s.size() || s[i] != '=')
      return std::unexpected("invalid connection string: missing \"=\" after a keyword");
    ++i;
    // Spaces after '=' are skipped too, so an empty value has to be written ''. In "password=
    // user=app" the password becomes "user=app".
    skip();
    std::string value;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // value.
        if (s[i] == '\\' && i + 1 < s.size()) {
          value.push_back(s[i + 1]);
          i += 2;
          continue;
        }
        if (s[i] == '\'') {
          closed = true;
          ++i;
          break;
        }
        value.push_back(s[i++]);
      }
      if (!closed) return std::unexpected("invalid connection string: unterminated quoted value");
    } else {
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
    }
    apply_pg_keyword(ds, std::move(key), std::move(value));
  }
  return ds;
}

// The pieces of a URL before a dialect gives them meaning. All texts are percent-decoded except
// `host_port`, which split_host_port still has to take apart.
struct UrlParts {
  std::string user, password, host_port, path;
  std::vector<std::pair<std::string, std::string>> params;
  bool has_password = false;
};

// scheme://[user[:password]@]host[:port][/path][?query]
platform::Result<UrlParts> parse_url(std::string_view rest) {
  UrlParts u;
  // The query is cut off at the first '?', so a '?' in the password must be written %3F. An '@' in
  // the query cannot be mistaken for the end of the credentials.
  const size_t q = rest.find('?');
  std::string_view before = rest.substr(0, q);
  if (q != std::string_view::npos) {
    auto params = parse_params(rest.substr(q + 1));
    if (!params) return std::unexpected(params.error());
    u.params = std::move(*params);
  }
  std::string_view authority = before;
  if (const size_t at = before.rfind('@'); at != std::string_view::npos) {
    std::string_view cred = before.substr(0, at);
    authority = before.substr(at + 1);
    // The split comes before decoding, so %3A in the user name does not act as the separator.
    const size_t colon = cred.find(':');
    if (!percent_decode(cred.substr(0, colon), u.user)) return std::unexpected("invalid URL: bad escape in the user");
    if (colon != std::string_view::npos) {
      u.has_password = true;
      if (!percent_decode(cred.substr(colon + 1), u.password))
        return std::unexpected("invalid URL: bad escape in the password");
    }
  }
  const size_t slash = authority.find('/');
  u.host_port = std::string(authority.substr(0, slash));
  if (slash != std::string_view::npos && !percent_decode(authority.substr(slash + 1), u.path))
    return std::unexpected("invalid URL: bad escape in the path");
  return u;
}

platform::Result<DataSource> parse_pg_url(std::string_view rest) {
  return parse_url(rest).transform([](const UrlParts& u) {
    DataSource ds;
    ds.dialect = Dialect::kPostgres;
    split_host_port(u.host_port, ds);
    ds.user = u.user;
    ds.password = u.password;
    ds.database = u.path;
    // Parameters come last and overwrite what the URL's front part set: "?user=b" wins over "a@".
    // A socket can be named this way, with "?host=/run/pg".
    for (auto& [k, v] : u.params) apply_pg_keyword(ds, k, v);
    return ds;
  });
}

platform::Result<DataSource> parse_sqlserver(std::string_view s) {
  constexpr std::string_view scheme = "sqlserver://";
  if (s.substr(0, scheme.size()) != scheme) return std::unexpected("invalid data source: expected sqlserver://");
  return parse_url(s.substr(scheme.size())).transform([](const UrlParts& u) {
    DataSource ds;
    ds.dialect = Dialect::kSqlServer;
    split_host_port(u.host_port, ds);
    if (ds.port == 0) ds.port = 1433;
    ds.user = u.user;
    ds.password = u.password;
    // The path names an instance here, not the database as in the PostgreSQL form; the database
    // comes from the "database" parameter.
    if (!u.path.empty()) ds.options.emplace_back("instance", u.path);
    for (auto& [k, v] : u.params) {
      // Names are compared without regard to case. "user id" is matched after decoding, so its
      // space is written %20 in the URL.
      if (iequal(k, "database"))
        ds.database = v;
      else if (iequal(k, "password"))
        ds.password = v;
      else if (iequal(k, "user id"))
        ds.user = v;
      else if (iequal(k, "connection timeout") || iequal(k, "dial timeout"))
        ds.connect_timeout_seconds = to_int(v).value_or(0);
      else
        ds.options.emplace_back(k, v);
    }
    return ds;
  });
}

// ---------------------------------------------------------------- masking

bool is_sep(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == '&' || c == '?'; }

// Masks the value of every password keyword (password=, pwd=), in the
// space-, ';'- or '&'-separated forms, quoted or not.
std::string mask_keywords(std::string s) {
  static constexpr std::string_view keys[] = {"password", "pwd", "passwd"};
  size_t i = 0;
  while (i < s.size()) {
    // A keyword counts only at the start or behind a separator, so "mypassword=" is not taken for
    // "password=".
    bool at_token = i == 0 || is_sep(s[i - 1]);
    std::string_view matched;
    if (at_token) {
      for (auto k : keys) {
        if (s.size() - i >= k.size() && iequal(std::string_view(s).substr(i, k.size()), k)) {
          size_t j = i + k.size();
          while (j < s.size() && s[j] == ' ') ++j;
          if (j < s.size() && s[j] == '=') {
            matched = k;
            break;
          }
        }
      }
    }
    if (matched.empty()) {
      ++i;
      continue;
    }
    size_t j = i + matched.size();
    while (s[j] != '=') ++j;
    ++j;
    while (j < s.size() && s[j] == ' ') ++j;
    size_t end = j;
    if (j < s.size() && (s[j] == '\'' || s[j] == '{' || s[j] == '"')) {
      // An opening brace is closed by '}', the other quotes by themselves.
      const char close = s[j] == '{' ? '}' : s[j];
      end = j + 1;
      while (end < s.size() && s[end] != close) {
        // Steps over an escaped character, so an escaped quote does not end the value early. After
        // a final backslash `end` can pass the text's size, which the next step brings back to it.
        if (s[end] == '\\') ++end;
        ++end;
      }
      end = end < s.size() ? end + 1 : s.size();
    } else {
      while (end < s.size() && !is_sep(s[end])) ++end;
    }
    // The quotes go with the value: "password='x y' dbname=d" becomes "password=****** dbname=d".
    // The fixed mask does not show the password's length, and the scan goes on behind it.
    s.replace(j, end - j, kMask);
    i = j + kMask.size();
  }
  return s;
}

}  // namespace

platform::Result<DataSource> ParseDataSource(Dialect dialect, std::string_view source) {
  switch (dialect) {
    case Dialect::kMysql:
      return parse_mysql(source);
    case Dialect::kPostgres:
      // 11 and 13 are the lengths of the two prefixes, so parse_url starts right behind "//".
      if (source.starts_with("postgres://")) return parse_pg_url(source.substr(11));
      if (source.starts_with("postgresql://")) return parse_pg_url(source.substr(13));
      return parse_pg_keywords(source);
    case Dialect::kSqlServer:
      return parse_sqlserver(source);
  }
  return std::unexpected("unknown driver");
}

std::string MaskDataSource(std::string_view source) {
  std::string s(source);
  // user:password@ in URL and mysql forms. The password may hold '@', so
  // the credentials end at the last '@' before the address part.
  size_t cred_start = 0;
  // A scheme moves the start to 3 or more, so 0 doubles as the sign that there is none.
  if (const size_t scheme = s.find("://"); scheme != std::string::npos) cred_start = scheme + 3;
  size_t at = std::string::npos;
  if (cred_start == 0) {
    // mysql: the last '@' before the last '/' (the database name's slash),
    // else any last '@'.
    const size_t slash = s.rfind('/');
    // Searching backwards from the slash leaves out an '@' in the parameters, as long as no slash
    // follows it.
    at = slash == std::string::npos ? std::string::npos : s.rfind('@', slash);
    if (at == std::string::npos) at = s.rfind('@');
  } else {
    at = s.rfind('@');
    if (at != std::string::npos && at < cred_start) at = std::string::npos;
  }
  if (at != std::string::npos) {
    const size_t colon = s.find(':', cred_start);
    if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, kMask);
  } else if (cred_start == 0 && s.find('=') == std::string::npos && s.find('/') == std::string::npos) {
    // Neither a keyword list nor an address: possibly "user:password" alone.
    if (const size_t colon = s.find(':'); colon != std::string::npos) s.replace(colon + 1, s.size() - colon - 1, kMask);
  }
  // Runs on each form, since a URL can also carry a password among its parameters, as in
  // "?password=x".
  return mask_keywords(std::move(s));
}

}  // namespace platform::sql
