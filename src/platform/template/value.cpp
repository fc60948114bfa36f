/*
 * Builds and looks up the value tree that templates read. from_json walks a JSON value recursively
 * and copies it node by node, so the tree keeps no reference to the JSON. Objects are filled
 * through Object::set, which is where keys stay unique and in order.
 */
#include "platform/template/value.h"

#include <boost/json.hpp>

namespace platform::text_template {

Object::Object(Kind kind) : kind_(kind) {}

Object::Object(std::initializer_list<Entry> entries) : kind_(Kind::kMap) {
  for (const auto& [k, v] : entries) set(k, v);
}

void Object::set(std::string key, Value value) {
  // Setting a, b, then a again leaves a first, with its new value.
  for (auto& e : entries_)
    if (e.first == key) return void(e.second = std::move(value));
  entries_.emplace_back(std::move(key), std::move(value));
}

const Value* Object::find(std::string_view key) const {
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  // A found pointer leads into entries_, so a later set that adds a key can invalidate it.
  return nullptr;
}

Value from_json(const boost::json::value& json) {
  switch (json.kind()) {
    case boost::json::kind::null:
      return Value();
    case boost::json::kind::bool_:
      return Value(json.get_bool());
    case boost::json::kind::int64:
      return Value(json.get_int64());
    case boost::json::kind::uint64:
      return Value(json.get_uint64());
    case boost::json::kind::double_:
      return Value(json.get_double());
    case boost::json::kind::string:
      return Value(std::string_view(json.get_string()));
    case boost::json::kind::array: {
      List out;
      out.reserve(json.get_array().size());
      for (const auto& e : json.get_array()) out.push_back(from_json(e));
      return out;
    }
    case boost::json::kind::object: {
      Object out;
      for (const auto& [k, v] : json.get_object()) out.set(std::string(k), from_json(v));
      return out;
    }
  }
  return Value();
}

}  // namespace platform::text_template
