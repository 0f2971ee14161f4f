/*
 * Widens the base energy tab to more tariffs and other direction names, and keeps the grid at the
 * chosen tariff item plus two columns.
 */
#include "frame_energy_3.h"

#include "advanced_string_grid.h"
#include "energy_core.h"

#include <QComboBox>

TFrameEnergy_3::TFrameEnergy_3(QWidget* owner) : TFrameEnergyBase(owner) {
  // Without the blockers, clearing and refilling the lists would run the handlers connected by the
  // base constructor, and these would overwrite the Tags.
  const QSignalBlocker blockTarifs(cbTarifs);
  const QSignalBlocker blockDirect(cbDirect);
  const int direct = cbDirect->currentIndex();
  cbDirect->clear();
  cbDirect->addItems(EnergyDirectionItems());
  cbDirect->setCurrentIndex(direct);
  cbTarifs->addItems(TarifItemsExtra());
  // Again now that the list can select a saved choice of five to eight tariffs.
  RestoreSettings();
  FrameResize();
}

void TFrameEnergy_3::FrameResize() {
  SetComboTag(cbTarifs, cbTarifs->currentIndex());
  adEnergyGrid->SetColCount(cbTarifs->currentIndex() + 2);
  const QStringList titles = EnergyColumnTitles(adEnergyGrid->ColCount());
  for (int c = 0; c < titles.size(); ++c) adEnergyGrid->SetCell(c, 0, titles[c]);
  TFrameEnergyBase::FrameResize();
}

void TFrameEnergy_3::cbTarifsChange() { FrameResize(); }
