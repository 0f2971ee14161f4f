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

void CreateWaitForm() {
  DestroyWaitForm();
  WaitForm = Factory() ? Factory()() : new TWaitFormState;
}

void DestroyWaitForm() {
  TWaitFormState* w = WaitForm;
  WaitForm = nullptr;
  delete w;
}

}  // namespace platform
