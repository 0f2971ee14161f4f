#pragma once
// Keeps a connection list while a macro may replace it, and puts it back on leaving the scope
// without running the list's selection handler.
#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

class TComboBoxKeeper {
 public:
  explicit TComboBoxKeeper(QComboBox* combo) : FCombo(combo), FIndex(combo->currentIndex()) {
    for (int i = 0; i < combo->count(); ++i) FItems << combo->itemText(i);
  }
  ~TComboBoxKeeper() {
    const QSignalBlocker block(FCombo);
    FCombo->clear();
    FCombo->addItems(FItems);
    FCombo->setCurrentIndex(FIndex);
  }
  TComboBoxKeeper(const TComboBoxKeeper&) = delete;
  TComboBoxKeeper& operator=(const TComboBoxKeeper&) = delete;

 private:
  QComboBox* FCombo;
  QStringList FItems;
  int FIndex;
};
