#include "frame_placeholders.h"

// ---- TFrameMain_3 (current values)
namespace {
const TFrameActionEntry MainActions[] = {
    {"SaveToFile", "Сохранить таблицу мгновенных значений в файле"},
    {"PrintTable", "Печать таблицы мгновенных значений"},
    {"PrintChart", "Печать графика"},
    {nullptr, nullptr},
};
}
TFrameMain_3::TFrameMain_3(QWidget* owner) : TFrameBase(owner, MainActions) {
  FActions = {faRead, faAuto};
  FFilePrefix = QStringLiteral("CUR");
}

// ---- TFrameSrez_3 (load profile)
namespace {
const TFrameActionEntry SrezActions[] = {
    {"SaveToFile", "Сохранить таблицу срезов в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу срезов в формате .xls"},
    {"PrintChart", "Печать графика срезов"},
    {"PrintTable", "Печать таблицы срезов"},
    {nullptr, nullptr},
};
}
TFrameSrez_3::TFrameSrez_3(QWidget* owner) : TFrameBase(owner, SrezActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("S_E");
}

// ---- TFrameSetGSM
namespace {
const TFrameActionEntry SetGSMActions[] = {
    {nullptr, nullptr},
};
}
TFrameSetGSM::TFrameSetGSM(QWidget* owner) : TFrameBase(owner, SetGSMActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("GSM");
}

// ---- TFrameConfig_3
namespace {
const TFrameActionEntry ConfigActions[] = {
    {"SaveToFile", "Сохранить конфигурацию в файле"},
    {"PrintTable", "Печать конфигурации"},
    {"LoadFromFile", "Загрузить конфигурацию из файла"},
    {nullptr, nullptr},
};
}
TFrameConfig_3::TFrameConfig_3(QWidget* owner) : TFrameBase(owner, ConfigActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("CFG");
}
