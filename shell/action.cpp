/*
 * Runs named actions: a trigger from the interface records its source and calls Execute, which
 * asks the manager's hook first and the action's own handler second. Actions register with their
 * manager on construction, and lookup by name searches that list.
 */
#include "action.h"

#include "exception.h"

#include <exception>

TActionManager* MainActionManager = nullptr;

TAction::TAction(const QString& name, const QString& category, TActionManager* manager)
    : QAction(manager), Category(category), FManager(manager) {
  setObjectName(name);
  // The manager must not be null; it is also the QObject parent and deletes the action.
  manager->FActions.append(this);
  connect(this, &QAction::triggered, this, &TAction::Triggered);
}

bool TAction::Execute() {
  if (!isEnabled()) return false;
  bool handled = false;
  if (FManager->OnExecute) FManager->OnExecute(this, handled);
  if (!handled && OnExecute) OnExecute();
  return true;
}

void TAction::Triggered() {
  // A menu item, button or key ran it: the sending component is the widget that carries it.
  const QList<QObject*> objects = associatedObjects();
  ActionComponent = objects.isEmpty() ? static_cast<QObject*>(this) : objects.front();
  // Exceptions stop here, before they reach Qt's signal delivery; code that calls Execute directly
  // receives them itself.
  try {
    Execute();
  } catch (const std::exception& e) {
    if (FManager->OnException) FManager->OnException(e);
  } catch (...) {
    if (FManager->OnException) FManager->OnException(Exception(QString()));
  }
}

TActionManager::TActionManager(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("ActionManager")); }

TAction* TActionManager::Find(const QString& name) const {
  for (TAction* a : FActions)
    if (a->objectName() == name) return a;
  return nullptr;
}

TAction* FindAction(const QString& name) { return MainActionManager ? MainActionManager->Find(name) : nullptr; }
