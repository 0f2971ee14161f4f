#pragma once
// Tabs whose own code is not in the program yet: each has its class name, action table,
// capability set and file key, and refuses its operations. A tab that gets its real class
// removes its block here and in frame_placeholders.cpp, and family_configurator.cpp includes
// its header.
#include "frame_base.h"

// What every tab without its own code does: each operation fails with a box, so neither a click
// nor a macro takes it for work done.
class TFramePlaceholder : public TFrameBase {
  Q_OBJECT
 public:
  TFramePlaceholder(QWidget* owner, const TFrameActionEntry* table) : TFrameBase(owner, table) {}
  void Read() override;
  void AutoRead() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintChart() override;
  void PrintTable() override;
  void Special() override;
};
