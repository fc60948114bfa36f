// What every handler works with: the request's logger and, where the
// handler uses it, its console database handle; binding with collected
// errors. Handlers are served, and answered, through serve.h's `Serve`.
#pragma once

#include <boost/json.hpp>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace common::api {

// Where a request record is bound from, in the order given.
enum class From { kQuery, kForm, kPath, kJson };

class Api {
 public:
  // Takes the request's logger and its console database handle (OpenDb).
  explicit Api(platform::http::Context& c);
  // Takes the request's logger alone, for a handler that reads no console
  // data (or opens it only once it needs it).
  struct Unopened {};
  Api(platform::http::Context& c, Unopened) : c_(c) {}

  // Takes the request's console database handle; a missing one is logged
  // and collected as the error "db connect not exist".
  Api& OpenDb();

  platform::http::Context& Context() { return c_; }
  const platform::log::Logger& Log() const { return c_.Log(); }
  // The request's handle; only valid when no error was collected.
  platform::sql::Database& Db() { return *db_; }
  const std::shared_ptr<platform::sql::Database>& DbHandle() const { return db_; }

  // Binds `record` from each source in turn, then runs its validation
  // rules; failures are collected. An empty body is no error (a warning
  // line is logged and binding goes on).
  template <platform::record::Record R>
  Api& Bind(R& record, std::initializer_list<From> sources) {
    return Bind(record, std::span<const From>(sources.begin(), sources.size()));
  }
  template <platform::record::Record R>
  Api& Bind(R& record, std::span<const From> sources) {
    namespace b = platform::http::bind;
    for (From f : sources) {
      b::BindResult r;
      switch (f) {
        case From::kQuery:
          r = b::FromQuery(c_, record);
          break;
        case From::kForm:
          r = b::FromForm(c_, record);
          break;
        case From::kPath:
          r = b::FromPath(c_, record);
          break;
        case From::kJson:
          if (body_is_empty()) continue;
          r = b::FromJson(c_, record);
          break;
      }
      if (!r) AddError(r.error().text);
    }
    if (auto v = b::Validate(record); !v) AddError(validation_text(v.error().text));
    return *this;
  }

  // Binds a JSON body that is not an object (a bare list of records) into
  // `value`; an empty body leaves it as it is, like Bind.
  template <class T>
  Api& BindBody(T& value) {
    if (body_is_empty()) return *this;
    auto v = platform::http::bind::ParseJsonBody(c_.Body());
    if (!v) return AddError(std::move(v.error().text));
    if (auto r = platform::record::from_json(*v, value); !r) AddError(r.error().text);
    return *this;
  }

  Api& AddError(std::string error);
  bool HasErrors() const { return !errors_.empty(); }
  // The collected errors joined by "; ".
  std::string ErrorText() const;

  // When an error was collected: logs it, answers code 500 with its text
  // and returns true.
  bool AnswerIfFailed();

 private:
  bool body_is_empty();
  static std::string validation_text(const std::string& bind_error);

  platform::http::Context& c_;
  std::shared_ptr<platform::sql::Database> db_;
  std::vector<std::string> errors_;
};

}  // namespace common::api
