#include "common/storage/storage.h"
namespace common::storage {
void Setup() {}
}  // namespace common::storage
