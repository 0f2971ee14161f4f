#pragma once
// The LED sources byte and the meter mode byte of the LED and mode dialog. No widgets here.
#include <cstdint>

namespace led {

constexpr std::uint8_t CmdLedMode = 33;     // from version 300: [mode][LED sources]
constexpr std::uint8_t CmdMeterMode = 100;  // below 300: [mode]; written as the parameter byte
constexpr int NewCommandsFrom = 300;

enum : std::uint8_t { SrcPplus = 0x01, SrcPminus = 0x02, SrcQplus = 0x04, SrcQminus = 0x08, Src16Sec = 0x10 };
constexpr std::uint8_t SourceBits = 0x1F;

// The mode list item of a mode byte: 0 "основной" for 0 and 1, 1 "поверка" for 2, -1 (no item)
// for any other byte.
int ModeItem(std::uint8_t mode);
// The mode byte to write: 0 for "основной", 2 for "поверка"; with no item chosen the byte as read.
std::uint8_t ModeByte(int item, std::uint8_t asRead);
// The sources byte to write from the five boxes: unchanged boxes give the byte as read (its
// bits 5-7 included), changed ones the boxes' bits with bits 5-7 clear.
std::uint8_t SourcesByte(std::uint8_t boxes, std::uint8_t asRead);

}  // namespace led
