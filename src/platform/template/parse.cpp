// Lexing and parsing of template text into the tree of tree.h.
#include "platform/template/parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/template/format.h"

namespace platform::text_template::detail {

namespace {

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_alnum(char c) {
  // Bytes of multi-byte UTF-8 sequences count as letters, so that names
  // written in other scripts lex as names.
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------- lexer

enum class Tok {
  kText,
  kLeftDelim,
  kRightDelim,
  // Spaces are kept as tokens because they separate operands: `$x.a` is one operand, `$x .a` is
  // two.
  kSpace,
  kIdentifier,
  kKeyword,
  kField,
  kDot,
  kVariable,
  kString,
  kRawString,
  kCharConstant,
  kNumber,
  kBool,
  kNil,
  kPipe,
  kLeftParen,
  kRightParen,
  kDeclare,
  kAssign,
  kComma,
  kChar,  // any other printable character, refused by the parser
  kEof,
};

// text is a view into the source, which must outlive the tokens. It holds the spelling as written,
// with quotes and the leading `.` or `$`.
struct Token {
  Tok type = Tok::kEof;
  uint32_t pos = 0;
  std::string_view text;
  uint32_t end() const { return pos + static_cast<uint32_t>(text.size()); }
};

// Names a token in fault messages. Text is not quoted back, as it may be of any length.
std::string describe(const Token& t) {
  switch (t.type) {
    case Tok::kEof:
      return "EOF";
    case Tok::kRightDelim:
      return "\"}}\"";
    case Tok::kLeftDelim:
      return "\"{{\"";
    case Tok::kSpace:
      return "space";
    case Tok::kKeyword:
      return "{{" + std::string(t.text) + "}}";
    case Tok::kText:
      return "text";
    default:
      return "\"" + std::string(t.text) + "\"";
  }
}

// true, false and nil are absent here, since lex_identifier gives them token types of their own.
bool is_keyword(std::string_view w) {
  static constexpr std::string_view kWords[] = {"block", "break", "continue", "define",   "else",
                                                "end",   "if",    "range",    "template", "with"};
  return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

// Alternates between text and actions: lex_text emits the text up to the next delimiter and then
// runs lex_action or lex_comment from there. pos_ is the one read position. The methods return
// false after storing a fault, which ends run. An object serves a single run, as its tokens are
// moved out.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  // All tokens up to EOF; on a lexical fault, the fault's offset and text.
  std::expected<std::vector<Token>, std::pair<uint32_t, std::string>> run() {
    while (!done_)
      if (!lex_text()) return std::unexpected(std::pair{fault_pos_, fault_});
    // The closing EOF token gives the parser something to peek at after the last real token, even
    // for an empty source.
    emit(Tok::kEof, static_cast<uint32_t>(src_.size()), static_cast<uint32_t>(src_.size()));
    return std::move(tokens_);
  }

 private:
  void emit(Tok type, size_t begin, size_t end) {
    tokens_.push_back({type, static_cast<uint32_t>(begin), src_.substr(begin, end - begin)});
  }
  // Returns false so that a caller can store the fault and give up in one statement.
  bool fail(size_t at, std::string message) {
    fault_pos_ = static_cast<uint32_t>(at);
    fault_ = std::move(message);
    return false;
  }
  // The position is clamped because substr throws when it starts beyond the end.
  bool at(size_t p, std::string_view s) const { return src_.substr(std::min(p, src_.size())).starts_with(s); }
  // The space is required, so {{-3}} holds the number -3 and {{- 3}} trims the text before it.
  bool left_trim_at(size_t p) const { return p + 1 < src_.size() && src_[p] == '-' && is_space(src_[p + 1]); }
  // The mirror image at the end: the space before the minus belongs to the marker, as in {{3 -}}.
  bool right_trim_at(size_t p) const {
    return p + 1 < src_.size() && is_space(src_[p]) && src_[p + 1] == '-' && at(p + 2, kRightDelim);
  }
  void skip_spaces() {
    while (pos_ < src_.size() && is_space(src_[pos_])) ++pos_;
  }

  // Text up to the next action, then the action.
  bool lex_text() {
    const size_t delim = src_.find(kLeftDelim, pos_);
    if (delim == std::string_view::npos) {
      // Empty text makes no token, here or after trimming below.
      if (pos_ < src_.size()) emit(Tok::kText, pos_, src_.size());
      pos_ = src_.size();
      done_ = true;
      return true;
    }
    size_t after = delim + kLeftDelim.size();
    const bool trim = left_trim_at(after);
    size_t text_end = delim;
    // Trimming stops at pos_, so it cannot reach back into the action before this text.
    if (trim)
      while (text_end > pos_ && is_space(src_[text_end - 1])) --text_end;
    if (text_end > pos_) emit(Tok::kText, pos_, text_end);
    if (trim) after += 2;
    if (at(after, kLeftComment)) return lex_comment(delim, after);
    emit(Tok::kLeftDelim, delim, delim + kLeftDelim.size());
    pos_ = after;
    return lex_action();
  }

  bool lex_comment(size_t delim, size_t begin) {
    const size_t close = src_.find(kRightComment, begin + kLeftComment.size());
    if (close == std::string_view::npos) return fail(delim, "unclosed comment");
    size_t p = close + kRightComment.size();
    if (right_trim_at(p)) {
      pos_ = p + 2 + kRightDelim.size();
      skip_spaces();
    } else if (at(p, kRightDelim)) {
      pos_ = p + kRightDelim.size();
    } else {
      return fail(delim, "comment ends before closing delimiter");
    }
    return true;
  }

  bool lex_action() {
    int parens = 0;
    for (;;) {
      // Tested before anything else, so that the space and minus of a closing trim marker are not
      // taken for a space token and a number.
      if (right_trim_at(pos_) || at(pos_, kRightDelim)) {
        if (parens > 0) return fail(pos_, "unclosed left paren");
        const bool trim = !at(pos_, kRightDelim);
        const size_t delim = trim ? pos_ + 2 : pos_;
        emit(Tok::kRightDelim, delim, delim + kRightDelim.size());
        pos_ = delim + kRightDelim.size();
        if (trim) skip_spaces();
        return true;
      }
      if (pos_ >= src_.size()) return fail(pos_, "unclosed action");
      const size_t start = pos_;
      const char c = src_[pos_];
      if (is_space(c)) {
        while (pos_ < src_.size() && is_space(src_[pos_]) && !right_trim_at(pos_)) ++pos_;
        if (pos_ > start) emit(Tok::kSpace, start, pos_);
        continue;
      }
      switch (c) {
        case '=':
          ++pos_, emit(Tok::kAssign, start, pos_);
          continue;
        case '|':
          ++pos_, emit(Tok::kPipe, start, pos_);
          continue;
        case ',':
          ++pos_, emit(Tok::kComma, start, pos_);
          continue;
        case '(':
          ++pos_, ++parens, emit(Tok::kLeftParen, start, pos_);
          continue;
        case ')':
          if (--parens < 0) return fail(start, "unexpected right paren");
          ++pos_, emit(Tok::kRightParen, start, pos_);
          continue;
        case ':':
          if (!at(pos_ + 1, "=")) return fail(start, "expected :=");
          pos_ += 2, emit(Tok::kDeclare, start, pos_);
          continue;
        case '"':
          if (!lex_quoted('"', Tok::kString, "unterminated quoted string")) return false;
          continue;
        case '\'':
          if (!lex_quoted('\'', Tok::kCharConstant, "unterminated character constant")) return false;
          continue;
        // Raw strings may run over several lines and know no escapes, so the next backquote ends
        // them.
        case '`': {
          const size_t close = src_.find('`', pos_ + 1);
          if (close == std::string_view::npos) return fail(start, "unterminated raw quoted string");
          pos_ = close + 1, emit(Tok::kRawString, start, pos_);
          continue;
        }
        case '$':
          if (!lex_name(Tok::kVariable)) return false;
          continue;
        case '.':
          if (pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1])) break;  // a number such as .5
          if (!lex_name(Tok::kField)) return false;
          continue;
        default:
          break;
      }
      // Comes before the name test, because is_alnum accepts digits as well. A plus or minus
      // starts a number wherever it stands.
      if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
        if (!lex_number()) return false;
        continue;
      }
      if (is_alnum(c)) {
        if (!lex_identifier()) return false;
        continue;
      }
      // Bytes from 0x80 up were taken as names above, so ASCII punctuation is what remains.
      // Control characters fall through to the fault.
      if (c > ' ' && c < 0x7f) {
        ++pos_, emit(Tok::kChar, start, pos_);
        continue;
      }
      return fail(start, "unrecognized character in action: " + quote_char(c));
    }
  }

  // The callers pass bytes that is_alnum refused, so they are below 0x80 and one byte is the whole
  // character: 0x01 reads U+0001.
  static std::string quote_char(char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(c);
    return std::string("U+00") + kHex[u >> 4] + kHex[u & 15];
  }

  // What may stand right after a name. `:` is in the set and `=` is not, so `$x:=1` lexes while
  // `$x=1` needs a space before the sign. The end of input counts too, which leaves the fault to
  // lex_action.
  bool at_terminator() const {
    if (pos_ >= src_.size()) return true;
    const char c = src_[pos_];
    return is_space(c) || c == '.' || c == ',' || c == '|' || c == ':' || c == ')' || c == '(' || at(pos_, kRightDelim);
  }

  // Finds only where the literal ends; whether its escapes are valid is for unquote to say. A
  // newline ends it as a fault, even after a backslash, reported at the opening quote.
  bool lex_quoted(char quote, Tok type, const char* unterminated) {
    const size_t start = pos_++;
    for (;;) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') return fail(start, unterminated);
      const char c = src_[pos_++];
      if (c == '\\') {
        if (pos_ >= src_.size() || src_[pos_] == '\n') return fail(start, unterminated);
        // Skips the escaped character, so an escaped quote does not end the literal.
        ++pos_;
      } else if (c == quote) {
        emit(type, start, pos_);
        return true;
      }
    }
  }

  // `$`, `$name`, `.Name`, or a lone `.`.
  bool lex_name(Tok type) {
    const size_t start = pos_++;
    while (pos_ < src_.size() && is_alnum(src_[pos_])) ++pos_;
    if (!at_terminator()) return fail(pos_, "bad character " + quote_char(src_[pos_]));
    // A field stops at the next dot, so `.a.b` becomes two field tokens that operand joins again.
    emit(type == Tok::kField && pos_ == start + 1 ? Tok::kDot : type, start, pos_);
    return true;
  }

  bool lex_identifier() {
    const size_t start = pos_;
    while (pos_ < src_.size() && is_alnum(src_[pos_])) ++pos_;
    if (!at_terminator()) return fail(pos_, "bad character " + quote_char(src_[pos_]));
    const std::string_view word = src_.substr(start, pos_ - start);
    Tok type = Tok::kIdentifier;
    if (is_keyword(word)) type = Tok::kKeyword;
    if (word == "true" || word == "false") type = Tok::kBool;
    if (word == "nil") type = Tok::kNil;
    emit(type, start, pos_);
    return true;
  }

  // Takes the outline of a number and leaves its value and range to number_constant. A leading 0
  // without a letter keeps the decimal set, so 09 passes here and is refused there.
  bool lex_number() {
    const size_t start = pos_;
    auto accept = [&](std::string_view set) {
      if (pos_ < src_.size() && set.find(src_[pos_]) != std::string_view::npos) return ++pos_, true;
      return false;
    };
    auto accept_run = [&](std::string_view set) {
      while (accept(set)) {
      }
    };
    accept("+-");
    std::string_view digits = "0123456789_";
    if (accept("0")) {
      if (accept("xX"))
        digits = "0123456789abcdefABCDEF_";
      else if (accept("oO"))
        digits = "01234567_";
      else if (accept("bB"))
        digits = "01_";
    }
    accept_run(digits);
    if (accept(".")) accept_run(digits);
    // The size of the digit set tells the base: 11 characters are decimal, 23 are hexadecimal. A
    // change to those strings must be matched here. In hexadecimal e is a digit, so the exponent
    // letter is p.
    if (digits.size() == 11 && accept("eE")) accept("+-"), accept_run("0123456789_");
    if (digits.size() == 23 && accept("pP")) accept("+-"), accept_run("0123456789_");
    if (pos_ < src_.size() && is_alnum(src_[pos_]))
      return fail(start, "bad number syntax: \"" + std::string(src_.substr(start, pos_ + 1 - start)) + "\"");
    emit(Tok::kNumber, start, pos_);
    return true;
  }

  std::string_view src_;
  size_t pos_ = 0;
  bool done_ = false;
  std::vector<Token> tokens_;
  uint32_t fault_pos_ = 0;
  std::string fault_;
};

// ---------------------------------------------------------------- literals

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a one-letter escape stands for, or nullptr.
const char* simple_escape(char e) {
  // Pairs of letter and value; the loop steps by two so that a value is not matched as a letter.
  // The quotes are missing because their escapes depend on the literal.
  static constexpr char kEscapes[] = {'a', '\a', 'b', '\b', 'f', '\f', 'n',  '\n',
                                      'r', '\r', 't', '\t', 'v', '\v', '\\', '\\'};
  for (size_t k = 0; k < sizeof kEscapes; k += 2)
    if (kEscapes[k] == e) return &kEscapes[k + 1];
  return nullptr;
}

// The text of a quoted literal ("..." or '...'), escapes resolved.
Result<std::string> unquote(std::string_view quoted) {
  // Relies on both quotes being present, which lex_quoted ensures; the body is cut out by length
  // alone.
  const char quote = quoted.front();
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= body.size()) return std::unexpected("invalid syntax");
    const char e = body[i];
    // i stands on the escape letter and the digits follow it. i moves to the last digit only on
    // success, and the loop's own step then leaves the escape.
    auto take_hex = [&](int count) -> std::optional<uint32_t> {
      uint32_t v = 0;
      for (int k = 1; k <= count; ++k) {
        if (i + k >= body.size()) return std::nullopt;
        const int d = hex_digit(body[i + k]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
      }
      i += count;
      return v;
    };
    if (const char* simple = simple_escape(e)) {
      out += *simple;
      continue;
    }
    switch (e) {
      case '"':
      case '\'':
        // Each kind of literal may escape only its own quote: \' is an error inside "...".
        if (e != quote) return std::unexpected("invalid syntax");
        out += e;
        break;
      case 'x': {
        auto v = take_hex(2);
        if (!v) return std::unexpected("invalid syntax");
        out += static_cast<char>(*v);
        break;
      }
      case 'u':
      case 'U': {
        auto v = take_hex(e == 'u' ? 4 : 8);
        // Checked here because append_utf8 would replace such values with U+FFFD without a fault.
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::unexpected("invalid syntax");
        append_utf8(*v, out);
        break;
      }
      default: {
        // An octal escape has exactly three digits, the first of which is e itself: \101 is 65,
        // the letter A.
        if (e < '0' || e > '7' || i + 2 >= body.size()) return std::unexpected("invalid syntax");
        uint32_t v = 0;
        for (int k = 0; k < 3; ++k) {
          const char d = body[i + k];
          if (d < '0' || d > '7') return std::unexpected("invalid syntax");
          v = v * 8 + static_cast<uint32_t>(d - '0');
        }
        // Three octal digits reach 511, which does not fit the one byte written below.
        if (v > 255) return std::unexpected("invalid syntax");
        i += 2;
        out += static_cast<char>(v);
      }
    }
  }
  return out;
}

// The value is the code point as an integer: 'a' is 97. A literal with two characters fails
// because the first sequence does not use up the text.
Result<Value> char_constant(std::string_view quoted) {
  auto text = unquote(quoted);
  if (!text) return std::unexpected("malformed character constant: " + std::string(quoted));
  size_t used = 0;
  const auto rune = decode_utf8(*text, 0, used);
  // An escape such as '\xff' is one byte, not a UTF-8 sequence.
  const bool one_byte_escape = text->size() == 1;
  if (text->empty() || used != text->size())
    return std::unexpected("malformed character constant: " + std::string(quoted));
  return Value(static_cast<int64_t>(one_byte_escape ? static_cast<unsigned char>((*text)[0]) : rune));
}

// Underscores are dropped first. The sign is then cut off and applied at the end, since the
// unsigned from_chars accepts none. Messages quote the text as it was written.
Result<Value> number_constant(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != '_') digits += c;
  std::string_view body = digits;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) negative = body[0] == '-', body.remove_prefix(1);
  const bool hex = body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  // The test depends on the base, because e is a hexadecimal digit: 1e3 is the float 1000 and
  // 0x1e3 the integer 483.
  const bool floating =
      hex ? body.find_first_of("pP.") != std::string_view::npos : body.find_first_of(".eE") != std::string_view::npos;
  const auto bad = std::unexpected("bad number syntax: \"" + std::string(text) + "\"");
  if (floating) {
    char* end = nullptr;
    const std::string s(body);
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || s.empty()) return bad;
    return Value(negative ? -d : d);
  }
  int base = 10;
  // A leading 0 followed by more means octal, so 010 is 8 and 08 is bad syntax. Prefixes are
  // removed because from_chars does not read them.
  if (body.size() > 1 && body[0] == '0') {
    switch (body[1]) {
      case 'x':
      case 'X':
        base = 16, body.remove_prefix(2);
        break;
      case 'o':
      case 'O':
        base = 8, body.remove_prefix(2);
        break;
      case 'b':
      case 'B':
        base = 2, body.remove_prefix(2);
        break;
      default:
        base = 8, body.remove_prefix(1);
    }
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
  if (ec == std::errc::result_out_of_range) return std::unexpected(std::string(text) + " overflows int");
  if (ec != std::errc() || end != body.data() + body.size() || body.empty()) return bad;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  // The negative side reaches one further: -9223372036854775808 is accepted, the same digits
  // without the sign overflow.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::unexpected(std::string(text) + " overflows int");
  // A magnitude of 2^63 has no positive int64 form to negate, so INT64_MIN is returned directly.
  if (negative) return Value(magnitude == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude));
  return Value(static_cast<int64_t>(magnitude));
}

// ---------------------------------------------------------------- parser

template <class T>
using Parsed = Result<T>;

// What closed an item list.
enum class Closer { kNone, kEnd, kElse };

// When closer is set, node is no part of the tree and only carries the span used in messages.
struct Item {
  Node node;
  Closer closer = Closer::kNone;
};

// Parses by recursive descent over the tokens, with i_ as the single position. Methods share the
// variables in scope and the nesting counters, and finished templates collect in trees_. After a
// fault the counters are not restored, so a Parser is good for one run.
class Parser {
 public:
  Parser(std::string_view name, std::string_view src, std::vector<Token> tokens)
      : name_(name), src_(src), toks_(std::move(tokens)) {}

  Parsed<std::map<std::string, NodeList, std::less<>>> run() {
    vars_ = {"$"};
    NodeList root;
    while (peek().type != Tok::kEof) {
      if (peek().type == Tok::kLeftDelim) {
        // Looks past the delimiter for define, which is allowed only at this level. For anything
        // else the position goes back and text_or_action reads the action from its start.
        const size_t save = i_;
        next();
        const Token t = next_non_space();
        if (t.type == Tok::kKeyword && t.text == "define") {
          if (auto r = definition(); !r) return std::unexpected(r.error());
          continue;
        }
        i_ = save;
      }
      auto item = text_or_action();
      if (!item) return std::unexpected(item.error());
      if (item->closer != Closer::kNone)
        return fail(item->node.span.begin, item->closer == Closer::kEnd ? "unexpected {{end}}" : "unexpected {{else}}");
      root.push_back(std::move(item->node));
    }
    // The text outside definitions is stored last, under the template's own name, and is subject
    // to the same rule on duplicates as a {{define}} of that name.
    if (auto r = add_tree(name_, std::move(root), static_cast<uint32_t>(src_.size())); !r)
      return std::unexpected(r.error());
    return std::move(trees_);
  }

 private:
  std::unexpected<Error> fail(uint32_t pos, std::string_view message) const {
    return Fault("template: " + name_ + ":" + std::to_string(line_of(src_, pos)) + ": " + std::string(message));
  }
  std::unexpected<Error> unexpected(const Token& t, std::string_view context) const {
    return fail(t.pos, "unexpected " + describe(t) + " in " + std::string(context));
  }

  // toks_ does not change after construction, so references returned here and by next stay valid
  // as the position moves.
  const Token& peek() const { return toks_[i_]; }
  // Does not step past the EOF token. Since the position stays put there, a backup after reading
  // EOF would land on the token before it.
  const Token& next() { return toks_[i_ < toks_.size() - 1 ? i_++ : i_]; }
  void backup() { --i_; }
  const Token& next_non_space() {
    while (peek().type == Tok::kSpace) next();
    return next();
  }
  const Token& peek_non_space() {
    while (peek().type == Tok::kSpace) next();
    return peek();
  }
  // End of the token read last; after a pipeline has taken its closing delimiter, a span ending
  // here includes it.
  uint32_t last_end() const { return i_ > 0 ? toks_[i_ - 1].end() : 0; }

  Parsed<Item> text_or_action() {
    const Token& t = next_non_space();
    if (t.type == Tok::kText) {
      Item item;
      item.node.kind = Node::Kind::kText;
      item.node.span = {t.pos, t.end()};
      item.node.text = std::string(t.text);
      return item;
    }
    if (t.type == Tok::kLeftDelim) return action(t.pos);
    return unexpected(t, "input");
  }

  // The opening delimiter has been read and begin is its offset. Keywords are told apart by one
  // token, and anything else is a pipeline standing alone.
  Parsed<Item> action(uint32_t begin) {
    const Token& t = next_non_space();
    if (t.type == Tok::kKeyword) {
      if (t.text == "end" || t.text == "else") return closer(t);
      if (t.text == "break" || t.text == "continue") return loop_jump(t, begin);
      if (t.text == "if") return control(Node::Kind::kIf, "if", begin);
      if (t.text == "with") return control(Node::Kind::kWith, "with", begin);
      if (t.text == "range") return control(Node::Kind::kRange, "range", begin);
      if (t.text == "template") return template_call(begin, false);
      if (t.text == "block") return template_call(begin, true);
      return fail(t.pos, "unexpected {{define}}: a definition cannot stand inside another template");
    }
    // The token read above is the first one of the pipeline, which must see it again.
    backup();
    auto pipe = pipeline("command", Tok::kRightDelim);
    if (!pipe) return std::unexpected(pipe.error());
    Item item;
    item.node.kind = Node::Kind::kAction;
    item.node.span = {begin, last_end()};
    item.node.pipe = std::make_unique<Pipe>(std::move(*pipe));
    return item;
  }

  Parsed<Item> closer(const Token& t) {
    Item item;
    item.node.span = {t.pos, t.end()};
    item.closer = t.text == "end" ? Closer::kEnd : Closer::kElse;
    if (item.closer == Closer::kElse) {
      // "else if" and "else with" are read by the control they continue.
      const Token& n = peek_non_space();
      // Returns with the if or with unread, so the action is still open; control looks for that
      // keyword next.
      if (n.type == Tok::kKeyword && (n.text == "if" || n.text == "with")) return item;
    }
    if (const Token& n = next_non_space(); n.type != Tok::kRightDelim) return unexpected(n, t.text);
    return item;
  }

  Parsed<Item> loop_jump(const Token& t, uint32_t begin) {
    if (const Token& n = next_non_space(); n.type != Tok::kRightDelim)
      return unexpected(n, "{{" + std::string(t.text) + "}}");
    // The count is zero inside a define or block body even when a range surrounds it, so a jump
    // cannot leave the template it is written in.
    if (range_depth_ == 0) return fail(t.pos, "{{" + std::string(t.text) + "}} outside {{range}}");
    Item item;
    item.node.kind = t.text == "break" ? Node::Kind::kBreak : Node::Kind::kContinue;
    item.node.span = {begin, last_end()};
    return item;
  }

  // Nodes up to the {{end}} or {{else}} that closes them.
  Parsed<std::pair<NodeList, Item>> item_list(uint32_t opener, std::string_view context) {
    NodeList list;
    while (peek_non_space().type != Tok::kEof) {
      auto item = text_or_action();
      if (!item) return std::unexpected(item.error());
      // The closer is handed to the caller, who knows whether an {{else}} is allowed at this
      // point.
      if (item->closer != Closer::kNone) return std::pair{std::move(list), std::move(*item)};
      list.push_back(std::move(item->node));
    }
    return fail(peek().pos, "unexpected EOF: the {{" + std::string(context) + "}} of line " +
                                std::to_string(line_of(src_, opener)) + " has no {{end}}");
  }

  Parsed<Item> control(Node::Kind kind, std::string_view context, uint32_t begin) {
    // Bounds the recursion, and with it the stack used by hostile or runaway nesting. Parentheses
    // count toward the same limit, and so does each link of an else-if chain.
    if (++depth_ > kMaxParseDepth)
      return fail(begin, "nesting deeper than " + std::to_string(kMaxParseDepth) + " levels");
    // Variables declared in the pipeline or in a branch are cut off at this mark when the control
    // ends.
    const size_t vars_mark = vars_.size();
    Item item;
    item.node.kind = kind;
    auto pipe = pipeline(context, Tok::kRightDelim);
    if (!pipe) return std::unexpected(pipe.error());
    item.node.pipe = std::make_unique<Pipe>(std::move(*pipe));
    item.node.span = {begin, last_end()};
    if (kind == Node::Kind::kRange) ++range_depth_;
    auto body = item_list(begin, context);
    // Lowered before the else branch is read: {{break}} there belongs to an outer range, or is
    // refused if there is none.
    if (kind == Node::Kind::kRange) --range_depth_;
    if (!body) return std::unexpected(body.error());
    item.node.list = std::move(body->first);
    if (body->second.closer == Closer::kElse) {
      const Token& n = peek();
      // Only the same keyword chains. After an if, {{else with}} goes to item_list, which refuses
      // the unread keyword, and so does either form after a range.
      if (n.type == Tok::kKeyword && n.text == context && kind != Node::Kind::kRange) {
        // {{else if x}}..{{end}} reads as {{else}}{{if x}}..{{end}}{{end}}.
        const uint32_t at = n.pos;
        next();
        // The chained control reads the one {{end}} that serves both, so none is expected here
        // afterwards.
        auto chained = control(kind, context, at);
        if (!chained) return std::unexpected(chained.error());
        item.node.else_list.push_back(std::move(chained->node));
      } else {
        auto rest = item_list(begin, context);
        if (!rest) return std::unexpected(rest.error());
        if (rest->second.closer != Closer::kEnd)
          return fail(rest->second.node.span.begin, "expected end; found {{else}}");
        item.node.else_list = std::move(rest->first);
      }
    }
    vars_.resize(vars_mark);
    --depth_;
    return item;
  }

  Parsed<std::string> template_name(std::string_view context) {
    const Token& t = next_non_space();
    if (t.type == Tok::kRawString) return raw(t.text);
    if (t.type == Tok::kString) {
      auto s = unquote(t.text);
      if (!s) return fail(t.pos, s.error().text);
      return s;
    }
    return unexpected(t, context);
  }

  static std::string raw(std::string_view quoted) {
    std::string out;
    // Carriage returns are dropped, so a raw string has the same value whether the source uses
    // CRLF or LF line ends.
    for (char c : quoted.substr(1, quoted.size() - 2))
      if (c != '\r') out += c;
    return out;
  }

  // {{template "name" pipeline}}, or {{block "name" pipeline}}..{{end}}, which
  // defines the template and calls it in place.
  Parsed<Item> template_call(uint32_t begin, bool block) {
    const std::string_view context = block ? "block clause" : "template clause";
    auto name = template_name(context);
    if (!name) return std::unexpected(name.error());
    Item item;
    item.node.kind = Node::Kind::kTemplate;
    item.node.text = std::move(*name);
    // A block needs a pipeline, while a template call may go without. If a block has none,
    // pipeline reports the missing value.
    if (block || peek_non_space().type != Tok::kRightDelim) {
      auto pipe = pipeline(context, Tok::kRightDelim);
      if (!pipe) return std::unexpected(pipe.error());
      item.node.pipe = std::make_unique<Pipe>(std::move(*pipe));
    } else {
      next();
    }
    item.node.span = {begin, last_end()};
    if (block) {
      // The pipeline above was read in the surrounding scope. The body starts afresh and cannot
      // name variables from around the block.
      auto body = definition_body(begin, "block");
      if (!body) return std::unexpected(body.error());
      if (auto r = add_tree(item.node.text, std::move(*body), begin); !r) return std::unexpected(r.error());
    }
    return item;
  }

  Parsed<void> definition() {
    // run has just read the define keyword, so the token before i_ is that keyword and duplicates
    // are reported at its line.
    const uint32_t begin = toks_[i_ - 1].pos;
    auto name = template_name("define clause");
    if (!name) return std::unexpected(name.error());
    if (const Token& n = next_non_space(); n.type != Tok::kRightDelim) return unexpected(n, "define clause");
    auto body = definition_body(begin, "define");
    if (!body) return std::unexpected(body.error());
    return add_tree(*name, std::move(*body), begin);
  }

  // A defined template sees only its own variables and loops.
  Parsed<NodeList> definition_body(uint32_t begin, std::string_view context) {
    // The saved state is put back before the result is examined, so the text after the definition
    // sees its own variables and loops again.
    auto saved_vars = std::exchange(vars_, {"$"});
    const int saved_range = std::exchange(range_depth_, 0);
    auto body = item_list(begin, context);
    vars_ = std::move(saved_vars);
    range_depth_ = saved_range;
    if (!body) return std::unexpected(body.error());
    if (body->second.closer != Closer::kEnd)
      return fail(body->second.node.span.begin, "unexpected {{else}} in " + std::string(context) + " clause");
    return std::move(body->first);
  }

  // True for a list without nodes as well, which is what a body holding only comments leaves.
  static bool is_empty(const NodeList& list) {
    return std::all_of(list.begin(), list.end(), [](const Node& n) {
      return n.kind == Node::Kind::kText &&
             std::all_of(n.text.begin(), n.text.end(), [](char c) { return is_space(c); });
    });
  }

  // A name defined twice with content is refused; an empty definition never
  // replaces one with content.
  Parsed<void> add_tree(const std::string& name, NodeList list, uint32_t pos) {
    auto it = trees_.find(name);
    if (it == trees_.end()) {
      trees_.emplace(name, std::move(list));
      return {};
    }
    if (is_empty(list)) return {};
    if (!is_empty(it->second)) return fail(pos, "multiple definition of template \"" + name + "\"");
    it->second = std::move(list);
    return {};
  }

  bool defined(std::string_view var) const { return std::find(vars_.begin(), vars_.end(), var) != vars_.end(); }

  // Reads up to and including the end token, which is }} for an action and a right parenthesis for
  // a nested pipeline.
  Parsed<Pipe> pipeline(std::string_view context, Tok end) {
    Pipe pipe;
    pipe.span.begin = peek_non_space().pos;
    if (auto r = declarations(pipe, context); !r) return std::unexpected(r.error());
    // Remembers that the last command ended in a bar, so that `{{f |}}` is refused instead of
    // passing as `{{f}}`.
    bool after_pipe = false;
    for (;;) {
      const Token& t = next_non_space();
      if (t.type == end) {
        if (pipe.commands.empty()) return fail(t.pos, "missing value for " + std::string(context));
        if (after_pipe) return fail(t.pos, "missing command after \"|\" in " + std::string(context));
        break;
      }
      switch (t.type) {
        case Tok::kBool:
        case Tok::kCharConstant:
        case Tok::kDot:
        case Tok::kField:
        case Tok::kIdentifier:
        case Tok::kNumber:
        case Tok::kNil:
        case Tok::kRawString:
        case Tok::kString:
        case Tok::kVariable:
        case Tok::kLeftParen: {
          backup();
          auto cmd = command();
          if (!cmd) return std::unexpected(cmd.error());
          pipe.commands.push_back(std::move(cmd->first));
          after_pipe = cmd->second;
          continue;
        }
        default:
          return unexpected(t, context);
      }
    }
    // Start of the closing token, so the span covers the pipeline without its delimiter.
    pipe.span.end = toks_[i_ - 1].pos;
    // A later stage receives the earlier result as its last argument, which a
    // constant cannot take.
    for (size_t k = 1; k < pipe.commands.size(); ++k) {
      // front() is valid because command refuses to return an empty command.
      const Operand& first = pipe.commands[k].args.front();
      if (first.kind == Operand::Kind::kConstant || first.kind == Operand::Kind::kDot ||
          first.kind == Operand::Kind::kNil)
        return fail(first.span.begin, "non executable command in pipeline stage " + std::to_string(k + 1));
    }
    // New variables enter the scope only after the commands are parsed, so in `$x := $x` the right
    // side means an earlier $x and is a fault if there is none.
    if (pipe.assign) {
      for (const auto& v : pipe.vars)
        if (!defined(v)) return fail(pipe.span.begin, "undefined variable \"" + v + "\"");
    } else {
      vars_.insert(vars_.end(), pipe.vars.begin(), pipe.vars.end());
    }
    return pipe;
  }

  // `$x :=`, `$x =`, and in range `$i, $e :=`.
  Parsed<void> declarations(Pipe& pipe, std::string_view context) {
    for (;;) {
      const size_t save = i_;
      if (peek_non_space().type != Tok::kVariable) return {};
      const Token v = next();
      const Token& n = peek_non_space();
      if (n.type == Tok::kDeclare || n.type == Tok::kAssign) {
        next();
        pipe.assign = n.type == Tok::kAssign;
        pipe.vars.emplace_back(v.text);
        return {};
      }
      if (n.type == Tok::kComma) {
        next();
        pipe.vars.emplace_back(v.text);
        // Two variables are the limit and only range may have them. The first comma leads to
        // another round, a second one ends in the fault below.
        if (context == "range" && pipe.vars.size() < 2) {
          const Tok after = peek_non_space().type;
          if (after == Tok::kVariable) continue;
          return fail(n.pos, "range can only initialize variables");
        }
        return fail(n.pos, "too many declarations in " + std::string(context));
      }
      // The variable was no declaration but the start of a command, as in `$x.Name`, so it is
      // given back for command to read.
      i_ = save;
      if (!pipe.vars.empty()) return fail(v.pos, "missing := after the variables of " + std::string(context));
      return {};
    }
  }

  // One command; the flag tells whether a "|" ended it.
  Parsed<std::pair<Command, bool>> command() {
    Command cmd;
    cmd.span.begin = peek_non_space().pos;
    bool piped = false;
    for (;;) {
      peek_non_space();
      auto op = operand();
      if (!op) return std::unexpected(op.error());
      // Empty when the next token starts no operand, as after a trailing space. That token is then
      // judged below.
      if (*op) cmd.args.push_back(std::move(**op));
      // Reads without skipping spaces, so two operands must have one between them: `"a""b"` is
      // refused.
      const Token& t = next();
      if (t.type == Tok::kSpace) continue;
      if (t.type == Tok::kRightDelim || t.type == Tok::kRightParen) {
        // The closing token is left for pipeline, which checks that it is the right kind. A bar is
        // consumed here and reported through the flag.
        backup();
      } else if (t.type == Tok::kPipe) {
        piped = true;
      } else {
        return unexpected(t, "operand");
      }
      break;
    }
    if (cmd.args.empty()) return fail(cmd.span.begin, "empty command");
    cmd.span.end = cmd.args.back().span.end;
    return std::pair{std::move(cmd), piped};
  }

  Parsed<std::optional<Operand>> operand() {
    auto term_result = term();
    if (!term_result || !*term_result) return term_result;
    Operand& op = **term_result;
    // Spaces are not skipped, so only fields attached directly belong to the operand, as in
    // `$x.a.b` or `(f).a`.
    if (peek().type != Tok::kField) return term_result;
    if (op.kind == Operand::Kind::kConstant || op.kind == Operand::Kind::kNil || op.kind == Operand::Kind::kDot)
      return fail(peek().pos, "unexpected . after term \"" +
                                  std::string(src_.substr(op.span.begin, op.span.end - op.span.begin)) + "\"");
    while (peek().type == Tok::kField) op.fields.emplace_back(next().text.substr(1));
    op.span.end = last_end();
    return term_result;
  }

  Parsed<std::optional<Operand>> term() {
    const Token& t = next_non_space();
    Operand op;
    op.span = {t.pos, t.end()};
    switch (t.type) {
      case Tok::kIdentifier:
        op.kind = Operand::Kind::kFunction, op.name = std::string(t.text);
        break;
      case Tok::kDot:
        op.kind = Operand::Kind::kDot;
        break;
      case Tok::kNil:
        op.kind = Operand::Kind::kNil;
        break;
      case Tok::kVariable:
        // Scope is settled while parsing, so a misspelled variable fails even in a branch that
        // would not run.
        if (!defined(t.text)) return fail(t.pos, "undefined variable \"" + std::string(t.text) + "\"");
        op.kind = Operand::Kind::kVariable, op.name = std::string(t.text);
        break;
      case Tok::kField:
        op.kind = Operand::Kind::kField, op.fields.emplace_back(t.text.substr(1));
        break;
      case Tok::kBool:
        op.kind = Operand::Kind::kConstant, op.constant = t.text == "true";
        break;
      case Tok::kNumber:
      case Tok::kCharConstant: {
        auto v = t.type == Tok::kNumber ? number_constant(t.text) : char_constant(t.text);
        if (!v) return fail(t.pos, v.error().text);
        op.kind = Operand::Kind::kConstant, op.constant = std::move(*v);
        break;
      }
      case Tok::kString: {
        auto s = unquote(t.text);
        if (!s) return fail(t.pos, s.error().text);
        op.kind = Operand::Kind::kConstant, op.constant = std::move(*s);
        break;
      }
      case Tok::kRawString:
        op.kind = Operand::Kind::kConstant, op.constant = raw(t.text);
        break;
      case Tok::kLeftParen: {
        // Lowered again once the parenthesis is closed, so parentheses side by side do not add up.
        if (++depth_ > kMaxParseDepth)
          return fail(t.pos, "nesting deeper than " + std::to_string(kMaxParseDepth) + " levels");
        auto pipe = pipeline("parenthesized pipeline", Tok::kRightParen);
        if (!pipe) return std::unexpected(pipe.error());
        --depth_;
        op.kind = Operand::Kind::kPipe;
        op.pipe = std::make_unique<Pipe>(std::move(*pipe));
        // pipeline has read the right parenthesis, so the span now reaches from one parenthesis to
        // the other.
        op.span.end = last_end();
        break;
      }
      default:
        // The token is given back and the empty result means no operand rather than a fault;
        // command decides what the token means.
        backup();
        return std::optional<Operand>();
    }
    return std::optional<Operand>(std::move(op));
  }

  std::string name_;
  std::string_view src_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  // Names in scope with their `$`, innermost last. A redeclared name is added again, so shortening
  // the list uncovers the outer one.
  std::vector<std::string> vars_;
  int depth_ = 0;
  int range_depth_ = 0;
  std::map<std::string, NodeList, std::less<>> trees_;
};

}  // namespace

// Counts from 1. The newline at the offset itself is not counted, so it belongs to the line it
// ends.
int line_of(std::string_view source, uint32_t offset) {
  offset = std::min<uint32_t>(offset, static_cast<uint32_t>(source.size()));
  return 1 + static_cast<int>(std::count(source.begin(), source.begin() + offset, '\n'));
}

// The column counts bytes from 0: in "ab\ncd", offset 4 gives 2:1. The search starts one before
// the offset, so a newline at the offset is not taken for the start of its line.
std::string line_column(std::string_view source, uint32_t offset) {
  offset = std::min<uint32_t>(offset, static_cast<uint32_t>(source.size()));
  const size_t line_start = source.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t column = (line_start == std::string_view::npos || offset == 0) ? offset : offset - line_start - 1;
  return std::to_string(line_of(source, offset)) + ":" + std::to_string(column);
}

Result<std::shared_ptr<Set>> parse_set(std::string_view name, std::string_view text) {
  // Offsets are kept in 32 bits throughout, so longer text is refused before anything is narrowed.
  if (text.size() > UINT32_MAX) return std::unexpected("template: " + std::string(name) + ": text too large");
  auto set = std::make_shared<Set>();
  set->name = std::string(name);
  set->source = std::string(text);
  // Lexer and parser get set->source rather than text, because tokens are views and must refer to
  // a copy that stays in place during the parse.
  auto tokens = Lexer(set->source).run();
  // The lexer knows offsets but no template name, so its faults get their name and line here, in
  // the form Parser::fail uses.
  if (!tokens)
    return std::unexpected("template: " + set->name + ":" + std::to_string(line_of(set->source, tokens.error().first)) +
                           ": " + tokens.error().second);
  auto trees = Parser(set->name, set->source, std::move(*tokens)).run();
  if (!trees) return std::unexpected(trees.error());
  set->trees = std::move(*trees);
  return set;
}

}  // namespace platform::text_template::detail
