#include "platform/mongo/bson.h"

#include <bson/bson.h>

#include <utility>

namespace platform::mongo {

namespace {

int KeyLength(std::string_view key) { return static_cast<int>(key.size()); }

boost::json::value ValueOf(const bson_iter_t& at);

boost::json::object ObjectOf(bson_iter_t& it) {
  boost::json::object out;
  while (bson_iter_next(&it)) out[bson_iter_key(&it)] = ValueOf(it);
  return out;
}

boost::json::array ArrayOf(bson_iter_t& it) {
  boost::json::array out;
  while (bson_iter_next(&it)) out.push_back(ValueOf(it));
  return out;
}

boost::json::value ValueOf(const bson_iter_t& at) {
  switch (bson_iter_type(&at)) {
    case BSON_TYPE_DOUBLE:
      return bson_iter_double(&at);
    case BSON_TYPE_INT32:
      return static_cast<int64_t>(bson_iter_int32(&at));
    case BSON_TYPE_INT64:
      return bson_iter_int64(&at);
    case BSON_TYPE_UTF8: {
      uint32_t length = 0;
      const char* text = bson_iter_utf8(&at, &length);
      return boost::json::string(text, length);
    }
    case BSON_TYPE_BOOL:
      return bson_iter_bool(&at);
    case BSON_TYPE_DATE_TIME:
      return bson_iter_date_time(&at);
    case BSON_TYPE_OID: {
      char hex[25];
      bson_oid_to_string(bson_iter_oid(&at), hex);
      return boost::json::string(hex);
    }
    case BSON_TYPE_DOCUMENT: {
      bson_iter_t child;
      if (!bson_iter_recurse(&at, &child)) return nullptr;
      return ObjectOf(child);
    }
    case BSON_TYPE_ARRAY: {
      bson_iter_t child;
      if (!bson_iter_recurse(&at, &child)) return nullptr;
      return ArrayOf(child);
    }
    default:
      return nullptr;
  }
}

}  // namespace

Document::Document() : bson_(bson_new()) {}

Document Document::Copy(const bson_t* source) {
  Document d;
  bson_destroy(d.bson_);
  d.bson_ = bson_copy(source);
  return d;
}

Document::Document(Document&& other) noexcept : bson_(std::exchange(other.bson_, bson_new())) {}

Document& Document::operator=(Document&& other) noexcept {
  std::swap(bson_, other.bson_);
  return *this;
}

Document::Document(const Document& other) : bson_(bson_copy(other.bson_)) {}

Document& Document::operator=(const Document& other) {
  if (this != &other) {
    bson_destroy(bson_);
    bson_ = bson_copy(other.bson_);
  }
  return *this;
}

Document::~Document() { bson_destroy(bson_); }

Document& Document::Int32(std::string_view key, int32_t value) {
  bson_append_int32(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Document& Document::Int64(std::string_view key, int64_t value) {
  bson_append_int64(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Document& Document::Double(std::string_view key, double value) {
  bson_append_double(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Document& Document::Text(std::string_view key, std::string_view value) {
  bson_append_utf8(bson_, key.data(), KeyLength(key), value.data(), static_cast<int>(value.size()));
  return *this;
}

Document& Document::Bool(std::string_view key, bool value) {
  bson_append_bool(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Document& Document::Null(std::string_view key) {
  bson_append_null(bson_, key.data(), KeyLength(key));
  return *this;
}

Document& Document::Doc(std::string_view key, const Document& value) {
  bson_append_document(bson_, key.data(), KeyLength(key), value.bson_);
  return *this;
}

Document& Document::Array(std::string_view key, const Document& items) {
  bson_append_array(bson_, key.data(), KeyLength(key), items.bson_);
  return *this;
}

Document& Document::Regex(std::string_view key, std::string_view pattern, std::string_view options) {
  // libbson reads both texts up to their NUL.
  const std::string p(pattern), o(options);
  bson_append_regex(bson_, key.data(), KeyLength(key), p.c_str(), o.c_str());
  return *this;
}

bool Document::empty() const { return bson_count_keys(bson_) == 0; }

std::string Document::CanonicalJson() const {
  size_t length = 0;
  char* text = bson_as_canonical_extended_json(bson_, &length);
  std::string out = text ? std::string(text, length) : std::string();
  bson_free(text);
  return out;
}

boost::json::object Document::ToJson() const {
  bson_iter_t it;
  if (!bson_iter_init(&it, bson_)) return {};
  return ObjectOf(it);
}

}  // namespace platform::mongo
