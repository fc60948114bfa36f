// Text templates in the widely used `{{ }}` action syntax, so that template
// files operators already keep for other servers read unchanged:
//
//   {{.Field.Sub}} {{.mapKey}} {{$}} {{$x := .A}} {{$x = 2}} {{.A | printf "%05d"}}
//   {{if .A}}..{{else if .B}}..{{else}}..{{end}}  {{with .A}}..{{end}}
//   {{range $i, $e := .List}}..{{break}}..{{continue}}..{{else}}..{{end}}
//   {{define "name"}}..{{end}} {{template "name" .}} {{block "name" .}}..{{end}}
//   {{- trims the text before; -}} trims the text after; {{/* comment */}}
//
// Built-in functions: and, or, not, eq, ne, lt, le, gt, ge, len, index,
// slice, print, printf, println, html, js, urlquery. The caller's function
// table comes first, so a caller may add functions or replace built-ins.
//
// Output is written as the values print, never HTML-escaped. Parsing and
// executing are separate steps: a parsed template is immutable and may be
// executed from several threads at once.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.h"
#include "platform/template/value.h"

namespace platform::text_template {

// A function a template calls by name: `{{cppString .Name}}`, `{{.Name | cppString}}`.
// An error stops the execution ("error calling cppString: <error>").
using Function = std::function<Result<Value>(std::span<const Value> args)>;
using Functions = std::map<std::string, Function, std::less<>>;

// Limits that keep an operator's template from exhausting the process: how
// deeply control structures, parentheses and template calls may nest (the
// deepest execution fits well inside a 2 MiB thread stack), and how much
// text one execution may write, or one built-in function may return.
inline constexpr int kMaxParseDepth = 200;
inline constexpr int kMaxExecDepth = 500;
inline constexpr size_t kMaxOutput = size_t{64} << 20;

struct Output {
  // Everything written, up to the end or up to the failure.
  std::string text;
  // Why execution stopped early, e.g. `template: t:1:9: executing "t" at
  // <.No.Such>: can't evaluate field No in type record`.
  std::optional<std::string> error;
};

namespace detail {
struct Set;
}

class Template {
 public:
  // Parses `text` as the template `name`, with the templates it defines.
  // A failure names the template, the line and the problem:
  // "template: t:1: unexpected EOF".
  static Result<Template> parse(std::string_view name, std::string_view text);

  const std::string& name() const;

  // Runs the template with `data` as dot and as `$`. Functions the template
  // calls are looked up in `functions` first, then among the built-ins, when
  // the call is reached.
  Output execute(const Value& data, const Functions& functions = {}) const;

 private:
  explicit Template(std::shared_ptr<const detail::Set> set) : set_(std::move(set)) {}
  std::shared_ptr<const detail::Set> set_;
};

// Reads and parses a template file, named by the file's base name. A read
// failure reads "open <path>: <reason>".
Result<Template> parse_file(const std::string& path);

}  // namespace platform::text_template
