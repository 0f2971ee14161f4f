/*
 * Gives the shared tariff tab a time column and eight tariff columns, and converts masks with the
 * eight-tariff helpers.
 */
#include "frame_tarifs_3.h"

TFrameTarifs_3::TFrameTarifs_3(QWidget* owner) : TFrameTarifsBase(owner) {
  FColumnTitles = QStringList{"Зона", "A", "B", "C", "D", "E", "F", "G", "H"};
  SetZoneColumns(FColumnTitles);
}

QString TFrameTarifs_3::TariffMaskToText(uint8_t mask) { return TariffMaskToText8(mask); }

uint8_t TFrameTarifs_3::TextToTariffMask(const QString& text) { return TextToTariffMask8(text); }
