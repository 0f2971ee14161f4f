#pragma once
// Actions of the main window, as an action list knows them: a name (objectName), a category,
// a tag for the outcome, the component that sent the request, and the list's execute hook.
#include <QAction>
#include <QList>
#include <QString>

#include <functional>

class TActionManager;

class TAction : public QAction {
  Q_OBJECT
 public:
  TAction(const QString& name, const QString& category, TActionManager* manager);

  QString Category;
  // Outcome of the last run: 0 success, -1 failure.
  int Tag = 0;
  // The menu item or button that ran the action; nullptr when code or a macro ran it.
  QObject* ActionComponent = nullptr;
  // The action's handler (the form's <Name>Execute).
  std::function<void()> OnExecute;

  TActionManager* Manager() const { return FManager; }
  // The action's own Enabled, apart from its visibility: a hidden action stays runnable by
  // name, while QAction reports every hidden action as disabled.
  void setEnabled(bool enabled) {
    FEnabled = enabled;
    QAction::setEnabled(enabled);
  }
  bool isEnabled() const { return FEnabled; }
  // Runs the action as the action list does: nothing while disabled, then the list's hook,
  // then the handler unless the hook handled it. False when the action did not run at all.
  bool Execute();

 private:
  void Triggered();
  TActionManager* FManager;
  bool FEnabled = true;
};

class TActionManager : public QObject {
  Q_OBJECT
 public:
  explicit TActionManager(QObject* owner);

  // The busy lock: 0 free, 1 busy.
  int Tag = 0;
  // The list's execute handler; setting `handled` keeps the action's own handler from running.
  std::function<void(TAction* action, bool& handled)> OnExecute;
  // Shows an exception that leaves a handler run from a menu or button.
  std::function<void(const std::exception& e)> OnException;

  const QList<TAction*>& Actions() const { return FActions; }
  TAction* Find(const QString& name) const;

 private:
  friend class TAction;
  QList<TAction*> FActions;
};

// The main window's action list, published for the tabs and the macro language.
extern TActionManager* MainActionManager;

// The action of the main action list with exactly that name, or nullptr.
TAction* FindAction(const QString& name);
