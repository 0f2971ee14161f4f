/*
 * Keeps one wait state in a global pointer, made by the installed factory or, without one, plain.
 */
#include "wait_state.h"

TWaitFormState* WaitForm = nullptr;

namespace platform {

namespace {
std::function<TWaitFormState*(int)>& Factory() {
  static std::function<TWaitFormState*(int)> f;
  return f;
}
}  // namespace

void SetWaitFormFactory(std::function<TWaitFormState*(int)> factory) { Factory() = std::move(factory); }

TWaitFormState* CreateWaitForm(int showAfterMs) {
  if (WaitForm) return nullptr;
  WaitForm = Factory() ? Factory()(showAfterMs) : new TWaitFormState;
  return WaitForm;
}

void DestroyWaitForm() {
  TWaitFormState* w = WaitForm;
  // Cleared before the delete, so code run by the destructor finds no window.
  WaitForm = nullptr;
  delete w;
}

}  // namespace platform
