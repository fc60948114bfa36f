/*
 * Supplies the functions a template can call by name, and the truth test behind conditions. The
 * executor finds a function through find_builtin, passes its arguments as handles and gets back a
 * handle or an error text, to which it adds the place. Comparisons first sort values into a few
 * basic kinds, so that signed and unsigned integers compare with each other but an integer and a
 * float do not. Indexing a list or map hands out a part of it without copying; the other functions
 * return values they build themselves.
 */
#include "platform/template/builtins.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/html/escape.h"
#include "platform/template/format.h"

namespace platform::text_template::detail {

// One object lives until the program ends, so a borrowed handle, which keeps nothing alive, can
// point at it without dangling.
const Value& null_value() {
  static const Value kNull;
  return kNull;
}

bool truth(const Value& v) {
  switch (v.type()) {
    case Value::Type::kNull:
      return false;
    case Value::Type::kBool:
      return *v.get_if<bool>();
    case Value::Type::kInt:
      return *v.get_if<int64_t>() != 0;
    case Value::Type::kUint:
      return *v.get_if<uint64_t>() != 0;
    case Value::Type::kDouble:
      return *v.get_if<double>() != 0;
    case Value::Type::kString:
      return !v.get_if<std::string>()->empty();
    case Value::Type::kList:
      return !v.get_if<List>()->empty();
    case Value::Type::kObject: {
      const Object& o = *v.get_if<Object>();
      return o.is_record() || !o.empty();
    }
  }
  return false;
}

namespace {

std::unexpected<Error> arity(std::string_view name, size_t want, size_t got, bool at_least) {
  return Fault("wrong number of args for " + std::string(name) + ": want " + (at_least ? "at least " : "") +
               std::to_string(want) + " got " + std::to_string(got));
}

// The pointers own nothing, so the result must not outlive the handles in args.
std::vector<const Value*> values(std::span<const Ref> args) {
  std::vector<const Value*> out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back(a.get());
  return out;
}

// ---------------------------------------------------------------- comparison

enum class Basic { kBool, kInt, kUint, kFloat, kString, kNull, kOther };

Basic basic(const Value& v) {
  switch (v.type()) {
    case Value::Type::kBool:
      return Basic::kBool;
    case Value::Type::kInt:
      return Basic::kInt;
    case Value::Type::kUint:
      return Basic::kUint;
    case Value::Type::kDouble:
      return Basic::kFloat;
    case Value::Type::kString:
      return Basic::kString;
    case Value::Type::kNull:
      return Basic::kNull;
    default:
      return Basic::kOther;
  }
}

constexpr const char* kBadType = "invalid type for comparison";
constexpr const char* kIncompatible = "incompatible types for comparison";

// a < b (negative), a == b (0), a > b (positive) for a signed and an unsigned number.
int compare_mixed(int64_t a, uint64_t b) {
  // Settled before the cast, because -1 as uint64_t would become 18446744073709551615 and sort as
  // the largest number.
  if (a < 0) return -1;
  const auto ua = static_cast<uint64_t>(a);
  return ua < b ? -1 : ua > b ? 1 : 0;
}

// Uses only the less-than operator, so values without an order, such as NaN and 1.0, come out as
// 0. Callers that compare doubles must test for NaN themselves.
template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Order of two numbers or two texts; nullopt when they do not compare.
Result<int> order(const Value& a, const Value& b) {
  const Basic ka = basic(a), kb = basic(b);
  if (ka == Basic::kOther || kb == Basic::kOther || ka == Basic::kNull || kb == Basic::kNull || ka == Basic::kBool ||
      kb == Basic::kBool)
    return std::unexpected(kBadType);
  if (ka == Basic::kInt && kb == Basic::kUint) return compare_mixed(*a.get_if<int64_t>(), *b.get_if<uint64_t>());
  // The helper wants the signed number first, so the operands are swapped and the sign turned
  // back: for unsigned 3 against signed 5 it compares 5 with 3, gets 1, and the result is -1.
  if (ka == Basic::kUint && kb == Basic::kInt) return -compare_mixed(*b.get_if<int64_t>(), *a.get_if<uint64_t>());
  // Past this point both kinds are the same, which lets the switch read b with the type of a. Even
  // 1 against 1.0 ends here.
  if (ka != kb) return std::unexpected(kIncompatible);
  switch (ka) {
    case Basic::kInt:
      return three_way(*a.get_if<int64_t>(), *b.get_if<int64_t>());
    case Basic::kUint:
      return three_way(*a.get_if<uint64_t>(), *b.get_if<uint64_t>());
    case Basic::kFloat:
      return three_way(*a.get_if<double>(), *b.get_if<double>());
    default:
      return three_way(*a.get_if<std::string>(), *b.get_if<std::string>());
  }
}

Result<bool> equal(const Value& a, const Value& b) {
  const Basic ka = basic(a), kb = basic(b);
  if (ka == Basic::kOther || kb == Basic::kOther) return std::unexpected(kBadType);
  // Null equals only null; against a number, text or boolean the answer is false, not an error.
  // Lists, maps and records were refused above.
  if (ka == Basic::kNull || kb == Basic::kNull) return ka == kb;
  if (ka == Basic::kBool || kb == Basic::kBool) {
    if (ka != kb) return std::unexpected(kIncompatible);
    return *a.get_if<bool>() == *b.get_if<bool>();
  }
  return order(a, b).transform([&](int o) {
    // NaN equals nothing, not even itself.
    if (ka == Basic::kFloat) return *a.get_if<double>() == *b.get_if<double>();
    return o == 0;
  });
}

// Compares the first argument with each later one and stops at the first match, so eq 3 1 3 is
// true. An argument that does not compare causes an error only if it is reached before a match.
Result<Ref> eq(std::span<const Ref> args) {
  if (args.size() < 2) {
    if (args.size() == 1) return std::unexpected("missing argument for comparison");
    return arity("eq", 1, 0, true);
  }
  for (size_t i = 1; i < args.size(); ++i) {
    auto r = equal(*args[0], *args[i]);
    if (!r) return std::unexpected(r.error());
    if (*r) return own(true);
  }
  return own(false);
}

Result<Ref> ne(std::span<const Ref> args) {
  if (args.size() != 2) return arity("ne", 2, args.size(), false);
  return equal(*args[0], *args[1]).transform([](bool same) { return own(!same); });
}

// Shared body of lt, le, gt and ge: order reduces the pair to a sign, and accept decides which
// signs count as true.
Result<Ref> ordered(std::string_view name, std::span<const Ref> args, bool (*accept)(int)) {
  if (args.size() != 2) return arity(name, 2, args.size(), false);
  const Value& a = *args[0];
  const Value& b = *args[1];
  // Once order has succeeded, a float on the left means a float on the right, so b can be read as
  // a double. Without the NaN test, le and ge would see 0 and answer true.
  return order(a, b).transform([&](int o) {
    // Any comparison with NaN is false.
    if (basic(a) == Basic::kFloat &&
        (*a.get_if<double>() != *a.get_if<double>() || *b.get_if<double>() != *b.get_if<double>()))
      return own(false);
    return own(accept(o));
  });
}

Result<Ref> lt(std::span<const Ref> a) {
  return ordered("lt", a, [](int c) { return c < 0; });
}
Result<Ref> le(std::span<const Ref> a) {
  return ordered("le", a, [](int c) { return c <= 0; });
}
Result<Ref> gt(std::span<const Ref> a) {
  return ordered("gt", a, [](int c) { return c > 0; });
}
Result<Ref> ge(std::span<const Ref> a) {
  return ordered("ge", a, [](int c) { return c >= 0; });
}

Result<Ref> not_(std::span<const Ref> args) {
  if (args.size() != 1) return arity("not", 1, args.size(), false);
  return own(!truth(*args[0]));
}

// ---------------------------------------------------------------- containers

Result<size_t> position(const Value& index, size_t limit) {
  // Accepts 0 up to and including limit, because a slice may end right at the size. A caller that
  // reads an element must rule out limit itself, as index does.
  int64_t x = 0;
  if (const auto* i = index.get_if<int64_t>()) {
    x = *i;
  } else if (const auto* u = index.get_if<uint64_t>()) {
    if (*u > static_cast<uint64_t>(INT64_MAX)) return std::unexpected("index out of range: " + std::to_string(*u));
    x = static_cast<int64_t>(*u);
  } else if (index.is_null()) {
    return std::unexpected("cannot index slice/array with nil");
  } else {
    return std::unexpected("cannot index slice/array with type " + type_name(index));
  }
  if (x < 0 || static_cast<uint64_t>(x) > limit) return std::unexpected("index out of range: " + std::to_string(x));
  return static_cast<size_t>(x);
}

// A text is measured in bytes, so a two-byte UTF-8 character counts as 2. Records have no length
// and end in the type error.
Result<Ref> len(std::span<const Ref> args) {
  if (args.size() != 1) return arity("len", 1, args.size(), false);
  const Value& v = *args[0];
  if (const auto* s = v.get_if<std::string>()) return own(static_cast<int64_t>(s->size()));
  if (const auto* l = v.get_if<List>()) return own(static_cast<int64_t>(l->size()));
  if (const auto* o = v.get_if<Object>(); o && !o->is_record()) return own(static_cast<int64_t>(o->size()));
  if (v.is_null()) return std::unexpected("len of nil pointer");
  return std::unexpected("len of type " + type_name(v));
}

// Applies the keys from left to right, each to the result of the one before. Without keys the
// value itself comes back.
Result<Ref> index(std::span<const Ref> args) {
  if (args.empty()) return arity("index", 1, 0, true);
  Ref item = args[0];
  if (item->is_null()) return std::unexpected("index of untyped nil");
  for (const auto& key : args.subspan(1)) {
    const Value& v = *item;
    if (v.is_null()) return std::unexpected("index of nil pointer");
    if (const auto* l = v.get_if<List>()) {
      auto at = position(*key, l->size());
      if (!at) return std::unexpected(at.error());
      if (*at >= l->size()) return std::unexpected("index out of range: " + std::to_string(*at));
      // The new handle shares ownership with the old one, so an element of a computed list stays
      // valid after item is replaced.
      item = part(item, (*l)[*at]);
    } else if (const auto* s = v.get_if<std::string>()) {
      auto at = position(*key, s->size());
      if (!at) return std::unexpected(at.error());
      if (*at >= s->size()) return std::unexpected("index out of range: " + std::to_string(*at));
      // Yields the byte as a number, 65 for "A"; going through unsigned char keeps bytes from 0x80
      // up positive.
      item = own(static_cast<int64_t>(static_cast<unsigned char>((*s)[*at])));
    } else if (const auto* o = v.get_if<Object>(); o && !o->is_record()) {
      const auto* name = key->get_if<std::string>();
      if (!name) return std::unexpected("value has type " + type_name(*key) + "; should be string");
      const Value* found = o->find(*name);
      // A missing key reads as null, and one more key after it fails at the top of the loop.
      item = found ? part(item, *found) : borrow(null_value());
    } else {
      return std::unexpected("can't index item of type " + type_name(v));
    }
  }
  return item;
}

Result<Ref> slice(std::span<const Ref> args) {
  if (args.empty()) return arity("slice", 1, 0, true);
  const Value& v = *args[0];
  const auto indexes = args.subspan(1);
  if (v.is_null()) return std::unexpected("slice of untyped nil");
  if (indexes.size() > 3) return std::unexpected("too many slice indexes: " + std::to_string(indexes.size()));
  const auto* s = v.get_if<std::string>();
  const auto* l = v.get_if<List>();
  if (!s && !l) return std::unexpected("can't slice item of type " + type_name(v));
  if (s && indexes.size() == 3) return std::unexpected("cannot 3-index slice a string");
  const size_t size = s ? s->size() : l->size();
  // Omitted indexes keep these defaults. For the text "hello", indexes 1 and 3 give {1, 3, 5} and
  // the result "el"; 2 alone gives {2, 5, 5} and "llo".
  std::array<size_t, 3> at{0, size, size};
  for (size_t i = 0; i < indexes.size(); ++i) {
    auto x = position(*indexes[i], size);
    if (!x) return std::unexpected(x.error());
    at[i] = *x;
  }
  // Without this test the length at[1] - at[0] would wrap around, and the list iterators would run
  // backwards.
  if (at[0] > at[1])
    return std::unexpected("invalid slice index: " + std::to_string(at[0]) + " > " + std::to_string(at[1]));
  // The third index is only checked against the second; it does not change the list returned.
  if (indexes.size() == 3 && at[1] > at[2])
    return std::unexpected("invalid slice index: " + std::to_string(at[1]) + " > " + std::to_string(at[2]));
  if (s) return own(s->substr(at[0], at[1] - at[0]));
  return own(List(l->begin() + static_cast<std::ptrdiff_t>(at[0]), l->begin() + static_cast<std::ptrdiff_t>(at[1])));
}

// ---------------------------------------------------------------- printing

Result<Ref> print(std::span<const Ref> args) { return own(sprint(values(args))); }
Result<Ref> println(std::span<const Ref> args) { return own(sprintln(values(args))); }

Result<Ref> printf(std::span<const Ref> args) {
  if (args.empty()) return arity("printf", 1, 0, true);
  const auto* format = args[0]->get_if<std::string>();
  if (!format) return std::unexpected("wrong type for value; expected string; got " + type_name(*args[0]));
  const auto rest = values(args.subspan(1));
  return own(sprintf(*format, rest));
}

// The text the escapers work on: a single text as it is, else the printed arguments.
std::string escaper_input(std::span<const Ref> args) {
  if (args.size() == 1)
    if (const auto* s = args[0]->get_if<std::string>()) return *s;
  return sprint(values(args));
}

Result<Ref> html(std::span<const Ref> args) {
  return own(platform::html::Escape(escaper_input(args), {.nul_as_replacement = true}));
}

// Escapes text for a JavaScript string literal. The switch covers characters that could end the
// literal, start an escape or mean something to the HTML around a script; its continue goes on to
// the next byte, past the tests below.
Result<Ref> js(std::span<const Ref> args) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string in = escaper_input(args);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    // clang-format off
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '"': out += "\\\""; continue;
      case '<': out += "\\u003C"; continue;
      case '>': out += "\\u003E"; continue;
      case '&': out += "\\u0026"; continue;
      case '=': out += "\\u003D"; continue;
      default: break;
    }
    // clang-format on
    if (c < ' ') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      size_t length = 0;
      const uint32_t r = decode_utf8(in, i, length);
      // Invisible characters, the line and paragraph separators among them,
      // are written as escapes.
      if (!is_print(r)) {
        out += "\\u";
        for (int k = 3; k >= 0; --k) out += kHex[(r >> (4 * k)) & 15];
      } else {
        out.append(in, i, length);
      }
      // The loop's own step adds the last byte: a three-byte character moves i by 2 here and by 1
      // there.
      i += length - 1;
    }
  }
  return own(std::move(out));
}

// Works byte by byte, so a character outside ASCII becomes several escapes: "é" in UTF-8 turns
// into %C3%A9, and "a b&c" into a+b%26c.
Result<Ref> urlquery(std::span<const Ref> args) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string in = escaper_input(args);
  std::string out;
  for (const char ch : in) {
    // Taken as unsigned, since a negative char shifted right would index kHex out of bounds.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return own(std::move(out));
}

}  // namespace

Builtin find_builtin(std::string_view name) {
  // A function defined above can be called from a template only once it is listed here. For an
  // unlisted name the executor turns the nullptr into a "not defined" error.
  static constexpr std::pair<std::string_view, Builtin> kTable[] = {
      {"eq", eq},           {"ne", ne},       {"lt", lt},       {"le", le},
      {"gt", gt},           {"ge", ge},       {"not", not_},    {"len", len},
      {"index", index},     {"slice", slice}, {"print", print}, {"printf", printf},
      {"println", println}, {"html", html},   {"js", js},       {"urlquery", urlquery},
  };
  for (const auto& [n, f] : kTable)
    if (n == name) return f;
  return nullptr;
}

}  // namespace platform::text_template::detail
