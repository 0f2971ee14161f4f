/*
 * Ties a tab to the main actions that all tabs share. The constructor puts the actions named in
 * the tab's table into its popup menu, and Activate resets the shared actions to suit this tab.
 * Both look actions up by name and skip those not found, so a tab must be built after the actions
 * it lists, or its menu misses them.
 */
#include "frame_base.h"

#include "action.h"

#include <QMenu>

QString MeterType;
QString MeterSerial;
QString MeterUserNumber;

TFrameBase::TFrameBase(QWidget* owner) : TFrameBase(owner, nullptr) {}

TFrameBase::TFrameBase(QWidget* owner, const TFrameActionEntry* table) : QFrame(owner), FActionTable(table) {
  setFrameStyle(QFrame::NoFrame);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  if (!table) return;
  for (const TFrameActionEntry* e = table; e->Name; ++e) {
    // The menu item is the action itself, so it shows the caption and visibility Activate sets.
    if (TAction* action = FindAction(QString::fromUtf8(e->Name))) PopupMenu->addAction(action);
  }
}

TFrameBase::~TFrameBase() = default;

void TFrameBase::Activate() {
  if (!MainActionManager) return;
  for (TAction* action : MainActionManager->Actions()) {
    // All tab-dependent actions are hidden here first; the loop over the table below then shows
    // those this tab offers, so nothing from the previous tab stays visible.
    if (action->Category == QLatin1String("FrameDependance")) {
      action->setVisible(false);
    } else if (action->Category == QLatin1String("MainAction")) {
      const QString name = action->objectName();
      if (name == QLatin1String("Read"))
        action->setEnabled(FActions.Contains(faRead));
      else if (name == QLatin1String("Auto"))
        action->setEnabled(FActions.Contains(faAuto));
      else if (name == QLatin1String("Write"))
        action->setEnabled(FActions.Contains(faWrite));
    }
  }
  if (!FActionTable) return;
  for (const TFrameActionEntry* e = FActionTable; e->Name; ++e) {
    if (TAction* action = FindAction(QString::fromUtf8(e->Name))) {
      action->setText(QString::fromUtf8(e->Caption));
      action->setVisible(true);
    }
  }
}

bool TFrameBase::Offers(const QString& actionName) const {
  // A tab without a table offers nothing: the null check ends the loop at once.
  for (const TFrameActionEntry* e = FActionTable; e && e->Name; ++e)
    if (actionName == QLatin1String(e->Name)) return true;
  return false;
}
