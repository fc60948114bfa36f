// BSON documents over libbson: one owned document, built field by field in
// the types the database must see (a 1 as int32 or as int64 is not the same
// key), and read back as JSON values for the record readers.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <string_view>

struct _bson_t;

namespace platform::mongo {

class Document {
 public:
  Document();
  // Takes a copy of `source`.
  static Document Copy(const _bson_t* source);

  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document& other);
  Document& operator=(const Document& other);
  ~Document();

  Document& Int32(std::string_view key, int32_t value);
  Document& Int64(std::string_view key, int64_t value);
  Document& Double(std::string_view key, double value);
  Document& Text(std::string_view key, std::string_view value);
  Document& Bool(std::string_view key, bool value);
  Document& Null(std::string_view key);
  Document& Doc(std::string_view key, const Document& value);
  // The values of `items` become an array, keyed "0", "1", ... in order.
  Document& Array(std::string_view key, const Document& items);
  Document& Regex(std::string_view key, std::string_view pattern, std::string_view options);

  bool empty() const;
  const _bson_t* get() const { return bson_; }
  _bson_t* get() { return bson_; }

  // The canonical extended JSON form, which names every type
  // ({"$numberLong": "5"}): what tests compare built documents with.
  std::string CanonicalJson() const;

  // Plain JSON: numbers of every BSON width as numbers, dates as Unix
  // milliseconds, ObjectIds as their hex text, types without a JSON form as
  // null. Keys keep their stored order.
  boost::json::object ToJson() const;

 private:
  _bson_t* bson_;
};

}  // namespace platform::mongo
