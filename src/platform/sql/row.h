// One row of a result, read by position. Each reader converts from what the
// column holds (a number read as text is parsed, a text read as a number
// too); a NULL reads as the zero value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sql/value.h"

namespace platform::sql {

class Row {
 public:
  virtual ~Row() = default;
  virtual std::size_t size() const = 0;
  virtual bool IsNull(std::size_t i) const = 0;
  virtual int64_t Int(std::size_t i) const = 0;
  virtual uint64_t Uint(std::size_t i) const = 0;
  virtual double Double(std::size_t i) const = 0;
  virtual std::string Text(std::size_t i) const = 0;
  virtual Time TimeAt(std::size_t i) const = 0;
};

}  // namespace platform::sql
