#include "common/database/database.h"
namespace common::database {
void Setup() {}
}  // namespace common::database
