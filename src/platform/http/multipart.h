// Reading an HTML form: the parts of a multipart/form-data body (RFC 7578),
// an urlencoded body and the query string.
//
// The parts are views into the request body, which the form never copies:
// a Form must not outlive the Context it was read from. Outside input is
// bounded: a body with more than kMaxParts parts, or a part whose header
// block is longer than kMaxPartHeader bytes, is refused like any malformed
// body. A body that does not read as a whole is a form without parts, so a
// handler sees "no file" and never a half-read form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.h"

namespace platform::http {

inline constexpr std::size_t kMaxParts = 1000;
inline constexpr std::size_t kMaxPartHeader = 8 * 1024;

// One part of a multipart body. A part that names a (non-empty) file name
// is a file; any other part is a text value.
struct FormPart {
  std::string name;          // the form key
  std::string filename;      // empty for a text value
  std::string content_type;  // as sent; empty when the part has none
  std::string_view data;     // the part's bytes, inside the request body
  bool IsFile() const { return !filename.empty(); }
};

// The boundary of a "multipart/form-data; boundary=..." header value;
// nullopt for any other media type or a missing or over-long boundary.
std::optional<std::string> MultipartBoundary(std::string_view content_type_header);

// The parts of `body`, or none when the body is malformed or over the caps.
std::vector<FormPart> ParseMultipart(std::string_view body, std::string_view boundary);

class Form {
 public:
  // Reads the multipart parts of a multipart/form-data request; the
  // urlencoded body and the query string are read when asked for.
  explicit Form(const Context& c);

  // The first value of `key`: a multipart text part, else an urlencoded
  // body field, else a query parameter; nullopt when none has it.
  std::optional<std::string> Value(std::string_view key) const;
  // The first file part of `key`; null when there is none.
  const FormPart* File(std::string_view key) const;
  // Every file part of `key`, in body order.
  std::vector<const FormPart*> Files(std::string_view key) const;

 private:
  const Context& c_;
  std::vector<FormPart> parts_;
};

}  // namespace platform::http
