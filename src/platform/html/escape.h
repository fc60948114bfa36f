// Text made safe inside HTML: as the content of an element or as the value
// of a quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace platform::html {

struct Escapes {
  // NUL as U+FFFD, the character an HTML reader puts in its place: what a
  // template's `html` function writes.
  bool nul_as_replacement = false;
};

// `text` with <, >, &, " and ' written as &lt;, &gt;, &amp;, &#34; and
// &#39;; every other byte as it is.
std::string Escape(std::string_view text, Escapes escapes = {});

}  // namespace platform::html
