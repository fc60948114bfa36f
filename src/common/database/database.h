// Console database set-up: one handle per configured host.
#pragma once
namespace common::database {
// Settings callback: sets up every host of `databases`.
void Setup();
}  // namespace common::database
