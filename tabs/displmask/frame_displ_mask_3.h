#pragma once
// The display mask tab: what the meter's display offers in manual mode and cycles through in
// automatic mode.
#include "displmask_core.h"
#include "frame_base.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QScrollBar;

class TFrameDisplMask_3 : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameDisplMask_3(QWidget* owner);

  void Read() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QScrollArea* ScrollBox;
  QWidget* Panel1;
  QLabel* Label1;
  QGroupBox* GroupBox1;
  QListWidget* clbManualMask;
  QGroupBox* GroupBox3;
  QListWidget* clbTarifMask;
  QGroupBox* GroupBox5;
  QListWidget* clbDirectMask;
  QWidget* Panel7;
  QWidget* Panel2;
  QLabel* Label2;
  QGroupBox* GroupBox2;
  QListWidget* clbManualMask2;
  QGroupBox* GroupBox4;
  QListWidget* clbTarifMask2;
  QGroupBox* GroupBox6;
  QListWidget* clbDirectMask2;
  QGroupBox* GroupBox7;
  QLineEdit* leViewTime;
  QScrollBar* UpDownViewTime;
  QLineEdit* leAutoTimeout;
  QScrollBar* UpDownAutoTimeout;

  // The settings as the lists and edits show them.
  TDisplMaskState State() const;
  void ShowState(const TDisplMaskState& s, int version);

 private:
  void Warn(const QString& text);
  int FVersion = 0;
};
