/*
 * Builds an ordinal's symbol name, e.g. 240 becomes "tb_ordinal_240".
 */
#include "platform/core/library.h"

namespace platform {

std::string OrdinalSymbolName(uint16_t ordinal) {
  return "tb_ordinal_" + std::to_string(ordinal);
}

}  // namespace platform
