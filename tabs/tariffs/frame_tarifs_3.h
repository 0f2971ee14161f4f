#pragma once
// The tariff tab of the three-phase family: eight tariffs A to H.
#include "frame_tarifs_base.h"

class TFrameTarifs_3 : public TFrameTarifsBase {
  Q_OBJECT
 public:
  explicit TFrameTarifs_3(QWidget* owner);

  QString TariffMaskToText(uint8_t mask) override;
  uint8_t TextToTariffMask(const QString& text) override;

  QStringList FColumnTitles;
};
