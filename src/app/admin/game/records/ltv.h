// The LTV payment-retention matrix ("payment_retention_matrix" of the
// global database): one row per registration day and pay day. The stored
// keys and the JSON keys are the same.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

struct LTVData {
  std::string RegisterDate;
  std::string PayDate;
  // Users whose first role creation falls on the registration day.
  int32_t NewUserCount = 0;
  // Of them, users with a payment on the pay day.
  int32_t PaidUserCount = 0;
  // Of the users who paid on the registration day, those with a login or a
  // role creation on the pay day.
  int32_t ActiveUserCount = 0;
  std::string PayRate;  // "%.2f" of PaidUserCount / NewUserCount × 100
  std::string Amount;   // "%.2f" of the pay day's payments, in whole units
  std::string LTV;      // "%.2f" of the payments through the pay day / NewUserCount
  // Users of the cohort with a login or a role creation on the next day.
  int32_t SecondDayActiveCount = 0;
  static constexpr auto kFields = std::tuple{
      field(&LTVData::RegisterDate, "RegisterDate", {.json = "register_date"}),
      field(&LTVData::PayDate, "PayDate", {.json = "pay_date"}),
      field(&LTVData::NewUserCount, "NewUserCount", {.json = "new_user_count"}),
      field(&LTVData::PaidUserCount, "PaidUserCount", {.json = "paid_user_count"}),
      field(&LTVData::ActiveUserCount, "ActiveUserCount", {.json = "active_user_count"}),
      field(&LTVData::PayRate, "PayRate", {.json = "pay_rate"}),
      field(&LTVData::Amount, "Amount", {.json = "amount"}),
      field(&LTVData::LTV, "LTV", {.json = "ltv"}),
      field(&LTVData::SecondDayActiveCount, "SecondDayActiveCount", {.json = "second_day_active_count"}),
  };
};

}  // namespace app::admin::game::records
