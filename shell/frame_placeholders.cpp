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
