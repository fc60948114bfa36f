// The seed scripts: the console schema and its first rows, in SQL files
// under config/ of the working directory, run statement by statement.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"
#include "platform/sql/dialect.h"
#include "platform/sql/executor.h"

namespace cmd::migrate::migration::models {

namespace sql = platform::sql;

// The scripts of a console database driver, in the order they run.
std::vector<std::string> ScriptsFor(std::string_view driver);

// Runs the scripts of the driver of `db`, stopping at the first that fails.
sql::Result<void> InitDb(sql::Executor& db);
sql::Result<void> InitDb(sql::Executor& db, std::string_view driver);

// Runs one script: its text is cut at every ";" outside quoted text, and
// the text after the last ";" never runs. A piece that holds "--" outside
// quoted text is printed and not run; any other piece runs as one
// statement. A failed statement is written to the standard log as
// "error sql: " and the statement; MySQL's "Query was empty" (a piece of
// white space only) is passed over, any other failure ends the script.
sql::Result<void> ExecSql(sql::Executor& db, const std::string& filePath);

// Reads a whole file, printing a line that names it and then its text.
platform::Result<std::string> Ioutil(const std::string& filePath);

// One piece of a script between two ";".
struct ScriptPiece {
  std::string text;       // as written
  bool comment = false;   // holds "--" outside quoted text
  std::string statement;  // what runs: line breaks outside quoted text as blanks, ";" added, trimmed
};

// The pieces of `script` that may run, in order (the text after the last
// ";" is left out). Quoted text is '...' (with '' inside; in MySQL also a
// backslash escape), "..." and `...`; a "/* */" comment is kept whole.
std::vector<ScriptPiece> SplitScript(std::string_view script, sql::Dialect dialect);

}  // namespace cmd::migrate::migration::models
