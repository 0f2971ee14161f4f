#include "frame_placeholders.h"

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
