#pragma once
// The configuration tab's rows and the texts of its meter values. No widgets here.
#include <QString>

#include <cstdint>
#include <optional>

struct TExtModDescriptor;

// One row of the configuration table.
struct TConfigParamDef {
  const char* Name;      // UTF-8; nullptr ends the table
  const char* EditMask;  // nullptr: none
  const char* PickList;  // UTF-8 texts separated by '\n'; nullptr: none
  std::uint8_t ReadOnly;
  std::uint8_t EditStyle;  // 0 plain, 2 pick list
};

namespace config {

// The three-phase family's 37 rows and the end row.
extern const TConfigParamDef Rows_3[38];
// Rows 1 to 24 are always shown; the others follow the meter or the file.
constexpr int FixedRowCount = 24;

// "Версия ПО": the first 4 characters of parameter 20; from version 350 on with the checksum
// (index 2) and its verdict (index 1 equal to the version text).
QString VersionText(const QString& version4, const QString& check4, const QString& crc4, int version);

// "Ответ на запрос несуществующего среза": whether the row is a pick list (the meter stores the
// choice, versions 361 to 399) and its text; `stored` is byte 0 of parameter 69 index 222.
struct TSliceAnswerRow {
  bool PickList = false;
  QString Text;
};
TSliceAnswerRow SliceAnswerRow(int version, const QString& crc4, std::uint8_t stored);

// "разрешена" when the bit is set in the option byte, "запрещена" otherwise.
QString OptionText(std::uint8_t options, std::uint8_t bit);

// "Модуль расширения" from the descriptor.
QString ExtModuleText(const TExtModDescriptor& module, int version);

// KI or KU as typed: a number, or "a/b" of two decimal integers. Nothing for any other text or
// a zero divisor; the caller decides what is too small.
std::optional<float> ParseRatio(const QString& text);
// A ratio as text that reads back as the same 32-bit float, with the system's separator.
QString RatioText(float value);

}  // namespace config
