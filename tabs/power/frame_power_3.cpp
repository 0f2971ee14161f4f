#include "frame_power_3.h"

#include <QComboBox>

TFramePower_3::TFramePower_3(QWidget* owner) : TFramePowerBase(owner) {
  const QSignalBlocker block(cbTarifs);
  cbTarifs->addItems(TarifItemsExtra());
  // Again now that the list can select a saved choice of five to eight tariffs.
  RestoreSettings();
}
