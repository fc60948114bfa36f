#include "app/other/apis/tools/source_names.h"

#include <algorithm>

namespace app::other::apis::tools {

namespace {

// The keywords and alternative tokens of C++ and the reserved words of
// JavaScript (strict mode included), each between blanks.
constexpr std::string_view kKeywords =
    " "
    "alignas alignof and and_eq arguments asm auto await bitand bitor bool break case catch char char16_t "
    "char32_t char8_t class co_await co_return co_yield compl concept const const_cast consteval "
    "constexpr constinit continue debugger decltype default delete do double dynamic_cast else enum eval "
    "explicit export extends extern false finally float for friend function goto if implements import in "
    "inline instanceof int interface let long mutable namespace new noexcept not not_eq null nullptr "
    "operator or or_eq package private protected public register reinterpret_cast requires return short "
    "signed sizeof static static_assert static_cast struct super switch template this thread_local throw "
    "true try typedef typeid typename typeof union unsigned using var virtual void volatile wchar_t while "
    "with xor xor_eq yield"
    " ";

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string not_identifier(std::string_view what, std::string_view name) {
  return std::string(what) + "只能以字母或下划线开头，只能包含字母、数字和下划线，且不能是关键字：" + std::string(name);
}

}  // namespace

bool IsSourceIdentifier(std::string_view name) {
  if (name.empty() || !letter(name.front())) return false;
  if (!std::ranges::all_of(name, [](char c) { return letter(c) || digit(c); })) return false;
  // The name holds no blank: found between blanks, it is a whole keyword.
  return kKeywords.find(" " + std::string(name) + " ") == std::string_view::npos;
}

bool IsSourceType(std::string_view type) { return type == "int" || type == "string" || type == "time.Time"; }

std::optional<std::string> UnfitSourceName(const app::other::models::tools::SysTables& tab) {
  if (!IsSourceIdentifier(tab.ClassName)) return not_identifier("className", tab.ClassName);
  // A table without a key column has no key field; the templates do not write it.
  if (!tab.PkGoField.empty() && !IsSourceIdentifier(tab.PkGoField)) return not_identifier("pkGoField", tab.PkGoField);
  if (!tab.Columns) return std::nullopt;
  for (const auto& column : *tab.Columns) {
    const std::string of = "字段 " + column.ColumnName + " 的 ";
    if (!IsSourceIdentifier(column.GoField)) return not_identifier(of + "goField", column.GoField);
    if (!IsSourceType(column.GoType)) return of + "goType 只能是 int、string 或 time.Time：" + column.GoType;
  }
  return std::nullopt;
}

}  // namespace app::other::apis::tools
