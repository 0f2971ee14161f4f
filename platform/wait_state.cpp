#include "wait_state.h"

TWaitFormState* WaitForm = nullptr;

namespace platform {

namespace {
std::function<TWaitFormState*()>& Factory() {
  static std::function<TWaitFormState*()> f;
  return f;
}
}  // namespace

void SetWaitFormFactory(std::function<TWaitFormState*()> factory) { Factory() = std::move(factory); }

TWaitFormState* CreateWaitForm() {
  if (WaitForm) return nullptr;
  WaitForm = Factory() ? Factory()() : new TWaitFormState;
  return WaitForm;
}

void DestroyWaitForm() {
  TWaitFormState* w = WaitForm;
  WaitForm = nullptr;
  delete w;
}

}  // namespace platform
