#pragma once
// The line has one user at a time. Whoever talks to the meter holds it from its first request to
// its close; the waits of that user serve events (timers; the user's input only where its wait
// window takes it), so a tick or a search that comes meanwhile finds the line taken and must not
// run inside the holder.
class TLineHold {
 public:
  // Takes the line when it is free.
  TLineHold();
  ~TLineHold();
  TLineHold(const TLineHold&) = delete;
  TLineHold& operator=(const TLineHold&) = delete;

  // False when another user had the line: nothing may go out then.
  bool Held() const { return FHeld; }
  static bool Taken();

 private:
  bool FHeld = false;
};
