#include "platform/uuid/uuid.h"

#include <uuid/uuid.h>

namespace platform::uuid {

std::string NewRandom() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace platform::uuid
