// Storage set-up: cache, captcha store, configured queue and locker.
#pragma once
namespace common::storage {
// Settings callback.
void Setup();
}  // namespace common::storage
