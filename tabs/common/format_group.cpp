/*
 * Builds the controls for unit, decimals and ratios and moves the choices between them and
 * TValueSettings. Create leaves cbDirect and cbTarifs null; the tab must set them before Restore,
 * Collect or Current, which use them unchecked. A list has two states: its current index, which
 * Current reads, and its Tag, which Collect saves. Restore makes them equal, and they can differ
 * again until SetComboTag is called.
 */
#include "format_group.h"

#include "ini_file.h"
#include "main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>

// A list that was never given a Tag counts as 0.
int ComboTag(const QComboBox* box) { return box->property("Tag").toInt(); }

void SetComboTag(QComboBox* box, int tag) { box->setProperty("Tag", tag); }

QComboBox* NewList(QWidget* parent, const char* name, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->addItems(items);
  return box;
}

TFormatGroup TFormatGroup::Create(QWidget* parent, const QStringList& unitItems) {
  TFormatGroup g;
  g.GroupBox2 = new QGroupBox(QStringLiteral("Формат данных"), parent);
  g.GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  g.Label5 = new QLabel(QStringLiteral("Единица измерения:"), g.GroupBox2);
  g.Label5->setObjectName(QStringLiteral("Label5"));
  g.Label6 = new QLabel(QStringLiteral("Число знаков после запятой:"), g.GroupBox2);
  g.Label6->setObjectName(QStringLiteral("Label6"));
  g.cbKoef = new QCheckBox(QStringLiteral("С учетом коэф. трансформации"), g.GroupBox2);
  g.cbKoef->setObjectName(QStringLiteral("cbKoef"));
  g.cbFormat = new QCheckBox(QStringLiteral("Использовать формат электросчетчика"), g.GroupBox2);
  g.cbFormat->setObjectName(QStringLiteral("cbFormat"));
  g.cbMsur = NewList(g.GroupBox2, "cbMsur", unitItems);
  g.cbFrmt = NewList(g.GroupBox2, "cbFrmt", NumberFormatItems());

  g.cbMsur->setCurrentIndex(0);
  // Item 4 has four decimals; Restore replaces these defaults with the stored choices.
  g.cbFrmt->setCurrentIndex(4);
  g.cbKoef->setChecked(true);
  g.cbFormat->setChecked(true);

  // Check boxes above the two lists, so the group fits an 800-pixel window without clipping.
  auto* format = new QGridLayout(g.GroupBox2);
  format->addWidget(g.cbFormat, 0, 0, 1, 2);
  format->addWidget(g.cbKoef, 1, 0, 1, 2);
  format->addWidget(g.Label5, 2, 0);
  format->addWidget(g.cbMsur, 2, 1);
  format->addWidget(g.Label6, 3, 0);
  format->addWidget(g.cbFrmt, 3, 1);
  return g;
}

void TFormatGroup::UpdateEnabled() const {
  const bool own = !cbFormat->isChecked();
  cbMsur->setEnabled(own);
  cbFrmt->setEnabled(own);
  cbKoef->setEnabled(own);
}

void TFormatGroup::Restore(const TValueSettings& s) const {
  cbDirect->setCurrentIndex(s.Direct);
  cbTarifs->setCurrentIndex(s.Tarifs);
  // The Tag is taken back from the list, not from `s`, so it records the item that was really
  // selected.
  SetComboTag(cbDirect, cbDirect->currentIndex());
  SetComboTag(cbTarifs, cbTarifs->currentIndex());
  cbFormat->setChecked(s.Fect);
  cbMsur->setCurrentIndex(s.Msur);
  cbFrmt->setCurrentIndex(s.Frmt);
  cbKoef->setChecked(s.Koef);
  SetComboTag(cbMsur, cbMsur->currentIndex());
  SetComboTag(cbFrmt, cbFrmt->currentIndex());
  // setChecked sends no signal when the state stays the same, so the enabled state is set here
  // explicitly.
  UpdateEnabled();
}

void TFormatGroup::Collect(TValueSettings& s) const {
  s.Fect = cbFormat->isChecked();
  // A selection not yet stored in the Tag is left out of the saved settings. The check boxes have
  // no Tag and are read directly.
  s.Msur = ComboTag(cbMsur);
  s.Frmt = ComboTag(cbFrmt);
  s.Koef = cbKoef->isChecked();
  s.Direct = ComboTag(cbDirect);
  s.Tarifs = ComboTag(cbTarifs);
}

TValueSettings TFormatGroup::Current() const {
  TValueSettings c;
  c.Fect = cbFormat->isChecked();
  c.Koef = cbKoef->isChecked();
  c.Msur = cbMsur->currentIndex();
  c.Frmt = cbFrmt->currentIndex();
  c.Direct = cbDirect->currentIndex();
  c.Tarifs = cbTarifs->currentIndex();
  return c;
}

void WriteSettingsOnClose(const std::function<void(TIniFile&)>& write) {
  // Errors derived from std::exception, from opening the file or from `write` itself, end here;
  // other types still pass through.
  try {
    write(*CreateConfigIni());
  } catch (const std::exception&) {
  }
}
