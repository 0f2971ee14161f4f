#pragma once
// Thin owners of a thread, an event, a critical section and a priority boost.
#include "win.h"

namespace horlane {

class Thread {
public:
  Thread() = default;
  virtual ~Thread() { Close(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  virtual DWORD Run() = 0;
  bool Start();
  bool GetExitCode(DWORD& code) const;
  bool Terminate();
  bool Close();
  HANDLE Handle() const { return handle_; }

protected:
  // Runs on the thread after the body; threw = an exception escaped it.
  // The object may delete itself here: nothing touches it afterwards.
  virtual void Ended(bool threw) {}

private:
  static DWORD WINAPI Entry(void* param);
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

class Event {
public:
  ~Event() { Close(); }
  bool Create();
  bool Set();
  bool Close();
  HANDLE Handle() const { return handle_; }

private:
  HANDLE handle_ = nullptr;
};

class CriticalSection {
public:
  ~CriticalSection() { Delete(); }
  bool Init();
  bool Enter();
  bool Leave();
  bool Delete();

private:
  bool initialised_ = false;
  CRITICAL_SECTION cs_;
};

class PriorityBoost {
public:
  ~PriorityBoost() { End(); }
  void Begin();
  void End();

private:
  HANDLE thread_ = nullptr;
  int saved_ = THREAD_PRIORITY_ERROR_RETURN;
};

}  // namespace horlane
