/*
 * Turns seed script files into single statements and runs them through one executor. InitDb picks
 * the files for the driver, ExecSql reads each with Ioutil, and SplitScript cuts the text with a
 * small state machine that knows quotes and comments. Each piece carries its raw text for printing
 * and a cleaned statement for running. The first error that is not passed over goes back through
 * ExecSql and InitDb to the caller, so later statements and scripts do not run.
 */
#include "cmd/migrate/migration/models/init_db.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/log/log.h"
#include "platform/result/result.h"

namespace cmd::migrate::migration::models {

namespace {

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// Walks a script once, keeping track of where quoted text and comments
// begin and end, and hands out the pieces between the ";" outside them.
class Splitter {
 public:
  Splitter(std::string_view script, sql::Dialect dialect) : s_(script), dialect_(dialect) {}

  // Each turn hands the current character to the handler of the state, which consumes at least one
  // character, so the loop ends.
  std::vector<ScriptPiece> Run() {
    while (i_ < s_.size()) {
      switch (state_) {
        case State::kQuoted:
          quoted();
          break;
        case State::kBlockComment:
          block_comment();
          break;
        case State::kPlain:
        case State::kLineComment:
          plain();
          break;
      }
    }
    return std::move(pieces_);  // what follows the last ";" never runs
  }

 private:
  enum class State { kPlain, kLineComment, kQuoted, kBlockComment };

  // Past the end this gives '\0', which matches no delimiter, so the handlers can look one
  // character ahead without a bounds check.
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  void take(size_t n = 1) {
    piece_.text.append(s_.substr(i_, n));
    statement_.append(s_.substr(i_, n));
    i_ += n;
  }
  // A line break outside quoted text: kept in the piece, one blank in the
  // statement (deleting it would join the words on either side).
  bool line_break() {
    const char c = at(i_);
    if (c != '\r' && c != '\n') return false;
    // "\r\n" counts as one break and so leaves one blank, not two.
    const size_t n = c == '\r' && at(i_ + 1) == '\n' ? 2 : 1;
    piece_.text.append(s_.substr(i_, n));
    statement_.push_back(' ');
    i_ += n;
    return true;
  }

  void plain() {
    const char c = at(i_);
    // Tested before the line-comment state, so a ";" after "--" also ends the piece, and what
    // follows it on that line starts the next piece as plain text.
    if (c == ';') {
      // "\nSELECT 1\n" before the ";" becomes "SELECT 1 ;", and a piece of white space only
      // becomes ";".
      piece_.statement = trimmed(statement_ + ";");
      pieces_.push_back(std::move(piece_));
      piece_ = {};
      statement_.clear();
      state_ = State::kPlain;
      ++i_;
      return;
    }
    if (line_break()) {
      state_ = State::kPlain;
      return;
    }
    // Must precede the quote tests: the apostrophe in "-- don't" would otherwise open quoted text
    // and hide the next ";".
    if (state_ == State::kLineComment) return take();
    if (c == '-' && at(i_ + 1) == '-') {
      // The flag covers the whole piece: "-- a", a line break and "SELECT 1;" form one piece,
      // which ExecSql prints and does not run.
      piece_.comment = true;
      state_ = State::kLineComment;
      return take(2);
    }
    if (c == '/' && at(i_ + 1) == '*') {
      state_ = State::kBlockComment;
      return take(2);
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote_ = c;
      state_ = State::kQuoted;
    }
    take();
  }

  void quoted() {
    const char c = at(i_);
    // In MySQL the backslash and the character after it are taken together, so the middle quote of
    // 'a\';b' does not end the text and the ";" does not cut.
    if (c == '\\' && quote_ == '\'' && dialect_ == sql::Dialect::kMysql && i_ + 1 < s_.size()) return take(2);
    if (c != quote_) return take();
    if (at(i_ + 1) == quote_) return take(2);  // a doubled quote stands for itself
    state_ = State::kPlain;
    take();
  }

  void block_comment() {
    // The comment stays in the statement, with its line breaks as blanks. A ";" or "--" inside it
    // neither cuts the piece nor sets its comment flag.
    if (line_break()) return;
    if (at(i_) == '*' && at(i_ + 1) == '/') {
      state_ = State::kPlain;
      return take(2);
    }
    take();
  }

  std::string_view s_;
  sql::Dialect dialect_;
  size_t i_ = 0;
  State state_ = State::kPlain;
  char quote_ = 0;
  ScriptPiece piece_;
  std::string statement_;
  std::vector<ScriptPiece> pieces_;
};

}  // namespace

std::vector<ScriptPiece> SplitScript(std::string_view script, sql::Dialect dialect) {
  return Splitter(script, dialect).Run();
}

std::vector<std::string> ScriptsFor(std::string_view driver) {
  if (driver == "mysql") return {"config/db-begin-mysql.sql", "config/db.sql", "config/db-end-mysql.sql"};
  if (driver == "postgres") return {"config/db.sql", "config/pg.sql"};
  // Any other driver name gets the common script alone.
  return {"config/db.sql"};
}

platform::Result<std::string> Ioutil(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) return std::unexpected("open " + filePath + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected("read " + filePath + ": " + std::strerror(errno));
  std::cout << "读取文件: " << filePath << "\n" << text.str() << std::endl;
  return text.str();
}

sql::Result<void> ExecSql(sql::Executor& db, const std::string& filePath) {
  auto script = Ioutil(filePath);
  if (!script) {
    std::cout << "数据库基础数据初始化脚本读取失败！原因:" << script.error().text << std::endl;
    // A read failure becomes an sql::Error so that it stops the caller's steps just as a failed
    // statement does.
    return std::unexpected(sql::Error{sql::Error::Kind::kUsage, script.error().text});
  }
  for (const auto& piece : SplitScript(*script, db.dialect())) {
    if (piece.comment) {
      std::cout << piece.text << std::endl;
      continue;
    }
    auto ran = db.Exec({piece.statement, {}});
    if (ran) continue;
    // Logged before the error is examined, so an empty query that is passed over also leaves a
    // line in the log.
    platform::log::Std("error sql: " + piece.statement);
    if (ran.error().message.find("Query was empty") != std::string::npos) continue;
    return std::unexpected(ran.error());
  }
  return {};
}

sql::Result<void> InitDb(sql::Executor& db, std::string_view driver) {
  for (const auto& script : ScriptsFor(driver))
    if (auto done = ExecSql(db, script); !done) return done;
  return {};
}

// The scripts follow the database they run on: with hosts of different
// drivers, the first host's driver would give another host scripts it
// cannot read.
sql::Result<void> InitDb(sql::Executor& db) { return InitDb(db, sql::DriverName(db.dialect())); }

}  // namespace cmd::migrate::migration::models
