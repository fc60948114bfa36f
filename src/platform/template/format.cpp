/*
 * Turns values into text by appending to one buffer in a Printer, whose flags f steer how the
 * current value is written. sprintf walks the format, fills f for a verb and hands the argument to
 * print_arg, which settles null and %T and passes the rest to print_value. That recurses through
 * lists and objects under the same flags and ends in the fmt_ methods, which pad to the width or
 * mark a misfit through bad_verb. The free print_value, sprint and sprintln take the same path
 * with verb v and default flags. Character counts rest on decode_utf8, where a malformed byte is
 * one character.
 */
#include "platform/template/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform::text_template::detail {

// Surrogates and values above 0x10FFFF become U+FFFD first, so the appended bytes are well-formed
// UTF-8 for any r. The lead byte carries the length and the top bits, later bytes six bits each:
// 0x20AC becomes E2 82 AC.
void append_utf8(uint32_t r, std::string& out) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// The caller must keep i below s.size(), since s[i] is read at once. length is 1 before any check,
// so an early return still moves a loop forward by one byte.
uint32_t decode_utf8(std::string_view s, size_t i, size_t& length) {
  length = 1;
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  uint32_t r = 0;
  // The smallest code point that needs this many bytes. It catches overlong forms: C0 80 yields r
  // = 0, which is below 0x80 and is refused.
  uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0)
    extra = 1, r = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    extra = 2, r = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    extra = 3, r = b0 & 0x07, min = 0x10000;
  else
    return 0xFFFD;
  if (i + static_cast<size_t>(extra) >= s.size()) return 0xFFFD;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    r = (r << 6) | (b & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0xFFFD;
  // Set only on success: a real U+FFFD in the text comes back with length 3 and a broken byte with
  // length 1, which is how quote and can_backquote tell them apart.
  length = static_cast<size_t>(extra) + 1;
  return r;
}

bool is_print(uint32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  // Controls, spaces other than the ASCII one, and invisible format characters.
  if ((r >= 0x80 && r <= 0xA0) || r == 0xAD || r == 0x1680 || r == 0x3000 || r == 0xFEFF) return false;
  if ((r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x2064)) return false;
  return !(r >= 0xFFF9 && r <= 0xFFFB);
}

namespace {

size_t rune_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < s.size(); i += len, ++n) decode_utf8(s, i, len);
  return n;
}

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The quote and the backslash come before the printable test, because they are printable and would
// otherwise go out bare. Only the quote passed in is escaped, so a double quote inside '...' stays
// as it is.
void append_escaped_rune(uint32_t r, char quote, bool ascii_only, std::string& out) {
  if (r == static_cast<uint32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (ascii_only ? (r < 0x80 && is_print(r)) : is_print(r)) return append_utf8(r, out);
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  // Writes the low bits of r from the highest nibble down and keeps leading zeros: 0xA0 with 4
  // digits gives 00a0.
  auto hex = [&](int digits) {
    for (int k = digits - 1; k >= 0; --k) out += kLowerHex[(r >> (4 * k)) & 15];
  };
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    hex(2);
  } else if (r < 0x10000) {
    out += "\\u";
    hex(4);
  } else {
    out += "\\U";
    hex(8);
  }
}

std::string quote(std::string_view s, bool ascii_only) {
  std::string out = "\"";
  for (size_t i = 0, len = 0; i < s.size(); i += len) {
    const uint32_t r = decode_utf8(s, i, len);
    // A broken byte is written as \xNN so that its value survives; as a rune it would come out as
    // U+FFFD.
    if (r == 0xFFFD && len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      const auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kLowerHex[b >> 4];
      out += kLowerHex[b & 15];
      continue;
    }
    append_escaped_rune(r, '"', ascii_only, out);
  }
  out += '"';
  return out;
}

// A raw literal has no escapes, so a backquote, a broken byte or a control other than tab rules it
// out. That includes the newline.
bool can_backquote(std::string_view s) {
  for (size_t i = 0, len = 0; i < s.size(); i += len) {
    const uint32_t r = decode_utf8(s, i, len);
    if (r == 0xFFFD && len == 1) return false;
    if (r == '`' || r == 0xFEFF || (r < ' ' && r != '\t') || r == 0x7F) return false;
  }
  return true;
}

// wid and prec stay 0 while their present flag is false. plus_v and sharp_v are set for %v only,
// in place of plus and sharp.
struct Flags {
  bool plus = false, minus = false, sharp = false, space = false, zero = false;
  bool plus_v = false, sharp_v = false;
  bool wid_present = false, prec_present = false;
  int wid = 0, prec = 0;
};

// One printf-style printer: flags apply to the verb being printed.
class Printer {
 public:
  std::string buf;
  // Shared by all elements of a list or object, so a method that clears a flag for its own padding
  // must put it back.
  Flags f;

  // Null is settled here for every verb, so the typed code below works on real values. %T is
  // answered before the type matters.
  void print_arg(const Value& v, uint32_t verb) {
    if (v.is_null()) {
      if (verb == 'T' || verb == 'v') return pad("<nil>");
      return bad_verb(verb, v);
    }
    if (verb == 'T') return fmt_s(type_name(v));
    print_value(v, verb, 0);
  }

  // depth is 0 for the argument itself and grows inside lists and objects. A nested null prints as
  // <nil> without padding or a misfit mark, whatever the verb. Width applies to the elements, not
  // to the brackets.
  void print_value(const Value& v, uint32_t verb, int depth) {
    switch (v.type()) {
      case Value::Type::kNull:
        if (depth > 0) return buf.append("<nil>"), void();
        return print_arg(v, verb);
      case Value::Type::kBool:
        return fmt_bool(*v.get_if<bool>(), verb, v);
      case Value::Type::kInt: {
        const int64_t i = *v.get_if<int64_t>();
        // The magnitude is taken in unsigned arithmetic, so INT64_MIN gives 2^63 where negating it
        // as a signed value would overflow.
        return fmt_integer(i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i), i < 0, verb, v);
      }
      case Value::Type::kUint:
        return fmt_integer(*v.get_if<uint64_t>(), false, verb, v);
      case Value::Type::kDouble:
        return fmt_float(*v.get_if<double>(), verb, v);
      case Value::Type::kString:
        return fmt_string(*v.get_if<std::string>(), verb, v);
      case Value::Type::kList: {
        buf += '[';
        bool first = true;
        for (const auto& e : *v.get_if<List>()) {
          if (!first) buf += ' ';
          first = false;
          print_value(e, verb, depth + 1);
        }
        buf += ']';
        return;
      }
      case Value::Type::kObject: {
        const Object& o = *v.get_if<Object>();
        if (o.is_record()) {
          buf += '{';
          bool first = true;
          for (const auto& [k, e] : o.entries()) {
            if (!first) buf += ' ';
            first = false;
            if (f.plus_v) buf += k, buf += ':';
            print_value(e, verb, depth + 1);
          }
          buf += '}';
          return;
        }
        // Pointers are sorted, so the object keeps its own order and no entry is copied.
        std::vector<const Object::Entry*> sorted;
        for (const auto& e : o.entries()) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        buf += "map[";
        bool first = true;
        for (const auto* e : sorted) {
          if (!first) buf += ' ';
          first = false;
          // Keys take the verb as well: {a: 1} under %d prints map[%!d(string=a):1].
          fmt_string(e->first, verb, Value(e->first));
          buf += ':';
          print_value(e->second, verb, depth + 1);
        }
        buf += ']';
        return;
      }
    }
  }

  void write_padding(int n) {
    if (n > 0) buf.append(static_cast<size_t>(n), f.zero ? '0' : ' ');
  }

  // Pads to the width, counted in characters.
  void pad(std::string_view s) {
    if (!f.wid_present || f.wid == 0) return buf.append(s), void();
    // Negative when s is wider than the width; write_padding then adds nothing and s is not cut.
    const int width = f.wid - static_cast<int>(rune_count(s));
    if (f.minus) {
      buf.append(s);
      write_padding(width);
    } else {
      write_padding(width);
      buf.append(s);
    }
  }

  // The value is printed again with v, which each scalar printer accepts, so this cannot call
  // itself without end. Null is written directly. A bool under %d gives %!d(bool=true).
  void bad_verb(uint32_t verb, const Value& v) {
    buf += "%!";
    append_utf8(verb, buf);
    buf += '(';
    if (v.is_null()) {
      buf += "<nil>";
    } else {
      buf += type_name(v);
      buf += '=';
      print_arg(v, 'v');
    }
    buf += ')';
  }

  void fmt_bool(bool b, uint32_t verb, const Value& v) {
    if (verb == 't' || verb == 'v') return pad(b ? "true" : "false");
    bad_verb(verb, v);
  }

  // Takes magnitude and sign apart, so signed and unsigned values share one path over the full 64
  // bits.
  void fmt_integer(uint64_t u, bool negative, uint32_t verb, const Value& v) {
    switch (verb) {
      case 'v':
      case 'd':
        return integer(u, negative, 10, verb, kLowerHex);
      case 'b':
        return integer(u, negative, 2, verb, kLowerHex);
      case 'o':
      case 'O':
        return integer(u, negative, 8, verb, kLowerHex);
      case 'x':
        return integer(u, negative, 16, verb, kLowerHex);
      case 'X':
        return integer(u, negative, 16, verb, kUpperHex);
      case 'c': {
        std::string s;
        append_utf8(negative || u > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(u), s);
        return pad(s);
      }
      case 'q': {
        // Surrogates are replaced here, since with the plus flag they would be escaped as they are
        // and never reach append_utf8.
        const uint32_t r = negative || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : static_cast<uint32_t>(u);
        std::string s = "'";
        append_escaped_rune(r, '\'', f.plus, s);
        s += '\'';
        return pad(s);
      }
      case 'U': {
        std::string s = "U+";
        std::string digits;
        // Digits are gathered lowest first and reversed below: 0x41 gives "14", is filled to
        // "1400" and reads U+0041. Zero yields no digit here and gets its zeros from the minimum.
        for (uint64_t x = u; x > 0; x >>= 4) digits += kUpperHex[x & 15];
        const size_t min = f.prec_present ? static_cast<size_t>(f.prec) : 4;
        while (digits.size() < min) digits += '0';
        s.append(digits.rbegin(), digits.rend());
        if (f.sharp && u <= 0x10FFFF && is_print(static_cast<uint32_t>(u))) {
          s += " '";
          append_utf8(static_cast<uint32_t>(u), s);
          s += '\'';
        }
        const bool zero = std::exchange(f.zero, false);
        pad(s);
        f.zero = zero;
        return;
      }
      default:
        return bad_verb(verb, v);
    }
  }

  void integer(uint64_t u, bool negative, int base, uint32_t verb, const char* digits) {
    int prec = 0;
    if (f.prec_present) {
      prec = f.prec;
      // An explicit precision of 0 prints the value 0 as no digits at all, only blanks up to the
      // width.
      if (prec == 0 && u == 0) {
        const bool zero = std::exchange(f.zero, false);
        write_padding(f.wid);
        f.zero = zero;
        return;
      }
    } else if (f.zero && !f.minus && f.wid_present) {
      // Zero padding to the width is written as a precision, after the sign.
      prec = f.wid;
      // The sign takes one place of the width: %06d of -42 asks for 5 digits and gives -00042. A
      // 0x prefix is not deducted.
      if (negative || f.plus || f.space) --prec;
    }
    std::string rev;
    // The text is built backwards, lowest digit first, which is why the prefixes below are spelled
    // "b0" and "x0". The loop runs once even for 0, so rev.back() is valid.
    do {
      rev += digits[u % static_cast<uint64_t>(base)];
      u /= static_cast<uint64_t>(base);
    } while (u > 0);
    while (static_cast<int>(rev.size()) < prec) rev += '0';
    if (f.sharp) {
      if (base == 2) rev += "b0";
      if (base == 8 && rev.back() != '0') rev += '0';
      if (base == 16) rev += digits == kUpperHex ? "X0" : "x0";
    }
    if (verb == 'O') rev += "o0";
    if (negative)
      rev += '-';
    else if (f.plus)
      rev += '+';
    else if (f.space)
      rev += ' ';
    // Zeros wanted in front are already among the digits; padding with more would put them before
    // the sign. With a precision, as in %08.3d, the rest of the width is blank.
    const bool zero = std::exchange(f.zero, false);
    pad(std::string(rev.rbegin(), rev.rend()));
    f.zero = zero;
  }

  // The shortest digits that read back as d, and the exponent of the first.
  static void shortest_digits(double d, std::string& digits, int& exp10) {
    char tmp[64];
    auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(d), std::chars_format::scientific);
    std::string_view s(tmp, static_cast<size_t>(end - tmp));
    // to_chars gives the shortest scientific form: 1250 is 1.25e+03, which becomes digits "125"
    // and exponent 3.
    const size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
      if (c != '.') digits += c;
    exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }

  static std::string exponent_form(const std::string& digits, int exp10, char e) {
    std::string s(1, digits[0]);
    if (digits.size() > 1) s += '.', s.append(digits, 1);
    s += e;
    s += exp10 < 0 ? '-' : '+';
    const int a = std::abs(exp10);
    if (a < 10) s += '0';
    s += std::to_string(a);
    return s;
  }

  // dp is the number of digits before the point. For digits "125", exponent -2 gives 0.0125, 0
  // gives 1.25 and 3 gives 1250.
  static std::string plain_form(const std::string& digits, int exp10) {
    const int dp = exp10 + 1;
    const int nd = static_cast<int>(digits.size());
    if (dp <= 0) return "0." + std::string(static_cast<size_t>(-dp), '0') + digits;
    if (dp >= nd) return digits + std::string(static_cast<size_t>(dp - nd), '0');
    return digits.substr(0, static_cast<size_t>(dp)) + "." + digits.substr(static_cast<size_t>(dp));
  }

  // The number with its sign ('+' or '-') in front.
  std::string float_text(double d, uint32_t verb) const {
    const char sign = std::signbit(d) ? '-' : '+';
    if (std::isnan(d)) return "+NaN";
    if (std::isinf(d)) return std::string(1, sign) + "Inf";
    const bool upper = verb == 'E' || verb == 'G';
    if (!f.prec_present && (verb == 'g' || verb == 'G' || verb == 'v')) {
      std::string digits;
      int exp10 = 0;
      shortest_digits(d, digits, exp10);
      // 100000 is still written plainly, 1000000 turns into 1e+06.
      if (exp10 < -4 || exp10 >= 6) return sign + exponent_form(digits, exp10, upper ? 'E' : 'e');
      return sign + plain_form(digits, exp10);
    }
    const int prec = f.prec_present ? f.prec : 6;
    char spec[8] = {'%', '.', '*', 0, 0};
    spec[3] = static_cast<char>(verb == 'v' ? 'g' : verb == 'F' ? 'f' : verb);
    // The first call only measures, because %f of a large double can run to hundreds of
    // characters. The second needs one byte more for the terminator, which is dropped afterwards.
    const int n = std::snprintf(nullptr, 0, spec, prec, std::fabs(d));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), spec, prec, std::fabs(d));
    s.pop_back();
    return sign + s;
  }

  // Verbs are filtered before float_text, which places the verb into a snprintf format; another
  // conversion there would not match a double.
  void fmt_float(double d, uint32_t verb, const Value& v) {
    switch (verb) {
      case 'v':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        break;
      default:
        return bad_verb(verb, v);
    }
    std::string num = float_text(d, verb);
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
      // Infinities and NaN are not numbers to pad with zeros.
      const bool zero = std::exchange(f.zero, false);
      if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
      pad(num);
      f.zero = zero;
      return;
    }
    if (f.plus || num[0] != '+') {
      // Zeros go between sign and digits: %08.2f of -3.5 writes the minus, three zeros and 3.50.
      if (f.zero && f.wid_present && f.wid > static_cast<int>(num.size())) {
        buf += num[0];
        write_padding(f.wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      return pad(num);
    }
    pad(std::string_view(num).substr(1));
  }

  // Precision counts characters and the cut falls between sequences, so a multi-byte character is
  // not split.
  std::string_view truncated(std::string_view s) const {
    if (!f.prec_present) return s;
    size_t i = 0;
    for (int n = 0; i < s.size() && n < f.prec; ++n) {
      size_t len = 0;
      decode_utf8(s, i, len);
      i += len;
    }
    return s.substr(0, i);
  }

  void fmt_s(std::string_view s) { pad(truncated(s)); }

  void fmt_string(const std::string& s, uint32_t verb, const Value& v) {
    switch (verb) {
      case 'v':
        if (f.sharp_v) return pad(quote(s, false));
        return fmt_s(s);
      case 's':
        return fmt_s(s);
      case 'q': {
        // Cutting before quoting keeps both quotes, and precision counts characters of s rather
        // than of its escapes.
        const std::string_view t = truncated(s);
        if (f.sharp && can_backquote(t)) return pad("`" + std::string(t) + "`");
        return pad(quote(t, f.plus));
      }
      case 'x':
      case 'X': {
        const char* digits = verb == 'x' ? kLowerHex : kUpperHex;
        // Here precision counts bytes. For "hi", the space flag gives 68 69, and with # added each
        // byte has its own prefix: 0x68 0x69.
        const size_t n = f.prec_present ? std::min(s.size(), static_cast<size_t>(f.prec)) : s.size();
        std::string out;
        for (size_t i = 0; i < n; ++i) {
          if (f.space && i > 0) out += ' ';
          if (f.sharp && (f.space || i == 0)) out += verb == 'x' ? "0x" : "0X";
          const auto b = static_cast<unsigned char>(s[i]);
          out += digits[b >> 4];
          out += digits[b & 15];
        }
        return pad(out);
      }
      default:
        return bad_verb(verb, v);
    }
  }
};

// A width or precision written in the format; absurd sizes are refused.
bool parse_number(std::string_view format, size_t& i, int& out) {
  const size_t start = i;
  long n = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    n = n * 10 + (format[i] - '0');
    // Checked after each digit, so n stays far from overflow. On refusal out is left untouched.
    if (n > 1000000) return false;
    ++i;
  }
  out = static_cast<int>(n);
  return i > start;
}

}  // namespace

std::string type_name(const Value& v) {
  switch (v.type()) {
    case Value::Type::kNull:
      return "<nil>";
    case Value::Type::kBool:
      return "bool";
    case Value::Type::kInt:
      return "int";
    case Value::Type::kUint:
      return "uint";
    case Value::Type::kDouble:
      return "float64";
    case Value::Type::kString:
      return "string";
    case Value::Type::kList:
      return "[]interface {}";
    case Value::Type::kObject:
      return v.get_if<Object>()->is_record() ? "record" : "map[string]interface {}";
  }
  return "?";
}

void print_value(const Value& v, std::string& out) {
  Printer p;
  p.print_arg(v, 'v');
  out += p.buf;
}

std::string sprint(std::span<const Value* const> args) {
  Printer p;
  bool prev_string = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // The operands "a", 1, 2, "b" print as a1 2b.
    const bool is_string = args[i]->type() == Value::Type::kString;
    // Operands are spaced only where neither side is a text.
    if (i > 0 && !is_string && !prev_string) p.buf += ' ';
    p.print_arg(*args[i], 'v');
    prev_string = is_string;
  }
  return std::move(p.buf);
}

std::string sprintln(std::span<const Value* const> args) {
  Printer p;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) p.buf += ' ';
    p.print_arg(*args[i], 'v');
  }
  p.buf += '\n';
  return std::move(p.buf);
}

std::string sprintf(std::string_view format, std::span<const Value* const> args) {
  Printer p;
  size_t arg = 0;
  // An explicit index may skip arguments on purpose, so once one is seen, leftovers are not
  // reported as EXTRA.
  bool reordered = false;
  const size_t end = format.size();

  // "[n]" selects argument n (from 1) for what follows.
  auto arg_index = [&](size_t& i, bool& good) -> bool {
    if (i >= end || format[i] != '[') return false;
    reordered = true;
    const size_t close = format.find(']', i + 1);
    if (close == std::string_view::npos) {
      good = false;
      ++i;
      return false;
    }
    int n = 0;
    size_t j = i + 1;
    const bool ok = parse_number(format, j, n) && j == close;
    // Moves past the bracket even when its number is bad, so the verb behind it is still found and
    // named in the BADINDEX mark.
    i = close + 1;
    if (!ok || n < 1 || static_cast<size_t>(n) > args.size()) {
      good = false;
      return true;
    }
    arg = static_cast<size_t>(n - 1);
    return true;
  };
  // Feeds a `*`. An argument of the wrong type or size is used up all the same, so the verb takes
  // the one after it.
  auto int_arg = [&](int& out) -> bool {
    if (arg >= args.size()) return false;
    const Value& v = *args[arg++];
    if (const auto* i = v.get_if<int64_t>(); i && *i >= -1000000 && *i <= 1000000)
      return out = static_cast<int>(*i), true;
    if (const auto* u = v.get_if<uint64_t>(); u && *u <= 1000000) return out = static_cast<int>(*u), true;
    return false;
  };

  for (size_t i = 0; i < end;) {
    const size_t text = i;
    while (i < end && format[i] != '%') ++i;
    p.buf.append(format.substr(text, i - text));
    if (i >= end) break;
    ++i;
    p.f = {};
    bool good = true;
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#')
        p.f.sharp = true;
      else if (c == '0')
        p.f.zero = !p.f.minus;
      else if (c == '+')
        p.f.plus = true;
      else if (c == '-')
        p.f.minus = true, p.f.zero = false;
      else if (c == ' ')
        p.f.space = true;
      else
        break;
    }
    // True while an index has been read and nothing has used it. Digits or a point after it make
    // the verb bad: %[1]6d is refused, %6[1]d is accepted.
    bool after_index = arg_index(i, good);
    if (i < end && format[i] == '*') {
      ++i;
      p.f.wid_present = int_arg(p.f.wid);
      if (!p.f.wid_present) p.buf += "%!(BADWIDTH)";
      // A negative width from an argument means left alignment: -5 acts as width 5 with the minus
      // flag.
      if (p.f.wid < 0) p.f.wid = -p.f.wid, p.f.minus = true, p.f.zero = false;
      after_index = false;
    } else {
      p.f.wid_present = parse_number(format, i, p.f.wid);
      if (after_index && p.f.wid_present) good = false;
    }
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (after_index) good = false;
      after_index = arg_index(i, good);
      if (i < end && format[i] == '*') {
        ++i;
        p.f.prec_present = int_arg(p.f.prec);
        if (p.f.prec < 0) p.f.prec = 0, p.f.prec_present = false;
        if (!p.f.prec_present) p.buf += "%!(BADPREC)";
        after_index = false;
      } else {
        if (!parse_number(format, i, p.f.prec)) p.f.prec = 0;
        p.f.prec_present = true;
      }
    }
    if (!after_index) arg_index(i, good);
    if (i >= end) {
      p.buf += "%!(NOVERB)";
      break;
    }
    size_t len = 1;
    const uint32_t verb = decode_utf8(format, i, len);
    i += len;
    if (verb == '%') {
      p.buf += '%';
    } else if (!good) {
      p.buf += "%!";
      append_utf8(verb, p.buf);
      p.buf += "(BADINDEX)";
    } else if (arg >= args.size()) {
      p.buf += "%!";
      append_utf8(verb, p.buf);
      p.buf += "(MISSING)";
    } else {
      if (verb == 'v') {
        // Under %v both flags change meaning, to quoted strings and record field names. Left in
        // place they would also put signs and prefixes on numbers inside the value.
        p.f.sharp_v = std::exchange(p.f.sharp, false);
        p.f.plus_v = std::exchange(p.f.plus, false);
      }
      p.print_arg(*args[arg++], verb);
    }
  }
  if (!reordered && arg < args.size()) {
    // Drops the flags of the last verb, so its width does not pad the leftovers. "%d" with 1 and 2
    // gives 1%!(EXTRA int=2).
    p.f = {};
    p.buf += "%!(EXTRA ";
    for (size_t k = arg; k < args.size(); ++k) {
      if (k > arg) p.buf += ", ";
      if (args[k]->is_null()) {
        p.buf += "<nil>";
        continue;
      }
      p.buf += type_name(*args[k]);
      p.buf += '=';
      p.print_arg(*args[k], 'v');
    }
    p.buf += ')';
  }
  return std::move(p.buf);
}

}  // namespace platform::text_template::detail
