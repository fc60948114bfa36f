/*
 * Checks how SplitScript cuts an SQL script at semicolons and how it treats quotes, comments and
 * line breaks on the way. pieces() reduces each result to one text and a comment flag, so a table
 * of scripts can be compared with plain expected vectors. The table runs with the MySQL dialect,
 * and a second test covers the backslash, which PostgreSQL reads differently inside a literal.
 */
#include <gtest/gtest.h>

#include "cmd/migrate/migration/models/init_db.h"

namespace {

using cmd::migrate::migration::models::SplitScript;
using platform::sql::Dialect;

struct Piece {
  std::string statement;
  bool comment;
};

std::vector<Piece> pieces(std::string_view script, Dialect d = Dialect::kMysql) {
  std::vector<Piece> out;
  // The text compared depends on the kind of piece. As the cases show, a comment's text keeps its
  // line breaks and lacks the closing semicolon, while a statement ends in its semicolon and has
  // outer line breaks turned into blanks.
  for (const auto& p : SplitScript(script, d)) out.push_back({p.comment ? p.text : p.statement, p.comment});
  return out;
}

bool operator==(const Piece& a, const Piece& b) { return a.statement == b.statement && a.comment == b.comment; }
// GoogleTest finds this through the argument's namespace and uses it to print a differing piece
// readably.
void PrintTo(const Piece& p, std::ostream* os) { *os << (p.comment ? "comment{" : "{") << p.statement << "}"; }

TEST(SplitScript, Cases) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<Piece> want;
  };
  const std::vector<Case> cases = {
      {"two statements",
       "CREATE TABLE a (x INT);\nINSERT INTO a VALUES (1);\n",
       {{"CREATE TABLE a (x INT);", false}, {"INSERT INTO a VALUES (1);", false}}},
      {"the text after the last ; never runs",
       "INSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2)",
       {{"INSERT INTO a VALUES (1);", false}}},
      {"no ; at all", "SELECT 1", {}},
      {"a comment line makes its piece a comment, statement and all",
       "-- the first table\nCREATE TABLE a (x INT);\nSELECT 1;",
       {{"-- the first table\nCREATE TABLE a (x INT)", true}, {"SELECT 1;", false}}},
      {"white space between two ;",
       "SELECT 1;  \n\t ;SELECT 2;",
       {{"SELECT 1;", false}, {";", false}, {"SELECT 2;", false}}},
      {"; and -- inside a literal",
       "INSERT INTO a VALUES ('x;y -- z');",
       {{"INSERT INTO a VALUES ('x;y -- z');", false}}},
      {"a doubled quote stays inside",
       "INSERT INTO a VALUES ('it''s; fine');",
       {{"INSERT INTO a VALUES ('it''s; fine');", false}}},
      {"a line break inside a literal is kept",
       "INSERT INTO a VALUES ('two\nlines');",
       {{"INSERT INTO a VALUES ('two\nlines');", false}}},
      {"line breaks outside literals become blanks",
       "SELECT a\nFROM b\r\nWHERE c = 1;",
       {{"SELECT a FROM b WHERE c = 1;", false}}},
      {"quoted identifiers", "SELECT \"a;b\", `c;d` FROM t;", {{"SELECT \"a;b\", `c;d` FROM t;", false}}},
      {"a block comment is kept whole", "SELECT /* one; -- two */ 1;", {{"SELECT /* one; -- two */ 1;", false}}},
      {"an apostrophe in a comment opens no literal",
       "-- don't\nSELECT 1;\nSELECT 'x';",
       {{"-- don't\nSELECT 1", true}, {"SELECT 'x';", false}}},
      {"a ; inside a comment still cuts", "-- first; SELECT 2;", {{"-- first", true}, {"SELECT 2;", false}}},
      {"MySQL reads a backslash escape",
       "INSERT INTO a VALUES ('a\\'; b');",
       {{"INSERT INTO a VALUES ('a\\'; b');", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.script), c.want) << c.name;
}

TEST(SplitScript, PostgresReadsABackslashAsItself) {
  // The C++ literal holds a single backslash before the quote. Taken as an escape, it would keep
  // the literal open past the first semicolon; taken as itself, the quote closes and two
  // statements result.
  EXPECT_EQ(pieces("INSERT INTO a VALUES ('C:\\');SELECT 1;", Dialect::kPostgres),
            (std::vector<Piece>{{"INSERT INTO a VALUES ('C:\\');", false}, {"SELECT 1;", false}}));
}

}  // namespace
