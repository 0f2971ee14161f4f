#pragma once
// The widgets the energy and power tabs share: the "Формат данных" group (the meter's format or
// the user's unit and decimals, with or without the transformer ratios) with the direction and
// tariff lists, the lists' Tags and the settings written when a tab goes.
#include "value_choices.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

// Tag of a list: its item index as last stored.
int ComboTag(const QComboBox* box);
void SetComboTag(QComboBox* box, int tag);
QComboBox* NewList(QWidget* parent, const char* name, const QStringList& items);

struct TFormatGroup {
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QCheckBox* cbKoef = nullptr;
  QCheckBox* cbFormat = nullptr;
  QComboBox* cbMsur = nullptr;
  QComboBox* cbFrmt = nullptr;
  // The tab's own lists, set by the tab after Create.
  QComboBox* cbDirect = nullptr;
  QComboBox* cbTarifs = nullptr;

  // The group with its form defaults (unit 0, "0000,0000", both ticked).
  static TFormatGroup Create(QWidget* parent, const QStringList& unitItems);
  // The user's unit, decimals and ratios count only with the meter's format unticked.
  void UpdateEnabled() const;
  // Restores the six choices with the lists' Tags, or collects them from the Tags.
  void Restore(const TValueSettings& s) const;
  void Collect(TValueSettings& s) const;
  // The choices as they stand, for a read.
  TValueSettings Current() const;
};

// Writes the settings file when a tab goes; closing the program must not fail over an
// unwritable file.
void WriteSettingsOnClose(const std::function<void(TIniFile&)>& write);
