#pragma once
// The family descriptor: which tabs the program has, the frame factory, the actions the family
// hides, its LED dialog, the check of the meter kind and the base name of the settings file.
#include <QString>

#include <cstdint>

class QDialog;
class QTabWidget;
class QWidget;
class TFrameBase;
class TLedConfigDlgBase;
class TLoadControlDlgBase;
class TResursBatteryDlgBase;

// One row of the tab table; the table ends with id 255.
struct TFrameTabRow {
  uint8_t FrameId;
  const char* Caption;  // UTF-8
};

class TConfigurator {
 public:
  virtual ~TConfigurator() = default;

  // Tab sheets in the table's order, each owning the frame made for its row.
  void CreateFrameTabs(QTabWidget* pageControl, QWidget* mainForm);
  // The frame of a row; an id the family does not know throws "Не могу создать Frame".
  virtual TFrameBase* CreateFrame(int frameId, QWidget* sheet);
  void HideUnusedActions();
  // The family's LED dialog owned by the main window; nullptr while the family has none.
  virtual TLedConfigDlgBase* CreateLedConfigDlg(QWidget* mainForm);
  // The add-on module dialogs, owned by the caller; nullptr while the family has none. The
  // extension-module dialog gets the 14 descriptor bytes the main window read.
  virtual QDialog* CreateExtModDlg(QWidget* mainForm, const std::uint8_t* descriptor);
  virtual TLoadControlDlgBase* CreateLoadControlDlg(QWidget* mainForm);
  virtual TResursBatteryDlgBase* CreateResursBatteryDlg(QWidget* mainForm);
  // Reads the meter kind; false, after a warning box, for a meter that is not of this family.
  bool CheckMeterKind();
  // Program directory + "velmar", without extension.
  QString GetSettingsBaseName();

  static const TFrameTabRow TabTable[];
  static const char* const HiddenActions[];
};

// The family descriptor in force. The program installs its family's descriptor before the main
// window is created; until then the base, which knows no frames.
extern TConfigurator* Configurator;
