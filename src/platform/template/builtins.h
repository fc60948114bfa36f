// The built-in functions and the value handles execution passes around
// (internal to this folder).
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.h"
#include "platform/template/value.h"

namespace platform::text_template::detail {

// A value being evaluated: a part of the data (borrowed, no owner) or of a
// computed value (which the handle keeps alive). An empty handle is "no
// value", what a missing map key yields.
using Ref = std::shared_ptr<const Value>;

inline Ref borrow(const Value& v) { return Ref(Ref(), &v); }
inline Ref own(Value v) { return std::make_shared<const Value>(std::move(v)); }
// A part of `whole` that lives as long as `whole` does.
inline Ref part(const Ref& whole, const Value& v) { return Ref(whole, &v); }
const Value& null_value();

// Zero numbers, false, null, empty texts, lists and maps are false; records
// are always true.
bool truth(const Value& v);

// A built-in function; the arguments are never empty handles.
using Builtin = Result<Ref> (*)(std::span<const Ref> args);

// The built-in `name`, except `and` and `or`, which evaluate their arguments
// one by one and so belong to execution; nullptr when there is none.
Builtin find_builtin(std::string_view name);

}  // namespace platform::text_template::detail
