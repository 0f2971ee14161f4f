/*
 * Wraps a Win32 thread, a manual-reset event, a critical section and a temporary priority boost.
 * Start hands the object to Entry, which calls Run and then Ended on the new thread, even when Run
 * throws. Calls on something not created or already closed return false.
 */
#include "thread.h"

namespace horlane {

bool Thread::Start() {
  if (handle_) return false;
  // The new thread may run before handle_ is assigned, so Run must not depend on Handle.
  handle_ = CreateThread(nullptr, 0, &Thread::Entry, this, 0, &id_);
  return handle_ != nullptr;
}

DWORD WINAPI Thread::Entry(void* param) {
  auto* t = static_cast<Thread*>(param);
  DWORD code = 0;
  bool threw = false;
  try {
    code = t->Run();
  } catch (...) {
    code = 0;
    threw = true;
  }
  // The object may be gone after this call, so the exit code is held in a local.
  t->Ended(threw);
  return code;
}

bool Thread::GetExitCode(DWORD& code) const {
  return handle_ && GetExitCodeThread(handle_, &code) != FALSE;
}

bool Thread::Terminate() { return handle_ && TerminateThread(handle_, 0) != FALSE; }

bool Thread::Close() {
  if (!handle_) return false;
  const bool ok = CloseHandle(handle_) != FALSE;
  handle_ = nullptr;
  id_ = 0;
  return ok;
}

bool Event::Create() {
  if (handle_) return false;
  // Manual reset: once set, the event satisfies every later wait.
  handle_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return handle_ != nullptr;
}

bool Event::Set() { return handle_ && SetEvent(handle_) != FALSE; }

bool Event::Close() {
  if (!handle_) return false;
  const bool ok = CloseHandle(handle_) != FALSE;
  handle_ = nullptr;
  return ok;
}

bool CriticalSection::Init() {
  if (initialised_) return false;
  try {
    InitializeCriticalSection(&cs_);
  } catch (...) {
    return false;
  }
  initialised_ = true;
  return true;
}

// Since Windows Vista EnterCriticalSection does not raise on a long wait;
// true means the lock is held.
bool CriticalSection::Enter() {
  if (!initialised_) return false;
  EnterCriticalSection(&cs_);
  return true;
}

bool CriticalSection::Leave() {
  if (!initialised_) return false;
  LeaveCriticalSection(&cs_);
  return true;
}

bool CriticalSection::Delete() {
  if (!initialised_) return false;
  DeleteCriticalSection(&cs_);
  initialised_ = false;
  return true;
}

void PriorityBoost::Begin() {
  // This pseudo handle means the calling thread, so End must run on the same thread as Begin.
  thread_ = GetCurrentThread();
  saved_ = GetThreadPriority(thread_);
  if (saved_ != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread_, THREAD_PRIORITY_TIME_CRITICAL);
}

void PriorityBoost::End() {
  if (thread_ && saved_ != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread_, saved_);
  thread_ = nullptr;
  saved_ = THREAD_PRIORITY_ERROR_RETURN;
}

}  // namespace horlane
