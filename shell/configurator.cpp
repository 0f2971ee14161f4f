/*
 * Builds the main window's tabs from a static table and supplies the base descriptor that a meter
 * family overrides. CreateFrameTabs is common to all families and calls the virtual CreateFrame
 * for each row. The base version of that throws, while the base dialog factories return nullptr,
 * which callers must check for.
 */
#include "configurator.h"

#include "action.h"
#include "device.h"
#include "environment.h"
#include "exception.h"
#include "frame_base.h"

#include <QTabWidget>
#include <QVBoxLayout>

const TFrameTabRow TConfigurator::TabTable[] = {
    {0, "Основные"},   {1, "Энергия"},     {16, "Потери"},  {2, "Мощность"},    {3, "Срезы"},
    {4, "Тарифы"},     {5, "Календарь"},   {17, "Мониторинг"}, {18, "GSM-модем"}, {6, "Архив 1"},
    {7, "Архив 2"},    {8, "Архив 3"},     {9, "Конфигурация"}, {10, "Индикация"}, {255, nullptr},
};

// The list ends at nullptr, which HideUnusedActions looks for, so new names go before it.
const char* const TConfigurator::HiddenActions[] = {"Write",   "NewParol",       "ConfigLED", "ControlLoad",
                                                    "SetTime", "ClearComercArh", nullptr};

namespace {
TConfigurator BaseConfigurator;
}
TConfigurator* Configurator = &BaseConfigurator;

// Stops at id 255, so rows must stand before that one. Each sheet is added before its frame is
// made; with the base descriptor the first row, id 0, already throws.
void TConfigurator::CreateFrameTabs(QTabWidget* pageControl, QWidget* mainForm) {
  for (const TFrameTabRow* row = TabTable; row->FrameId != 255; ++row) {
    auto* sheet = new QWidget(mainForm);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(row->FrameId));
    pageControl->addTab(sheet, QString::fromUtf8(row->Caption));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    TFrameBase* frame = CreateFrame(row->FrameId, sheet);
    frame->setParent(sheet);
    layout->addWidget(frame);
  }
}

TFrameBase* TConfigurator::CreateFrame(int, QWidget*) { throw Exception(QStringLiteral("Не могу создать Frame")); }

void TConfigurator::HideUnusedActions() {
  // Names that match no action are passed over.
  for (const char* const* name = HiddenActions; *name; ++name)
    if (TAction* action = FindAction(QString::fromLatin1(*name))) action->setVisible(false);
}

TLedConfigDlgBase* TConfigurator::CreateLedConfigDlg(QWidget*) { return nullptr; }
QDialog* TConfigurator::CreateExtModDlg(QWidget*, const std::uint8_t*) { return nullptr; }
TLoadControlDlgBase* TConfigurator::CreateLoadControlDlg(QWidget*) { return nullptr; }
TResursBatteryDlgBase* TConfigurator::CreateResursBatteryDlg(QWidget*) { return nullptr; }

bool TConfigurator::CheckMeterKind() {
  const int kind = Device.GetDeviceType();
  // Kinds 0, 1 and 4 pass silently; for any other the user is warned and the caller decides
  // whether to go on.
  if (kind == 0 || kind == 1 || kind == 4) return true;
  ShowError(QStringLiteral("Эта программа предназначена для работы с 3-х фазными счетчиками\n") +
            QStringLiteral("Возможна неправильная интерпретация данных !"));
  return false;
}

QString TConfigurator::GetSettingsBaseName() { return platform::ProgramDir() + QStringLiteral("velmar"); }
