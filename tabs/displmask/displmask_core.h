#pragma once
// The display mask without widgets: the value, tariff and direction lists of manual and
// automatic mode, their bits in the meter's records, the enabled items by version, the saved
// tables and their load, and the checks of the automatic-mode times.
#include "grid_text.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

constexpr int DisplManualItems = 30;
constexpr int DisplAutoItems = 33;
constexpr int DisplTarifs = 8;
constexpr int DisplDirections = 6;
constexpr int DisplModuleItem = 29;  // manual item kept in sub-index 2

struct TDisplMaskState {
  std::array<bool, DisplManualItems> Manual{};
  std::array<bool, DisplTarifs> ManualTarif{};
  std::array<bool, DisplDirections> ManualDirect{};
  std::array<bool, DisplAutoItems> Auto{};
  std::array<bool, DisplTarifs> AutoTarif{};
  std::array<bool, DisplDirections> AutoDirect{};
  QString ViewTime = QStringLiteral("3");
  QString AutoTimeout = QStringLiteral("5");
};

const QStringList& DisplManualTexts();
const QStringList& DisplAutoTexts();
const QStringList& DisplTarifTexts();
const QStringList& DisplDirectTexts();
extern const char* const DisplViewTimeLabel;
extern const char* const DisplAutoTimeoutLabel;

// Item 0 of both lists always ticked; the automatic items the meter never cycles unticked.
void ApplyDisplFixedItems(TDisplMaskState& s);
bool DisplAutoItemNever(int item);

enum class TDisplList { Manual, ManualTarif, ManualDirect, Auto, AutoTarif, AutoDirect };
bool DisplItemEnabled(TDisplList list, int item, int version);

// Sub-index 0 (6 bytes), 1 (12 bytes) and 2 (4 bytes) of parameter 35.
using TDisplManualRecord = std::array<uint8_t, 6>;
using TDisplAutoRecord = std::array<uint8_t, 12>;
TDisplManualRecord EncodeDisplManual(const TDisplMaskState& s);
void DecodeDisplManual(const uint8_t* record, TDisplMaskState& s);  // items 1..28, tariffs, directions
TDisplAutoRecord EncodeDisplAuto(const TDisplMaskState& s, uint8_t viewTime, uint8_t autoTimeout);
void DecodeDisplAuto(const uint8_t* record, TDisplMaskState& s);  // items 1..31, lists, edits
// The automatic lists emptied and both edits "0", as after a meter that refuses sub-index 1.
void ClearDisplAuto(TDisplMaskState& s);

// The times for the meter, or the message naming the field whose number does not fit the
// byte (0..255). A view time that is not a number is 3, a time-out that is not a number 0.
QString DisplMaskTimes(const QString& viewTime, const QString& autoTimeout, uint8_t& view, uint8_t& timeout);

// The saved and printed tables: manual 47 rows, automatic 50 rows, 2 columns.
TStringTable DisplManualTable(const TDisplMaskState& s);
TStringTable DisplAutoTable(const TDisplMaskState& s);
// A loaded file into `s`; nothing changes when it is refused (Exception with the tab's text).
void LoadDisplMaskTables(const TStringTable& manual, const TStringTable* automatic, TDisplMaskState& s);
extern const char* const DisplLoadErrorText;
