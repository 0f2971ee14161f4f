#include "frame_placeholders.h"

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
