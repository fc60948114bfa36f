// The parsed form of a template set (internal to this folder).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/template/value.h"

namespace platform::text_template::detail {

// A byte range of the source, for error messages.
struct Span {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct Pipe;

struct Operand {
  enum class Kind { kDot, kNil, kConstant, kField, kVariable, kFunction, kPipe };
  Kind kind = Kind::kDot;
  Span span;
  std::string name;                 // variable ("$x") or function name
  Value constant;                   // switch, number or text literal
  std::vector<std::string> fields;  // field chain after the term (all of `.A.B` for a field)
  std::unique_ptr<Pipe> pipe;       // parenthesized pipeline
};

struct Command {
  Span span;
  std::vector<Operand> args;
};

struct Pipe {
  Span span;
  bool assign = false;            // `$x = ...` rather than `$x := ...`
  std::vector<std::string> vars;  // declared or assigned variables
  std::vector<Command> commands;
};

struct Node;
using NodeList = std::vector<Node>;

struct Node {
  enum class Kind { kText, kAction, kIf, kRange, kWith, kTemplate, kBreak, kContinue };
  Kind kind = Kind::kText;
  Span span;
  std::string text;            // text, or the called template's name
  std::unique_ptr<Pipe> pipe;  // absent for text, break, continue and `{{template "x"}}`
  NodeList list;
  NodeList else_list;
};

// All templates of one parse: the main one and those it defines.
struct Set {
  std::string name;    // the main template's name, also used in messages
  std::string source;  // for line and column of execution errors
  std::map<std::string, NodeList, std::less<>> trees;
};

// "line:column" (column counted in bytes from 0) of an offset into source.
std::string line_column(std::string_view source, uint32_t offset);
int line_of(std::string_view source, uint32_t offset);

}  // namespace platform::text_template::detail
