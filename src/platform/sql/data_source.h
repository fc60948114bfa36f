// Data sources of the console databases, in the forms operators' settings
// files carry:
//   mysql      user:password@tcp(host:port)/dbname?charset=utf8mb4&parseTime=True&timeout=1000ms
//   postgres   host=... port=... user=... password=... dbname=... sslmode=disable
//              or postgres://user:password@host:port/dbname?sslmode=disable
//   sqlserver  sqlserver://user:password@host:port?database=dbname
// A source is parsed into fields that are handed to the client library one
// by one. Error texts never quote the source: it holds the password.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result/result.h"
#include "platform/sql/dialect.h"

namespace platform::sql {

struct DataSource {
  Dialect dialect = Dialect::kMysql;
  std::string host;
  int port = 0;  // 0: the driver's default
  std::string unix_socket;
  std::string user;
  std::string password;
  std::string database;
  int connect_timeout_seconds = 0;  // 0: the library's default
  int read_timeout_seconds = 0;
  int write_timeout_seconds = 0;
  std::string charset;  // mysql
  // Further connection keywords passed on as given (postgres: sslmode,
  // application_name, ...; sqlserver: encrypt, ...).
  std::vector<std::pair<std::string, std::string>> options;
};

platform::Result<DataSource> ParseDataSource(Dialect dialect, std::string_view source);

// The source for display: every password it may hold replaced by "******",
// whatever the form and also when the source cannot be parsed.
std::string MaskDataSource(std::string_view source);

}  // namespace platform::sql
