/*
 * Creates the windows of the three-phase family behind the TConfigurator interface, so callers
 * work with base-class pointers and need not name a concrete tab or dialog. The main window
 * arrives as a plain QWidget and is narrowed by qobject_cast where a dialog wants a TMainForm.
 * InstallFamilyConfigurator publishes a static instance through Configurator.
 */
#include "family_configurator.h"

#include "exception.h"
#include "ext_mod_config_dlg.h"
#include "led_config_dlg.h"
#include "load_control_dlg_3.h"
#include "main.h"
#include "resurs_battery_dlg_3.h"
#include "frame_arhiv.h"
#include "frame_calendar.h"
#include "frame_config.h"
#include "frame_displ_mask_3.h"
#include "frame_energy_3.h"
#include "frame_gsm_modul.h"
#include "frame_main_3.h"
#include "frame_loss.h"
#include "frame_mon_base.h"
#include "frame_power_3.h"
#include "frame_srez_3.h"
#include "frame_tarifs_3.h"

// The ids are not contiguous: 11 to 15 have no tab here and throw like an unknown id, so a caller
// never gets a null tab.
TFrameBase* TConfigurator_3::CreateFrame(int frameId, QWidget* sheet) {
  switch (frameId) {
    case 0: return new TFrameMain_3(sheet);
    case 1: return new TFrameEnergy_3(sheet);
    case 2: return new TFramePower_3(sheet);
    case 3: return new TFrameSrez_3(sheet);
    case 4: return new TFrameTarifs_3(sheet);
    case 5: return new TFrameCalendar(sheet);
    case 6: return new TFrameArhivPhases_3(sheet);
    case 7: return new TFrameArhivState_3(sheet);
    case 8: return new TFrameArhivCorrect_3(sheet);
    case 9: return new TFrameConfig_3(sheet);
    case 10: return new TFrameDisplMask_3(sheet);
    case 16: return new TFrameLoss(sheet);
    case 17: return new TFrameMonBase(sheet);
    case 18: return new TFrameSetGSM(sheet);
    default: throw Exception(QStringLiteral("Не могу создать Frame"));
  }
}

TLedConfigDlgBase* TConfigurator_3::CreateLedConfigDlg(QWidget* mainForm) { return new TLedConfigDlg_3(mainForm); }

QDialog* TConfigurator_3::CreateExtModDlg(QWidget* mainForm, const std::uint8_t* descriptor) {
  // qobject_cast yields null when mainForm is not a TMainForm, and the dialog is then built with
  // that null.
  return new TDlgExtModConfig(qobject_cast<TMainForm*>(mainForm), TExtModDescriptor::FromBytes(descriptor));
}

TLoadControlDlgBase* TConfigurator_3::CreateLoadControlDlg(QWidget* mainForm) {
  return new TLoadControl3(qobject_cast<TMainForm*>(mainForm));
}

TResursBatteryDlgBase* TConfigurator_3::CreateResursBatteryDlg(QWidget* mainForm) {
  return new TResursBatteryDlg(qobject_cast<TMainForm*>(mainForm));
}

void InstallFamilyConfigurator() {
  // The static object outlives this call, so the stored pointer stays valid, and a second call
  // stores the same address.
  static TConfigurator_3 family;
  Configurator = &family;
}
