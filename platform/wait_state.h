#pragma once
// What the meter link sees of the wait window: the Cancel flag and the status line. The window
// itself belongs to the shell, which installs a factory; without one a plain state is used.
#include <QString>

#include <functional>

class TWaitFormState {
 public:
  virtual ~TWaitFormState() = default;
  // The window is on screen and is the one that takes the user's input (it is modal then).
  virtual bool TakesInput() const { return false; }
  bool FCancelled = false;
  QString FStatusText;
};

// The one wait window, nullptr while no operation runs.
extern TWaitFormState* WaitForm;

namespace platform {
// The factory gets the delay before the window is shown (0: at once).
void SetWaitFormFactory(std::function<TWaitFormState*(int showAfterMs)> factory);
// Puts up the wait window into WaitForm and returns it. A window already up is another's: it
// stays as it is, the caller works under it, and nullptr comes back. With a delay the window
// comes on screen only if it is still up then; until then it takes no input.
TWaitFormState* CreateWaitForm(int showAfterMs = 0);
// Deletes the wait window and clears WaitForm; for the code that put it up.
void DestroyWaitForm();
}  // namespace platform
