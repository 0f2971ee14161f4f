/*
 * Maps the mode byte to a list item and back, and keeps the sources byte as read while its boxes
 * are unchanged.
 */
#include "led_config_core.h"

namespace led {

int ModeItem(std::uint8_t mode) {
  if (mode <= 1) return 0;
  if (mode == 2) return 1;
  return -1;
}

std::uint8_t ModeByte(int item, std::uint8_t asRead) {
  if (item == 0) return 0;
  if (item == 1) return 2;
  return asRead;
}

std::uint8_t SourcesByte(std::uint8_t boxes, std::uint8_t asRead) {
  boxes &= SourceBits;
  // Read as 0xE1, boxes 0x01 give 0xE1 and boxes 0x02 give 0x02.
  return boxes == (asRead & SourceBits) ? asRead : boxes;
}

}  // namespace led
