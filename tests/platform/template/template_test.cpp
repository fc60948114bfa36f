/*
 * Checks text templates from parsing to output: JSON text or a record becomes a tt::Value, a text
 * is parsed into a Template, and execute gives back the text written so far together with an
 * optional error. Most tests are tables whose rows pass through run(), which names every template
 * "t", so the expected messages contain that name. The two kinds of data differ in one rule that
 * many rows rest on: a missing key of a JSON object prints as <no value>, while an unknown field
 * of a record is an error. The later tests cover depth and size limits, small stacks, shared use
 * by threads, files and random texts.
 */
#include "platform/template/template.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/json/record.h"

namespace tt = platform::text_template;
namespace rec = platform::record;

namespace {

// Malformed JSON makes boost::json::parse throw, so a typing error in a row's data fails the test
// instead of passing as empty data.
tt::Value json(std::string_view text) { return tt::from_json(boost::json::parse(text)); }

// A parse failure is folded into the same Output, with empty text and the prefix "parse: ", so
// callers need to look at one error only.
tt::Output run(std::string_view text, const tt::Value& data, const tt::Functions& functions = {}) {
  auto t = tt::Template::parse("t", text);
  if (!t) return {"", "parse: " + t.error().text};
  return t->execute(data, functions);
}

// The name given to rec::field is the one templates use, and the .json name is not visible to
// them: {{.Id}} works on a record.
struct Base {
  int64_t Id = 0;
  static constexpr auto kFields = std::tuple{rec::field(&Base::Id, "Id", {.json = "id"})};
};
struct Column {
  std::string ColumnName;
  bool IsPk = false;
  static constexpr auto kFields = std::tuple{rec::field(&Column::ColumnName, "ColumnName", {.json = "columnName"}),
                                             rec::field(&Column::IsPk, "IsPk", {.json = "isPk"})};
};
struct Audit {
  int64_t CreateBy = 0;
  static constexpr auto kFields = std::tuple{rec::field(&Audit::CreateBy, "CreateBy", {.json = "createBy"})};
};
struct Table : Base {
  std::string TBName;
  uint32_t Sort = 0;
  double Ratio = 0;
  // Stays unset in the sample, to show that an empty optional prints as <nil>.
  std::optional<std::string> Remark;
  std::vector<Column> Columns;
  std::map<std::string, int> Counts;
  Audit Control;
  std::string Hidden;
  // Base::kFields is joined in first, so Id reads like a field of Table itself. kEmbedded lifts
  // the fields of Control to this level, which is why {{.CreateBy}} works without naming Control.
  // kNoJson does not hide a field from templates: {{.Hidden}} still prints.
  static constexpr auto kFields = std::tuple_cat(
      Base::kFields,
      std::tuple{rec::field(&Table::TBName, "TBName", {.json = "tableName"}), rec::field(&Table::Sort, "Sort"),
                 rec::field(&Table::Ratio, "Ratio"), rec::field(&Table::Remark, "Remark"),
                 rec::field(&Table::Columns, "Columns", {.json = "columns"}), rec::field(&Table::Counts, "Counts"),
                 rec::field(&Table::Control, "Control", {.flags = rec::kEmbedded}),
                 rec::field(&Table::Hidden, "Hidden", {.flags = rec::kNoJson})});
};

Table sample_table() {
  Table t;
  t.Id = 7;
  t.TBName = "sys_user_info";
  t.Sort = 3;
  t.Ratio = 0.25;
  t.Columns = {{"id", true}, {"name", false}};
  // Given as b, a on purpose: std::map holds them in key order, and the range over Counts expects
  // a1b2.
  t.Counts = {{"b", 2}, {"a", 1}};
  t.Control.CreateBy = 1;
  t.Hidden = "h";
  return t;
}

struct TemplateCase {
  const char* text;
  const char* data;  // JSON
  const char* want;
};

void expect_cases(std::initializer_list<TemplateCase> cases) {
  for (const auto& c : cases) {
    auto out = run(c.text, json(c.data));
    // The error is dereferenced only when the expectation fails, which is just when there is one.
    EXPECT_FALSE(out.error) << c.text << ": " << *out.error;
    EXPECT_EQ(out.text, c.want) << c.text;
  }
}

}  // namespace

// In the second row $i is 0 on the first pass and counts as false, so the comma comes only before
// later elements: 1, then ,2 and ,3. With several arguments eq asks whether the first equals any
// of the others, so S = "b" matches "a" "b". Output is not escaped for HTML: the text <&>" passes
// unchanged.
TEST(Template, CasesOperatorsWrite) {
  expect_cases({
      {"{{.A.B}}", R"({"A":{"B":"x"}})", "x"},
      {"{{range $i, $e := .L}}{{if $i}},{{end}}{{$e}}{{end}}", R"({"L":[1,2,3]})", "1,2,3"},
      {"{{range .E}}x{{else}}none{{end}}", R"({"E":[]})", "none"},
      {R"({{if eq .N 2}}two{{else if eq .S "a" "b"}}ab{{else}}other{{end}})", R"({"N":2,"S":"x"})", "two"},
      {R"({{if eq .N 2}}two{{else if eq .S "a" "b"}}ab{{else}}other{{end}})", R"({"N":1,"S":"b"})", "ab"},
      {R"({{if eq .N 2}}two{{else if eq .S "a" "b"}}ab{{else}}other{{end}})", R"({"N":1,"S":"c"})", "other"},
      {"a  {{- 1 -}}  b", "{}", "a1b"},
      {R"({{"{{"}})", "{}", "{{"},
      {R"({{printf "%05d|%s" .N .S}})", R"({"N":2,"S":"b"})", "00002|b"},
      {"{{.S}}", R"({"S":"<&>\""})", "<&>\""},
      {"{{$r := .}}{{range .L}}{{$r.S}}{{end}}", R"({"L":[1,2],"S":"q"})", "qq"},
  });
}

// A dash directly before a digit is a minus sign, so {{-3}} prints -3 and trims nothing. In the
// loop with continue and break, 1 is printed, 2 skipped, 3 printed and 4 ends the loop, giving 13.
// Maps are walked in key order, whatever the order in the JSON. Inside a called template $ is the
// argument of that call, not the caller's data, so {{template "x" 5}} prints 5, and a call without
// an argument has no value.
TEST(Template, Syntax) {
  expect_cases({
      // Trim markers take every kind of white space, and only with a space beside the dash.
      {"x \n\t{{- .A}}", R"({"A":1})", "x1"},
      {"{{.A -}} \n y", R"({"A":1})", "1y"},
      {"{{-3}}", "{}", "-3"},
      {"a {{/* note */}} b", "{}", "a  b"},
      {"a {{- /* note */ -}} b", "{}", "ab"},
      {"{{`raw\\n{{`}}", "{}", "raw\\n{{"},
      {"{{'a'}} {{0x1F}} {{0o17}} {{017}} {{1_000}} {{1.5}} {{1e3}} {{.5}}", "{}", "97 31 15 15 1000 1.5 1000 0.5"},
      {R"({{"tab\there\u00e9\x41"}})", "{}", "tab\there\u00e9A"},
      {"{{true}} {{false}} {{.}}", "[1]", "true false [1]"},
      {"{{.A\n| printf \"%d\"}}", R"({"A":4})", "4"},
      // Variables: declared, assigned, scoped to their control structure.
      {"{{$x := 1}}{{if true}}{{$x = 2}}{{$y := 3}}{{end}}{{$x}}", "{}", "2"},
      {"{{with $v := .A}}{{$v}}{{.}}{{end}}", R"({"A":"a"})", "aa"},
      {"{{with .No}}x{{else with .A}}{{.}}{{end}}", R"({"A":"y"})", "y"},
      {"{{with .No}}x{{else}}none{{end}}", "{}", "none"},
      {"{{range $k, $v := .M}}{{$k}}={{$v}};{{end}}", R"({"M":{"b":2,"a":1,"c":3}})", "a=1;b=2;c=3;"},
      {"{{range .M}}{{.}}{{end}}", R"({"M":{"b":2,"a":1}})", "12"},
      {"{{range .L}}{{if eq . 2}}{{continue}}{{end}}{{if eq . 4}}{{break}}{{end}}{{.}}{{end}}", R"({"L":[1,2,3,4,5]})",
       "13"},
      {"{{range $i := 3}}{{$i}}{{end}}", "{}", "012"},
      {"{{range .Nothing}}x{{else}}empty{{end}}", "{}", "empty"},
      {"{{range $i, $e := .L}}{{$i}}{{$e}}{{end}}{{$i := 9}}{{$i}}", R"({"L":["a","b"]})", "0a1b9"},
      // Pipelines pass the result as the last argument.
      {R"({{.S | printf "%s-%s" "x"}})", R"({"S":"y"})", "x-y"},
      {R"({{"a" | print | len}})", "{}", "1"},
      {"{{(index .L 1).A}}", R"({"L":[{"A":1},{"A":2}]})", "2"},
      // Templates: defined, called with a dot, and blocks with a default body.
      {R"({{define "item"}}<{{.}}>{{end}}{{range .L}}{{template "item" .}}{{end}})", R"({"L":[1,2]})", "<1><2>"},
      {R"({{define "x"}}{{$}}{{end}}{{template "x" 5}})", "{}", "5"},
      {R"({{template "x"}}{{define "x"}}{{.}}{{end}})", "{}", "<no value>"},
      {R"({{block "b" .A}}[{{.}}]{{end}})", R"({"A":"z"})", "[z]"},
      // Missing keys print as no value; keys of maps are looked up as written.
      {"{{.appName}}|{{.No}}|{{.No.Deeper}}", R"({"appName":"demo"})", "demo|<no value>|<no value>"},
      {"{{.N}}", R"({"N":null})", "<nil>"},
  });
}

// and gives its first false argument or else its last, or its first true one or else its last;
// {{or 0 ""}} gives the empty text, hence the two spaces in a row. len counts bytes, so héllo is
// 6. print puts a space only between two operands that are both not strings: 1 2 "a" "b" 3 becomes
// "1 2ab3". The third index of slice limits capacity, not length, so {{slice .L 0 1 2}} is still
// [1].
TEST(Template, Functions) {
  expect_cases({
      {R"({{and 1 "x"}} {{and 0 "x"}} {{or 0 ""}} {{or 0 "y"}} {{not 0}} {{not "a"}})", "{}", "x 0  y true false"},
      // and/or stop at the deciding argument: the failing call is never reached.
      {"{{and false (index .L 9)}}{{or true (index .L 9)}}", R"({"L":[]})", "falsetrue"},
      {R"({{eq 1 1}} {{eq "a" "b"}} {{ne 1 2}} {{lt 1 2}} {{le 2 2}} {{gt "b" "a"}} {{ge 1.5 2.5}})", "{}",
       "true false true true true true false"},
      {"{{eq .U 5}} {{lt -1 .U}} {{eq .No 1}} {{eq .N .No}}", R"({"U":5,"N":null})", "true true false true"},
      {"{{len .S}} {{len .L}} {{len .M}}", R"({"S":"héllo","L":[1,2],"M":{"a":1}})", "6 2 1"},
      {R"({{index .L 1}} {{index .M "k"}} {{index .N 0 1}} {{index "abc" 1}} {{index .M "none"}})",
       R"({"L":[5,6],"M":{"k":"v"},"N":[[1,2]]})", "6 v 2 98 <nil>"},
      {"{{slice .L 1}} {{slice .L 1 2}} {{slice .S 1 3}} {{slice .L}} {{slice .L 0 1 2}}",
       R"({"L":[1,2,3],"S":"abcd"})", "[2 3] [2] bc [1 2 3] [1]"},
      {R"({{print 1 2 "a" "b" 3}}|{{println 1 "a"}}|)", "{}", "1 2ab3|1 a\n|"},
      {R"({{html "<a href='x'>&\"</a>"}})", "{}", "&lt;a href=&#39;x&#39;&gt;&amp;&#34;&lt;/a&gt;"},
      {R"({{js "it's \"q\" <b>=&\\ \n"}})", "{}", "it\\'s \\\"q\\\" \\u003Cb\\u003E\\u003D\\u0026\\\\ \\u000A"},
      {R"({{urlquery "a b&c=d/é~"}} {{urlquery 1 2}})", "{}", "a+b%26c%3Dd%2F%C3%A9~ 1+2"},
      // Invisible characters are escaped; printable ones pass as they are.
      {"{{js .S}}|{{printf \"%q\" .S}}", R"({"S":"é\u00a0\u2028\ufffd"})",
       "é\\u00A0\\u2028\ufffd|\"é\\u00a0\\u2028\ufffd\""},
  });
}

// Floats switch to an exponent from 1e+06 upwards and below 0.0001. 2.25 lies exactly between two
// results and rounds to the even 2.2, while 2.55 is stored slightly below its written value and
// gives 2.5. The width of %08.3f includes the sign: -003.142 has eight characters. Unlike len, the
// precision of %.2s counts characters, so héllo gives hé. Wrong, missing or extra arguments of
// printf leave a %! mark in the text and do not stop the execution.
TEST(Template, Printing) {
  expect_cases({
      {"{{.}}", R"([1,"a",null,[2],{"b":1,"a":[true]}])", "[1 a <nil> [2] map[a:[true] b:1]]"},
      {"{{.A}} {{.B}} {{.C}} {{.D}} {{.E}} {{.F}} {{.G}}",
       R"({"A":0.25,"B":30.0,"C":100.0,"D":1000000.0,"E":1234567.0,"F":0.0001,"G":0.00001})",
       "0.25 30 100 1e+06 1.234567e+06 0.0001 1e-05"},
      {"{{.}}", "18446744073709551615", "18446744073709551615"},
      {R"({{printf "%d|%5d|%-5d|%+d|%x|%X|%#x|%o|%#o|%b|%c|%q|%U" 42 42 42 42 255 255 255 8 8 5 65 65 65}})", "{}",
       "42|   42|42   |+42|ff|FF|0xff|10|010|101|A|'A'|U+0041"},
      {R"({{printf "%s|%q|%x|%8s|%-4s|%.2s|%v|%t" "ab" "a\"b" "hi" "r" "l" "héllo" "v" true}})", "{}",
       "ab|\"a\\\"b\"|6869|       r|l   |hé|v|true"},
      {R"({{printf "%.2f|%6.1f|%e|%g|%v|%.3g|%08.3f|%+.1f" 3.14159 2.25 1234.5 0.5 1.5 1234.5 -3.14159 2.0}})", "{}",
       "3.14|   2.2|1.234500e+03|0.5|1.5|1.23e+03|-003.142|+2.0"},
      {R"({{printf "%v|%d|%+v" .L .L .R}})", R"({"L":[1,2],"R":{"k":1}})", "[1 2]|[1 2]|map[k:1]"},
      {R"({{printf "%d %s" "x"}}|{{printf "%d" 1 2}}|{{printf "%z" 1}}|{{printf "100%%"}}|{{printf "%[2]d%[1]d" 1 2}})",
       "{}", "%!d(string=x) %!s(MISSING)|1%!(EXTRA int=2)|%!z(int=1)|100%|21"},
      {R"({{printf "%*d|%.*f|%T %T %T" 4 7 1 2.55 1 "s" 1.5}})", "{}", "   7|2.5|int string float64"},
  });
}

// The caller's len hides the built-in one and returns 99, while and, which the caller does not
// supply, still works as built in. A piped value arrives as an ordinary argument, so both ways of
// calling cppString give the same text.
TEST(Template, CallerFunctionsComeFirst) {
  tt::Functions functions{
      {"cppString",
       [](std::span<const tt::Value> args) -> std::expected<tt::Value, std::string> {
         // The count is tested before args[0] is touched, and get_if gives null for a value of
         // another type, so the number 1 ends in this error.
         if (args.size() != 1 || !args[0].get_if<std::string>()) return std::unexpected("want one text");
         return "\"" + *args[0].get_if<std::string>() + "\"";
       }},
      {"len", [](std::span<const tt::Value>) -> std::expected<tt::Value, std::string> { return 99; }},
  };
  auto out = run(R"({{cppString .S}} {{.S | cppString}} {{len .S}} {{and 1 2}})", json(R"({"S":"a"})"), functions);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.text, "\"a\" \"a\" 99 2");

  out = run("x{{cppString 1}}y", json("{}"), functions);
  // The error ends the execution at once: x was already written and stays, y is never reached.
  EXPECT_EQ(out.text, "x");
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->find("error calling cppString: want one text"), std::string::npos) << *out.error;
}

TEST(Template, RecordsUseTheirFieldNames) {
  const tt::Value data = tt::to_value(sample_table());
  auto out =
      run("{{.Id}} {{.TBName}} {{.Sort}} {{.Ratio}} {{.Remark}} {{.CreateBy}} {{.Hidden}} {{len .Columns}}"
          "{{range .Columns}} {{.ColumnName}}:{{.IsPk}}{{end}} {{range $k, $v := .Counts}}{{$k}}{{$v}}{{end}}",
          data);
  // The one row reaches a field of the base, an empty optional, a field lifted from an embedded
  // record, a field kept out of JSON, a list of records and a map.
  EXPECT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.text, "7 sys_user_info 3 0.25 <nil> 1 h 2 id:true name:false a1b2");

  // A record is always true and prints its values in field order.
  out = run("{{if .}}yes{{end}} {{index .Columns 0}}", data);
  EXPECT_EQ(out.text, "yes {id true}");
  // JSON keys are not field names.
  out = run("{{.tableName}}", data);
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->find("can't evaluate field tableName in type record"), std::string::npos);
}

// Positions are line and column, with lines counted from 1 and columns from 0: in "before
// {{.No.Such}}" the dot follows seven characters and two braces, hence 1:9. The column starts
// again on each line, so .S in the second row is at 2:8. In the last row the x written by the
// called template is kept, and the message names "a" as the template being executed. A null value
// with a further field is an error, unlike a key that is missing altogether.
TEST(Template, ExecutionErrorsKeepTheTextBeforeThem) {
  const tt::Value record = tt::to_value(sample_table());
  struct ErrorCase {
    const char* text;
    tt::Value data;
    const char* partial;
    const char* error;  // part of the message
  };
  const ErrorCase cases[] = {
      {"before {{.No.Such}} after", record, "before ",
       "template: t:1:9: executing \"t\" at <.No.Such>: can't evaluate field No in type record"},
      {"a\n{{range .S}}{{end}}", json(R"({"S":"abc"})"), "a\n",
       "t:2:8: executing \"t\" at <.S>: range can't iterate over abc"},
      {"{{range 1.5}}{{end}}", json("{}"), "", "range can't iterate over 1.5"},
      {"{{range .}}{{end}}", record, "", "range can't iterate over {"},
      {"x{{index .L 2}}", json(R"({"L":[1,2]})"), "x", "error calling index: index out of range: 2"},
      {"{{index .L -1}}", json(R"({"L":[1]})"), "", "index out of range: -1"},
      {"{{index .L \"a\"}}", json(R"({"L":[1]})"), "", "cannot index slice/array with type string"},
      {"{{index .M 1}}", json(R"({"M":{}})"), "", "value has type int; should be string"},
      {"{{index 5 1}}", json("{}"), "", "can't index item of type int"},
      {"{{index .N 1}}", json(R"({"N":null})"), "", "index of untyped nil"},
      {"{{slice .L 2 1}}", json(R"({"L":[1,2]})"), "", "invalid slice index: 2 > 1"},
      {"{{slice .L 0 3}}", json(R"({"L":[1,2]})"), "", "index out of range: 3"},
      {"{{slice \"ab\" 0 1 2}}", json("{}"), "", "cannot 3-index slice a string"},
      {"{{printf 5}}", json("{}"), "", "wrong type for value; expected string; got int"},
      {"{{printf}}", json("{}"), "", "wrong number of args for printf: want at least 1 got 0"},
      {"{{len 3}}", json("{}"), "", "len of type int"},
      {"{{lt 1 \"a\"}}", json("{}"), "", "incompatible types for comparison"},
      {"{{lt true false}}", json("{}"), "", "invalid type for comparison"},
      {"{{eq .L .L}}", json(R"({"L":[]})"), "", "invalid type for comparison"},
      {"{{eq 1}}", json("{}"), "", "missing argument for comparison"},
      {"ok {{nosuch 1}}", json("{}"), "ok ", "function \"nosuch\" not defined"},
      {"{{.A.B}}", json(R"({"A":5})"), "", "can't evaluate field B in type int"},
      {"{{.A.B}}", json(R"({"A":null})"), "", "nil pointer evaluating interface {}.B"},
      {"{{.A 1}}", json(R"({"A":1})"), "", "A is not a method but has arguments"},
      {"{{1 | .A}}", json(R"({"A":1})"), "", "A is not a method but has arguments"},
      {"{{. 1}}", json("{}"), "", "can't give argument to non-function ."},
      {"{{nil}}", json("{}"), "", "nil is not a command"},
      {"{{template \"none\"}}", json("{}"), "", "template \"none\" not defined"},
      {"{{define \"a\"}}x{{.N}}{{end}}{{template \"a\" .}}", record, "x",
       "executing \"a\" at <.N>: can't evaluate field N in type record"},
  };
  for (const auto& c : cases) {
    auto out = run(c.text, c.data);
    EXPECT_EQ(out.text, c.partial) << c.text;
    // Must stop the test, because the next line dereferences the error.
    ASSERT_TRUE(out.error) << c.text;
    EXPECT_NE(out.error->find(c.error), std::string::npos) << c.text << "\n" << *out.error;
  }
}

TEST(Template, ParseErrorsNameTemplateLineAndProblem) {
  struct ParseCase {
    const char* text;
    const char* error;
  };
  const ParseCase cases[] = {
      {"{{if .A}}", "template: t:1: unexpected EOF"},
      {"a\nb\n{{range .L}}\n{{.}}", "template: t:4: unexpected EOF: the {{range}} of line 3 has no {{end}}"},
      {"x\n{{.A", "template: t:2: unclosed action"},
      {"{{end}}", "template: t:1: unexpected {{end}}"},
      {"{{else}}", "template: t:1: unexpected {{else}}"},
      {"\n{{$x}}", "template: t:2: undefined variable \"$x\""},
      {"{{$x = 1}}", "undefined variable \"$x\""},
      {"{{if 1}}{{$x := 1}}{{end}}{{$x}}", "undefined variable \"$x\""},
      {"{{break}}", "{{break}} outside {{range}}"},
      {"{{range .L}}{{define \"a\"}}{{end}}{{end}}", "a definition cannot stand inside another template"},
      {"{{define \"a\"}}1{{end}}{{define \"a\"}}2{{end}}", "multiple definition of template \"a\""},
      {"{{define \"b\"}}B{{end}}{{block \"b\" .}}default{{end}}", "multiple definition of template \"b\""},
      {"{{\"abc}}", "unterminated quoted string"},
      {"{{/* open", "unclosed comment"},
      {"{{/* c */ x}}", "comment ends before closing delimiter"},
      {"{{3x}}", "bad number syntax"},
      {"{{99999999999999999999}}", "overflows int"},
      {"{{(1}}", "unclosed left paren"},
      {"{{1)}}", "unexpected right paren"},
      {"{{}}", "missing value for command"},
      {"{{.A | 1}}", "non executable command in pipeline stage 2"},
      {"{{.A |}}", "missing command after \"|\""},
      {"{{1.A}}", "bad number syntax"},
      {"{{\"a\".A}}", "unexpected . after term"},
      {"{{range $a, $b, $c := .}}{{end}}", "too many declarations"},
      {"{{$a, $b := 1}}", "too many declarations in command"},
      {"{{template .A}}", "unexpected \".A\" in template clause"},
      {"{{if 1}}{{else}}{{else}}{{end}}", "expected end; found {{else}}"},
      {"{{\"\\q\"}}", "invalid syntax"},
      {"{{#}}", "unexpected \"#\" in command"},
  };
  for (const auto& c : cases) {
    auto t = tt::Template::parse("t", c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_NE(t.error().text.find(c.error), std::string::npos) << c.text << "\n" << t.error().text;
  }
}

TEST(Template, OperatorsTemplatesCannotExhaustTheProcess) {
  // A template that calls itself ends at the depth limit, not in a stack overflow.
  auto out = run(R"({{define "a"}}x{{template "a" .}}{{end}}{{template "a" .}})", json("{}"));
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->find("exceeded maximum template depth (500)"), std::string::npos) << *out.error;
  // Each entry into "a" writes one x before calling itself, so the length of the text is the
  // number of levels reached and must equal the limit exactly.
  EXPECT_EQ(out.text, std::string(tt::kMaxExecDepth, 'x'));

  // Nesting in the text itself is refused when parsed.
  std::string nested;
  // The loop runs one step past the limit. None of these ifs is closed, which would be refused as
  // well, so the message is checked to make sure that depth was the reason.
  for (int i = 0; i <= tt::kMaxParseDepth; ++i) nested += "{{if 1}}";
  auto parsed = tt::Template::parse("deep", nested);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().text.find("nesting deeper than 200 levels"), std::string::npos) << parsed.error().text;
  std::string parens =
      "{{" + std::string(tt::kMaxParseDepth + 1, '(') + "1" + std::string(tt::kMaxParseDepth + 1, ')') + "}}";
  // The parentheses are balanced, so a missing one cannot be what gets this text refused.
  EXPECT_FALSE(tt::Template::parse("parens", parens));

  // Output is capped.
  out = run(R"({{range 100000}}{{printf "%1000d" 1}}{{end}})", json("{}"));
  // Without the cap this would write 100000 times 1000 bytes, about 100 MB.
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->find("output exceeds"), std::string::npos);
  EXPECT_LE(out.text.size(), tt::kMaxOutput);

  // So are texts that grow in a variable without being written.
  out = run(R"({{$s := "xxxxxxxx"}}{{range 40}}{{$s = print $s $s}}{{end}}done)", json("{}"));
  // Each pass doubles $s, as print sets no space between two strings: 8 bytes doubled 40 times
  // would be 2^43 bytes, or 8 TiB. Nothing is written before the loop, so the cap on output alone
  // would not notice, and the text stays empty.
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->find("result of print exceeds"), std::string::npos) << *out.error;
  EXPECT_EQ(out.text, "");
}

TEST(Template, DeepestNestingFitsASmallThreadStack) {
  // Worker threads run templates too: at the depth limit, every shape of
  // nesting must fit well inside a thread's stack (2 MiB here, a quarter of
  // the default, so that sanitizer builds pass as well).
  const char* shapes[] = {
      R"({{define "a"}}x{{template "a" .}}{{end}}{{template "a" .}})",
      R"({{define "a"}}{{if .}}{{with .}}{{range $i := 1}}{{template "a" $}}{{end}}{{end}}{{end}}{{end}})"
      R"({{template "a" .}})",
      R"({{define "a"}}{{template "a" (print (print (print (print .))))}}{{end}}{{template "a" .}})",
  };
  for (const char* shape : shapes) {
    auto t = tt::Template::parse("t", shape);
    ASSERT_TRUE(t) << t.error().text;
    // Carries the template into the thread and the error back through the single void* that
    // pthread_create passes on.
    struct Job {
      const tt::Template* t;
      std::optional<std::string> error;
    } job{&*t, std::nullopt};
    // std::thread has no way to set a stack size, so the thread is made through pthreads.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{2} << 20);
    pthread_t thread;
    // The lambda captures nothing, since only then does it convert to the plain function pointer
    // that pthread_create takes.
    auto body = [](void* p) -> void* {
      auto* j = static_cast<Job*>(p);
      j->error = j->t->execute(tt::Value(1)).error;
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    // The thread uses job and t, which live in this pass of the loop. It has to end before
    // job.error is read and before either goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(job.error) << shape;
    EXPECT_NE(job.error->find("exceeded maximum template depth"), std::string::npos) << *job.error;
  }
}

TEST(Template, ParsedTemplateServesSeveralThreads) {
  auto t = tt::Template::parse("t", "{{range .L}}{{.}}{{end}}");
  ASSERT_TRUE(t);
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never moves while they run, and each thread
  // writes only its own element.
  std::vector<std::string> outs(4);
  // i is captured by value because the loop goes on changing it; t is shared by reference, and all
  // four threads execute the same parsed template without a lock. Each builds its own data.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { outs[i] = t->execute(json(R"({"L":[1,2,3]})")).text; });
  // The results may be read only after every thread has been joined.
  for (auto& th : threads) th.join();
  for (const auto& o : outs) EXPECT_EQ(o, "123");
}

TEST(Template, FileIsNamedByItsBaseName) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("template-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "migrate.template").string();
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before parse_file opens it.
  std::ofstream(path) << "{{.GenerateTime}} {{.Package}}\n{{.No.Such.Thing}}";
  auto t = tt::parse_file(path);
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(t->name(), "migrate.template");
  // The data is an object, not a record, so the chain of missing keys prints as <no value> instead
  // of failing.
  auto out = t->execute(tt::Object{{"GenerateTime", "1700000000000"}, {"Package", "version"}});
  EXPECT_EQ(out.text, "1700000000000 version\n<no value>");

  std::ofstream(path) << "line\n{{if}}";
  t = tt::parse_file(path);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().text, "template: migrate.template:2: missing value for if");

  auto missing = tt::parse_file((dir / "none.template").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "open " + (dir / "none.template").string() + ": No such file or directory");
  std::filesystem::remove_all(dir);
}

TEST(Template, ArbitraryTextParsesOrFailsCleanly) {
  // Pieces of the syntax in random order: every text either parses or is
  // refused, and every parsed one executes to its end or to an error.
  const char* pieces[] = {"{{",    "}}",       "{{-",   "-}}",   " ",    "\n",     ".",        ".A",
                          ".L",    "$",        "$x",    ":=",    "=",    "|",      "(",        ")",
                          ",",     "\"s\"",    "`r`",   "'c'",   "1",    "-2",     "0x1f",     "1.5",
                          "if",    "else",     "end",   "range", "with", "define", "template", "block",
                          "break", "continue", "\"t\"", "nil",   "true", "printf", "index",    "slice",
                          "len",   "eq",       "and",   "/*",    "*/",   "\\",     "%d",       "é"};
  const tt::Value data = json(R"({"A":{"B":1},"L":[1,"x",null,[2]],"M":{"k":"v"}})");
  // The seed is fixed, so every run builds the same texts and a failure can be repeated.
  uint64_t seed = 42;
  // A linear congruential generator. The product is meant to overflow: unsigned arithmetic wraps
  // modulo 2^64.
  auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The top four bits give 0 to 15, so a text has 1 to 16 pieces.
    const int count = static_cast<int>(next() >> 60) + 1;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder picks a piece.
    for (int k = 0; k < count; ++k) text += pieces[(next() >> 33) % std::size(pieces)];
    auto t = tt::Template::parse("fuzz", text);
    if (!t) {
      // rfind with position 0 can match only at the start, so this tests for a prefix. Every
      // refusal has to name the template, whatever the text was.
      EXPECT_EQ(t.error().text.rfind("template: fuzz:", 0), 0u) << text;
      continue;
    }
    ++parsed;
    auto out = t->execute(data);
    if (out.error) {
      EXPECT_EQ(out.error->rfind("template: fuzz:", 0), 0u) << text;
    }
  }
  // Makes sure that the execution half of the test is really exercised. Texts without an opening
  // {{ count here too, since they parse as plain text.
  EXPECT_GT(parsed, 100);
}
