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

// ---- TFrameLoss
namespace {
const TFrameActionEntry LossActions[] = {
    {"SaveToFile", "Сохранить таблицу потерь в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу потерь в формате .xls"},
    {"PrintTable", "Печать таблицы потерь"},
    {nullptr, nullptr},
};
}
TFrameLoss::TFrameLoss(QWidget* owner) : TFrameBase(owner, LossActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("LOS");
}

// ---- TFramePower_3
namespace {
const TFrameActionEntry PowerActions[] = {
    {"SaveToFile", "Сохранить таблицу максимальной мощности в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу максимальной мощности в формате .xls"},
    {"PrintTable", "Печать таблицы максимальной мощности"},
    {nullptr, nullptr},
};
}
TFramePower_3::TFramePower_3(QWidget* owner) : TFrameBase(owner, PowerActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("POW");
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

// ---- TFrameMonBase (monitoring)
namespace {
const TFrameActionEntry MonActions[] = {
    {"LoadFromFile", "Загрузить таблицу мониторинга из файла .txt"},
    {"SaveToFile", "Сохранить таблицу мониторинга в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу мониторинга в формате .xls"},
    {"PrintTable", "Печать таблицы мониторинга"},
    {nullptr, nullptr},
};
}
TFrameMonBase::TFrameMonBase(QWidget* owner) : TFrameBase(owner, MonActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("MON");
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
