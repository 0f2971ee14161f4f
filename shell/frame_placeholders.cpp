#include "frame_placeholders.h"

#include "exception.h"

namespace {
[[noreturn]] void NotBuilt() {
  throw Exception(QStringLiteral("Эта закладка пока не поддерживается программой: операция не выполнена"));
}
}  // namespace

void TFramePlaceholder::Read() { NotBuilt(); }
void TFramePlaceholder::AutoRead() { NotBuilt(); }
void TFramePlaceholder::Write() { NotBuilt(); }
void TFramePlaceholder::SaveToFile(const QString&) { NotBuilt(); }
void TFramePlaceholder::SaveToXLS(const QString&) { NotBuilt(); }
void TFramePlaceholder::LoadFromFile(const QString&) { NotBuilt(); }
void TFramePlaceholder::PrintChart() { NotBuilt(); }
void TFramePlaceholder::PrintTable() { NotBuilt(); }
void TFramePlaceholder::Special() { NotBuilt(); }

// ---- TFrameLoss
namespace {
const TFrameActionEntry LossActions[] = {
    {"SaveToFile", "Сохранить таблицу потерь в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу потерь в формате .xls"},
    {"PrintTable", "Печать таблицы потерь"},
    {nullptr, nullptr},
};
}
TFrameLoss::TFrameLoss(QWidget* owner) : TFramePlaceholder(owner, LossActions) {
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
TFramePower_3::TFramePower_3(QWidget* owner) : TFramePlaceholder(owner, PowerActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("POW");
}

// ---- TFrameSetGSM
namespace {
const TFrameActionEntry SetGSMActions[] = {
    {nullptr, nullptr},
};
}
TFrameSetGSM::TFrameSetGSM(QWidget* owner) : TFramePlaceholder(owner, SetGSMActions) {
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
TFrameConfig_3::TFrameConfig_3(QWidget* owner) : TFramePlaceholder(owner, ConfigActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("CFG");
}
