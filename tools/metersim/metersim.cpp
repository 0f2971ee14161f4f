/*
 * Runs simulated meters behind a TCP listener or a pseudo-terminal, served by one line thread that
 * the Start methods launch. Bytes read from a line pass the modem layer if it is on and are cut
 * into frames; each frame is logged, answered by the addressed models and altered by matching
 * faults, and the result waits in a timed queue until it is written. Models, faults, log, modem
 * settings and lines are shared with the callers under one mutex, which the line thread gives up
 * while it polls. Stop joins that thread before it closes the descriptors.
 */
#include "metersim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "frame.h"
#include "model.h"

namespace metersim {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Bytes of an unfinished request are dropped after this much silence on the line.
constexpr int kGapMs = 200;
// More bytes than this without a complete frame are logged as one bad frame and dropped, so noise
// cannot grow the buffer.
constexpr size_t kMaxRx = 512;
// A modem's escape guard time (S12 = 50, in 1/50 s): silence before and after "+++".
constexpr int kEscapeGuardMs = 1000;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Command: no call, bytes are AT commands. Data: bytes go to the meters. OnlineCommand: the call
// is still up after an escape, and ATO returns to Data.
enum class ModemState { Command, Data, OnlineCommand };

// One open line, either an accepted TCP connection or the master side of the pseudo-terminal. Each
// has its own modem state, while register S7 and the dial replies are shared in Impl.
struct Endpoint {
  int fd = -1;
  bool socket = false;
  Bytes rx;
  SteadyClock::time_point lastRx;
  ModemState modem = ModemState::Command;
  bool modemEcho = true;
  std::string atLine;
  SteadyClock::time_point ringingUntil;  // a dial with a ringing time has not been answered yet
  SteadyClock::time_point lastDte;  // the last byte from the computer, in any state
  int escapePluses = 0;             // "+" held back as a possible escape
  SteadyClock::time_point escapeDue;  // the third "+" counts once the line is silent until then
  struct Out {
    SteadyClock::time_point due;
    Bytes bytes;
    bool drop = false;
  };
  std::deque<Out> out;
  Bytes writing;  // due bytes the descriptor has not taken yet
  bool closeMe = false;
};

struct ActiveFault {
  Fault f;
  int remaining;  // -1: until cleared
};

}  // namespace

// Apart from Run, the functions here do not lock mu; their callers hold it. Wake and stop can be
// used without it, as the pipe descriptors do not change and stop is atomic.
struct MeterSim::Impl {
  mutable std::mutex mu;
  mutable std::condition_variable logCv;
  mutable std::condition_variable sentCv;  // a turn of the line thread has written what was due
  // One default meter exists from the start, so index 0 is valid without AddMeter.
  std::vector<MeterModel> meters{1};
  std::vector<RequestRecord> log;
  std::vector<ActiveFault> faults;
  bool echo = false;
  bool modem = false;
  std::vector<std::string> dialReplies{"CONNECT 9600"};
  std::vector<std::string> modemCommands;
  int modemS7 = 50;
  int modemReplyDelayMs = 0;
  int modemDialDelayMs = 0;
  std::function<QDateTime()> clockSource;

  int listenFd = -1;
  uint16_t tcpPort = 0;
  int ptySlave = -1;
  std::string ptyPath;
  std::vector<std::unique_ptr<Endpoint>> eps;
  int wakeR = -1, wakeW = -1;
  std::thread thread;
  std::atomic<bool> stop{false};

  // Both ends are non-blocking: a full pipe cannot stall Wake, and the read loop that empties the
  // pipe ends with an error instead of waiting.
  Impl() {
    int p[2];
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) == 0) {
      wakeR = p[0];
      wakeW = p[1];
    }
  }
  ~Impl() {
    if (wakeR >= 0) close(wakeR);
    if (wakeW >= 0) close(wakeW);
  }

  // The PC's wall clock as the meter's clocks step from it.
  QDateTime Source() const { return MeterWallTime(clockSource ? clockSource() : QDateTime::currentDateTime()); }

  void Wake() {
    if (wakeW >= 0) {
      const char c = 1;
      [[maybe_unused]] ssize_t r = write(wakeW, &c, 1);
    }
  }

  // Creates the meters up to index i, so setters may name one that does not exist yet. Growth
  // moves the models, which ends the life of references taken earlier. MC returns null instead and
  // leaves the count alone.
  MeterModel& M(size_t i) {
    if (i >= meters.size()) meters.resize(i + 1);
    return meters[i];
  }
  const MeterModel* MC(size_t i) const { return i < meters.size() ? &meters[i] : nullptr; }

  // Called with mu held; the new thread waits for it before its first turn. After Stop the old
  // thread is joined, so a later start gets a fresh one.
  void EnsureThread() {
    if (thread.joinable()) return;
    stop = false;
    thread = std::thread([this] { Run(); });
  }

  // One whole frame received: log it, let the meters answer, apply the faults.
  // Returns the plan of what goes out on the line.
  struct Plan {
    Bytes answer;
    int delayMs = 0;
    int pieces = 1;
    int pauseMs = 0;
    bool drop = false;
    bool noCarrier = false;
  };

  // Decodes a frame, picks the faults that match its command and parameter, asks the addressed
  // meters and merges their answers. Bytes that do not decode are logged with crcOk false and use
  // up no fault.
  Plan Process(const Bytes& frame, bool withFaults) {
    Plan plan;
    RequestRecord rec;
    rec.raw = frame;
    rec.when = SteadyClock::now();
    const std::optional<DecodedRequest> req = DecodeRequest(frame);
    if (!req) {
      Log(std::move(rec));
      return plan;
    }
    rec.crcOk = true;
    rec.headerForm = req->headerForm;
    rec.extended = req->extended;
    rec.bySerial = req->bySerial;
    rec.address = req->address;
    rec.serialMask = req->serialMask;
    rec.sequence = req->sequence;
    rec.command = req->command;
    rec.parameter = req->parameter;
    rec.args = req->args;

    std::vector<Fault> active;
    if (withFaults) {
      for (auto it = faults.begin(); it != faults.end();) {
        const Fault& f = it->f;
        if ((f.command && *f.command != req->command) ||
            (f.parameter && *f.parameter != req->parameter)) {
          ++it;
          continue;
        }
        active.push_back(f);
        // The fault was copied to active first, so with count 1 it still acts on this request and
        // is then removed. A count of -1 is never reduced.
        if (it->remaining > 0 && --it->remaining == 0) it = faults.erase(it);
        else ++it;
      }
    }
    auto has = [&](FaultKind k) {
      return std::any_of(active.begin(), active.end(), [k](const Fault& f) { return f.kind == k; });
    };

    // Without the modem this fault changes nothing, though its count has been used.
    if (has(FaultKind::NoCarrier) && modem) {
      plan.noCarrier = true;
      Log(std::move(rec));
      return plan;
    }
    // These faults take effect before the meters are asked, so a write does not reach the models.
    // Silence and Drop win over Echo.
    if (has(FaultKind::Silence) || has(FaultKind::Drop) || has(FaultKind::Echo)) {
      plan.drop = has(FaultKind::Drop);
      if (has(FaultKind::Echo) && !has(FaultKind::Silence) && !plan.drop) plan.answer = frame;
      Log(std::move(rec));
      return plan;
    }

    // One reading of the clock serves all meters, so they act at the same moment.
    const QDateTime now = Source();
    std::vector<Bytes> answers;
    // Address 0 reaches every meter, and a mask with wildcards may fit several; Garble then turns
    // their answers into a collision.
    for (MeterModel& m : meters) {
      const bool addressed = req->bySerial ? SerialMatches(req->serialMask, m.serial)
                                           : (req->address == 0 || req->address == m.address);
      if (!addressed) continue;
      auto [status, data] = m.Handle(req->command, req->parameter, req->args, now);
      // The answer must fit a 256-byte frame.
      if (data.size() > 240) data.resize(240);
      if (has(FaultKind::Short))
        answers.push_back(BuildShortAnswer(*req, m.serial));
      else
        answers.push_back(BuildAnswer(*req, m.serial, status, data, has(FaultKind::Bit7),
                                      has(FaultKind::BadSequence) ? 1 : 0));
    }
    rec.answeredBy = int(answers.size());
    Log(std::move(rec));
    plan.answer = Garble(answers);
    if (plan.answer.empty()) return plan;
    if (has(FaultKind::BadCrc)) plan.answer.back() ^= 0xFF;
    // Delays add up, while for Split the last matching fault counts.
    for (const Fault& f : active) {
      if (f.kind == FaultKind::Delay) plan.delayMs += f.delayMs;
      if (f.kind == FaultKind::Split) {
        plan.pieces = std::max(1, f.pieces);
        plan.pauseMs = f.pauseMs;
      }
    }
    return plan;
  }

  void Log(RequestRecord&& rec) {
    log.push_back(std::move(rec));
    logCv.notify_all();
  }

  void Queue(Endpoint& ep, const Bytes& bytes, SteadyClock::time_point due, bool drop = false) {
    // Keep the queue in time order: nothing leaves before what was queued earlier.
    if (!ep.out.empty() && ep.out.back().due > due) due = ep.out.back().due;
    ep.out.push_back({due, bytes, drop});
  }
  void QueueText(Endpoint& ep, const std::string& s, SteadyClock::time_point due) {
    Queue(ep, Bytes(s.begin(), s.end()), due);
  }

  void QueuePlan(Endpoint& ep, const Plan& plan) {
    auto t = SteadyClock::now() + Ms(plan.delayMs);
    if (plan.noCarrier) {
      ep.modem = ModemState::Command;
      QueueText(ep, "\r\nNO CARRIER\r\n", t);
      return;
    }
    if (plan.drop) {
      // A pseudo-terminal has no connection to close, so there the fault amounts to silence.
      Queue(ep, {}, t, ep.socket);
      return;
    }
    const Bytes& a = plan.answer;
    if (a.empty()) return;
    const size_t pieces = std::min<size_t>(size_t(plan.pieces), a.size());
    // Rounding up can yield fewer pieces than asked: 10 bytes in 4 pieces go as 3, 3, 3, 1, and in
    // 6 pieces as five pairs.
    const size_t step = (a.size() + pieces - 1) / pieces;
    for (size_t off = 0; off < a.size(); off += step) {
      Queue(ep, Bytes(a.begin() + long(off), a.begin() + long(std::min(a.size(), off + step))), t);
      t += Ms(plan.pauseMs);
    }
  }

  // Handles one command line and queues its reply. Commands after AT are read from left to right
  // until the end or the first error, so ATE0S7=45 does both and gives a single OK.
  void ModemLine(Endpoint& ep, std::string line) {
    auto now = SteadyClock::now() + Ms(modemReplyDelayMs);
    for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
    // Like a Hayes modem, anything before the "AT" prefix (a stray "+++") is ignored.
    const size_t at = line.find("AT");
    if (at == std::string::npos) return;
    line.erase(0, at);
    const std::string body = line.substr(2);
    std::string reply = "OK";
    for (size_t i = 0; i < body.size() && reply != "ERROR";) {
      const char c = body[i++];
      auto digits = [&] {
        std::string d;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) d += body[i++];
        return d;
      };
      if (c == '&') {
        if (i < body.size()) ++i;
        digits();
      } else if (c == 'S') {
        // The length checks come before stoi, so it gets one to three digits and cannot overflow.
        // Only register 7 is stored: S7=45 sets it to 45 and S7= to 0; S7? is answered with a
        // plain OK.
        const std::string reg = digits();
        const bool set = i < body.size() && body[i] == '=';
        if (i < body.size() && (body[i] == '=' || body[i] == '?')) ++i;
        const std::string value = digits();
        if (reg.empty() || reg.size() > 3 || std::stoi(reg) > 255 || value.size() > 3 ||
            (!value.empty() && std::stoi(value) > 255))
          reply = "ERROR";
        else if (set && reg == "7")
          modemS7 = value.empty() ? 0 : std::stoi(value);
      } else if (c == 'E') {
        ep.modemEcho = digits() != "0";
      } else if (c == 'H') {
        digits();
        ep.modem = ModemState::Command;
      } else if (c == 'O') {
        digits();
        if (ep.modem == ModemState::OnlineCommand) {
          ep.modem = ModemState::Data;
          reply = "CONNECT 9600";
        } else {
          reply = "NO CARRIER";
        }
      } else if (c == 'D') {
        // Dialling takes the rest of the line as the number, so no OK follows. The replies come
        // 100 ms apart after the dial delay, and the first one starting with CONNECT ends the list
        // and switches to Data at once; ringingUntil covers the time the far end still rings.
        auto t = now + Ms(modemDialDelayMs);
        ep.ringingUntil = t;
        for (const std::string& r : dialReplies) {
          t += Ms(100);
          QueueText(ep, "\r\n" + r + "\r\n", t);
          if (r.rfind("CONNECT", 0) == 0) {
            ep.modem = ModemState::Data;
            break;
          }
        }
        return;
      } else if (std::isalpha(static_cast<unsigned char>(c))) {
        digits();
      } else if (c != ' ') {
        reply = "ERROR";  // no Hayes command starts with this character
      }
    }
    QueueText(ep, "\r\n" + reply + "\r\n", now);
  }

  void OnBytes(Endpoint& ep, const uint8_t* p, size_t n) {
    const auto now = SteadyClock::now();
    if (modem && ep.modem == ModemState::Data && now < ep.ringingUntil) {
      // Like a real modem, any character while the far end still rings ends the dial: the
      // call never comes up.
      ep.ringingUntil = {};
      ep.lastDte = now;
      // Removes the replies still to come, CONNECT among them; bytes already due are sent.
      std::erase_if(ep.out, [&](const Endpoint::Out& o) { return o.due > now; });
      ep.modem = ModemState::Command;
      QueueText(ep, "\r\nNO CARRIER\r\n", now);
      return;
    }
    if (modem && ep.modem != ModemState::Data) {
      ep.lastDte = now;
      for (size_t i = 0; i < n; ++i) {
        const char c = char(p[i]);
        if (ep.modemEcho) Queue(ep, Bytes{p[i]}, now);
        if (c == '\r') {
          std::string line;
          line.swap(ep.atLine);
          modemCommands.push_back(line + '\r');
          ModemLine(ep, line);
        } else if (c != '\n' && ep.atLine.size() < 128) {
          ep.atLine += c;
        }
      }
      return;
    }
    if (!modem) {
      OnData(ep, p, n, now);
      return;
    }
    // A Hayes escape is "+++" with the guard time of silence before and after it; anything
    // else, also a "+" too soon after other bytes, is data for the far end.
    Bytes data;
    const auto guard = Ms(kEscapeGuardMs);
    for (size_t i = 0; i < n; ++i) {
      // Only the first plus needs silence before it. As lastDte moves on with each byte, the
      // pluses in A+++ are plain data even when all arrive in one read.
      const bool first = ep.escapePluses == 0 && now - ep.lastDte >= guard;
      if (p[i] == '+' && (first || (ep.escapePluses > 0 && ep.escapePluses < 3))) {
        if (++ep.escapePluses == 3) ep.escapeDue = now + guard;
      } else {
        // Pluses held back turn out to be data and go ahead of the byte that proved it. A fourth
        // plus ends up here too, so ++++ is passed on whole.
        data.insert(data.end(), size_t(ep.escapePluses), uint8_t('+'));
        ep.escapePluses = 0;
        data.push_back(p[i]);
      }
      ep.lastDte = now;
    }
    if (!data.empty()) OnData(ep, data.data(), data.size(), now);
  }

  // The guard time after "+++" has passed in silence: the modem takes commands again.
  void CheckEscape(Endpoint& ep, SteadyClock::time_point now) {
    if (ep.escapePluses < 3 || now < ep.escapeDue) return;
    ep.escapePluses = 0;
    // A remote hang-up may have ended the call during the guard time.
    if (ep.modem != ModemState::Data) return;
    ep.modem = ModemState::OnlineCommand;
    modemCommands.push_back("+++");
    QueueText(ep, "\r\nOK\r\n", now);
  }

  void OnData(Endpoint& ep, const uint8_t* p, size_t n, SteadyClock::time_point now) {
    if (echo) Queue(ep, Bytes(p, p + n), now);
    ep.rx.insert(ep.rx.end(), p, p + n);
    ep.lastRx = now;
    // One read may bring several frames, or the end of one begun earlier; what is left stays in rx
    // for the next read.
    while (!ep.rx.empty()) {
      const size_t len = FrameLength(ep.rx);
      if (len == 0) break;
      Bytes frame(ep.rx.begin(), ep.rx.begin() + long(len));
      ep.rx.erase(ep.rx.begin(), ep.rx.begin() + long(len));
      QueuePlan(ep, Process(frame, true));
    }
    if (ep.rx.size() > kMaxRx) {
      Process(ep.rx, false);  // logged as a bad frame
      ep.rx.clear();
    }
  }

  void Flush(Endpoint& ep) {
    const auto now = SteadyClock::now();
    while (!ep.out.empty() && ep.out.front().due <= now) {
      if (ep.out.front().drop) {
        // Whatever was queued behind the drop is discarded, and Run closes the connection in the
        // same turn.
        ep.closeMe = true;
        ep.out.clear();
        return;
      }
      ep.writing.insert(ep.writing.end(), ep.out.front().bytes.begin(), ep.out.front().bytes.end());
      ep.out.pop_front();
    }
    while (!ep.writing.empty()) {
      const ssize_t w = ep.socket ? send(ep.fd, ep.writing.data(), ep.writing.size(), MSG_NOSIGNAL)
                                  : write(ep.fd, ep.writing.data(), ep.writing.size());
      if (w > 0) {
        ep.writing.erase(ep.writing.begin(), ep.writing.begin() + w);
        continue;
      }
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      // A real error ends a TCP connection; the pseudo-terminal line stays open and loses only
      // these bytes.
      if (ep.socket) ep.closeMe = true;
      ep.writing.clear();
      break;
    }
  }

  void CloseEndpoint(Endpoint& ep) {
    if (ep.fd >= 0) {
      if (ep.socket) shutdown(ep.fd, SHUT_RDWR);
      close(ep.fd);
    }
    ep.fd = -1;
  }

  // Each turn gathers descriptors and the next deadline under the mutex, polls without it, then
  // reads, runs the timers, writes and closes with it held again.
  void Run() {
    std::vector<pollfd> fds;
    while (!stop) {
      int timeout = 50;
      {
        std::lock_guard lk(mu);
        fds.clear();
        fds.push_back({wakeR, POLLIN, 0});
        if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
        const auto now = SteadyClock::now();
        for (auto& ep : eps) {
          short ev = POLLIN;
          // Asked for only while bytes wait, since an idle line is normally writable and poll
          // would return at once.
          if (!ep->writing.empty()) ev |= POLLOUT;
          fds.push_back({ep->fd, ev, 0});
          if (!ep->out.empty()) {
            auto ms = std::chrono::duration_cast<Ms>(ep->out.front().due - now).count();
            // Sleeps until the first entry is due: 0 if it is overdue, and no longer than the
            // present timeout.
            timeout = std::clamp(int(ms), 0, timeout);
          }
          if (!ep->rx.empty()) timeout = std::min(timeout, 20);
          if (ep->escapePluses == 3) {
            // The cast cuts fractions off, so one more millisecond keeps poll from waking just
            // before the deadline.
            auto ms = std::chrono::duration_cast<Ms>(ep->escapeDue - now).count() + 1;
            timeout = std::clamp(int(ms), 0, timeout);
          }
        }
      }
      const int r = poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno != EINTR) break;
      std::lock_guard lk(mu);
      for (const pollfd& pf : fds) {
        if (!pf.revents) continue;
        if (pf.fd == wakeR) {
          char buf[64];
          while (read(wakeR, buf, sizeof buf) > 0) {
          }
          continue;
        }
        if (pf.fd == listenFd && listenFd >= 0) {
          const int c = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (c >= 0) {
            int one = 1;
            // Without this, TCP may hold back a small piece and join it with the next, undoing
            // Split.
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto ep = std::make_unique<Endpoint>();
            ep->fd = c;
            ep->socket = true;
            eps.push_back(std::move(ep));
          }
          continue;
        }
        // The lines may have changed while the mutex was free during poll, so they are looked up
        // by descriptor.
        auto it = std::find_if(eps.begin(), eps.end(), [&](auto& e) { return e->fd == pf.fd; });
        if (it == eps.end()) continue;
        Endpoint& ep = **it;
        if (pf.revents & (POLLIN | POLLHUP | POLLERR)) {
          uint8_t buf[4096];
          const ssize_t n = read(ep.fd, buf, sizeof buf);
          if (n > 0) {
            OnBytes(ep, buf, size_t(n));
          } else if (ep.socket && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
            // End of stream or a hard error closes a TCP connection only; the pseudo-terminal
            // keeps serving later clients.
            ep.closeMe = true;
          }
        }
      }
      const auto now = SteadyClock::now();
      for (auto& ep : eps) {
        CheckEscape(*ep, now);
        if (!ep->rx.empty() && now - ep->lastRx > Ms(kGapMs)) {
          Process(ep->rx, false);  // an unfinished frame: logged as bad
          ep->rx.clear();
        }
        if (!ep->closeMe) Flush(*ep);
      }
      for (auto it = eps.begin(); it != eps.end();) {
        if ((*it)->closeMe) {
          CloseEndpoint(**it);
          it = eps.erase(it);
        } else {
          ++it;
        }
      }
      sentCv.notify_all();
    }
  }
};

// ---------------------------------------------------------------------------------------

MeterSim::MeterSim() : d(std::make_unique<Impl>()) {}

MeterSim::~MeterSim() { Stop(); }

bool MeterSim::LoadFixtureText(const std::string& text, std::string* error, size_t meter) {
  std::lock_guard lk(d->mu);
  // Parsing into a separate model leaves the meter as it was when the text is faulty.
  MeterModel m;
  if (!ParseFixture(text, m, error, d->Source())) return false;
  d->M(meter) = std::move(m);
  return true;
}

namespace {

// Reads a fixture file with its "include NAME" lines replaced by the named files (relative to
// the including file), so a fixture can be put together from one file per tab.
bool ReadFixtureFile(const std::string& path, std::string& text, std::string* error, int depth = 0) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open";
    return false;
  }
  // Also ends a fixture that includes itself.
  if (depth > 8) {
    if (error) *error = path + ": includes nested too deep";
    return false;
  }
  const std::string dir = path.find('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/') + 1);
  std::string line;
  while (std::getline(in, line)) {
    // The trimmed copy only serves to recognise an include; other lines are kept as they are.
    std::string t = line;
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) t.pop_back();
    if (t.rfind("include ", 0) == 0) {
      std::string name = t.substr(8);
      name.erase(0, name.find_first_not_of(" \t"));
      // Names are relative to the including file: c.txt in fx/a.txt is read as fx/c.txt, while a
      // name with a leading slash is left alone.
      if (!ReadFixtureFile(name.rfind('/', 0) == 0 ? name : dir + name, text, error, depth + 1)) return false;
      continue;
    }
    text += line;
    text += '\n';
  }
  return true;
}

}  // namespace

bool MeterSim::LoadFixtureFile(const std::string& path, std::string* error, size_t meter) {
  std::string text;
  if (!ReadFixtureFile(path, text, error)) return false;
  std::string why;
  if (LoadFixtureText(text, &why, meter)) return true;
  if (error) *error = path + ": " + why;
  return false;
}

size_t MeterSim::AddMeter(const std::string& fixtureText, std::string* error) {
  size_t index;
  {
    // The block frees the mutex before LoadFixtureText locks it again; it is not recursive. The
    // meter and its index remain even when the fixture fails.
    std::lock_guard lk(d->mu);
    index = d->meters.size();
    d->meters.emplace_back();
  }
  if (!fixtureText.empty()) LoadFixtureText(fixtureText, error, index);
  return index;
}

size_t MeterSim::MeterCount() const {
  std::lock_guard lk(d->mu);
  return d->meters.size();
}

void MeterSim::SetAnswer(uint8_t command, uint8_t parameter, const Bytes& index, const Bytes& data,
                         uint8_t status, size_t meter) {
  std::lock_guard lk(d->mu);
  d->M(meter).Set({command, parameter, index, status, data});
}

// Asks the model directly, without frames, log or faults. An unknown meter gives status 2 and no
// data.
std::pair<uint8_t, Bytes> MeterSim::Lookup(uint8_t command, uint8_t parameter, const Bytes& index,
                                           size_t meter) const {
  std::lock_guard lk(d->mu);
  const MeterModel* m = d->MC(meter);
  if (!m) return {2, {}};
  MeterModel copy = *m;  // reads never change the model, but Handle is not const
  return copy.Handle(command, parameter, index, d->Source());
}

void MeterSim::SetSerial(const std::string& serial8, size_t meter) {
  std::lock_guard lk(d->mu);
  std::string s = serial8.substr(0, 8);
  s.resize(8, '0');
  d->M(meter).serial = s;
}

std::string MeterSim::Serial(size_t meter) const {
  std::lock_guard lk(d->mu);
  const MeterModel* m = d->MC(meter);
  return m ? m->serial : std::string();
}

void MeterSim::SetNetAddress(uint8_t address, size_t meter) {
  std::lock_guard lk(d->mu);
  d->M(meter).address = address;
}

void MeterSim::SetPassword(int level, const std::string& password8, size_t meter) {
  if (level < 0 || level > 1) return;
  std::lock_guard lk(d->mu);
  d->M(meter).passwords[level] = PadPassword(password8);
}

std::string MeterSim::Password(int level, size_t meter) const {
  std::lock_guard lk(d->mu);
  const MeterModel* m = d->MC(meter);
  return m && level >= 0 && level <= 1 ? m->passwords[level] : std::string();
}

// Stores the text with a closing zero byte as the answer to command 3, parameter 20. SetAnswer
// locks the mutex, so it must not be held here.
void MeterSim::SetVersion(const std::string& versionText, size_t meter) {
  Bytes data(versionText.begin(), versionText.end());
  data.push_back(0);
  SetAnswer(3, 20, {}, data, 0, meter);
}

int MeterSim::AccessLevel(size_t meter) const {
  std::lock_guard lk(d->mu);
  const MeterModel* m = d->MC(meter);
  return m ? m->access : -1;
}

void MeterSim::SetClockOffset(int64_t seconds, size_t meter) {
  std::lock_guard lk(d->mu);
  d->M(meter).clockOffset = seconds;
}

// Stores a difference, so the clock keeps running: 12:05:00 set at 12:00:00 gives an offset of 300
// seconds.
void MeterSim::SetClock(const QDateTime& meterNow, size_t meter) {
  std::lock_guard lk(d->mu);
  d->M(meter).clockOffset = d->Source().secsTo(MeterWallTime(meterNow));
}

QDateTime MeterSim::Clock(size_t meter) const {
  std::lock_guard lk(d->mu);
  const MeterModel* m = d->MC(meter);
  return m ? m->Clock(d->Source()) : QDateTime();
}

// The source is called with the mutex held, so it must not call back into this object. An empty
// function returns to the system time.
void MeterSim::SetClockSource(std::function<QDateTime()> source) {
  std::lock_guard lk(d->mu);
  d->clockSource = std::move(source);
}

void MeterSim::SetEcho(bool on) {
  std::lock_guard lk(d->mu);
  d->echo = on;
}

void MeterSim::SetModem(bool on) {
  std::lock_guard lk(d->mu);
  d->modem = on;
}

void MeterSim::SetModemDialReplies(const std::vector<std::string>& replies) {
  std::lock_guard lk(d->mu);
  d->dialReplies = replies;
}

bool MeterSim::ModemConnected() const {
  std::lock_guard lk(d->mu);
  return std::any_of(d->eps.begin(), d->eps.end(),
                     [](auto& e) { return e->modem != ModemState::Command; });
}

void MeterSim::ModemHangUpRemote() {
  {
    std::lock_guard lk(d->mu);
    for (auto& ep : d->eps) {
      if (ep->modem == ModemState::Command) continue;
      ep->modem = ModemState::Command;
      d->QueueText(*ep, "\r\nNO CARRIER\r\n", SteadyClock::now());
    }
  }
  // Ends the poll, so the text leaves now and not at the next timeout.
  d->Wake();
}

std::vector<std::string> MeterSim::ModemCommands() const {
  std::lock_guard lk(d->mu);
  return d->modemCommands;
}

void MeterSim::ClearModemCommands() {
  std::lock_guard lk(d->mu);
  d->modemCommands.clear();
}

int MeterSim::ModemS7() const {
  std::lock_guard lk(d->mu);
  return d->modemS7;
}

void MeterSim::SetModemReplyDelay(int ms) {
  std::lock_guard lk(d->mu);
  d->modemReplyDelayMs = std::max(0, ms);
}

void MeterSim::SetModemDialDelay(int ms) {
  std::lock_guard lk(d->mu);
  d->modemDialDelayMs = std::max(0, ms);
}

void MeterSim::SetFault(const Fault& fault) {
  std::lock_guard lk(d->mu);
  if (fault.kind == FaultKind::None) return;
  d->faults.push_back({fault, fault.count > 0 ? fault.count : -1});
}

void MeterSim::ClearFaults() {
  std::lock_guard lk(d->mu);
  d->faults.clear();
}

// Listens on the loopback interface and returns the bound port, or 0 on failure. A second call
// returns the port in use, whatever it asks for.
uint16_t MeterSim::StartTcp(uint16_t port) {
  std::lock_guard lk(d->mu);
  if (d->listenFd >= 0) return d->tcpPort;
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // getsockname reads back the port the system chose when 0 was requested.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    return 0;
  }
  d->listenFd = s;
  d->tcpPort = ntohs(a.sin_port);
  d->EnsureThread();
  d->Wake();
  return d->tcpPort;
}

std::string MeterSim::StartPty() {
  std::lock_guard lk(d->mu);
  if (d->ptySlave >= 0) return d->ptyPath;
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    // Raw mode stops the terminal from echoing, buffering lines or translating CR and LF, which
    // would alter binary frames.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave, TCSANOW, &t);
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(master);
  // The slave stays open here so that the line survives clients opening and closing it.
  d->ptySlave = slave;
  d->ptyPath = name;
  auto ep = std::make_unique<Endpoint>();
  ep->fd = master;
  d->eps.push_back(std::move(ep));
  d->EnsureThread();
  d->Wake();
  return d->ptyPath;
}

void MeterSim::DropConnections() {
  {
    std::lock_guard lk(d->mu);
    for (auto& ep : d->eps)
      if (ep->socket) ep->closeMe = true;
  }
  d->Wake();
  // Closed by the I/O thread within one turn; wait for it, bounded.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lk(d->mu);
      if (std::none_of(d->eps.begin(), d->eps.end(), [](auto& e) { return e->socket; })) return;
    }
    // With 200 rounds this gives up after about one second.
    std::this_thread::sleep_for(Ms(5));
  }
}

// The mutex must not be held during join, because the thread needs it to finish its turn.
// Descriptors are closed only after that, when nobody polls them. Models, log and faults survive,
// a second call changes nothing, and the Start methods can open lines again.
void MeterSim::Stop() {
  d->stop = true;
  d->Wake();
  if (d->thread.joinable()) d->thread.join();
  std::lock_guard lk(d->mu);
  for (auto& ep : d->eps) d->CloseEndpoint(*ep);
  d->eps.clear();
  if (d->listenFd >= 0) close(d->listenFd);
  if (d->ptySlave >= 0) close(d->ptySlave);
  d->listenFd = d->ptySlave = -1;
  d->tcpPort = 0;
  d->ptyPath.clear();
}

uint16_t MeterSim::TcpPort() const {
  std::lock_guard lk(d->mu);
  return d->tcpPort;
}

std::string MeterSim::PtyPath() const {
  std::lock_guard lk(d->mu);
  return d->ptyPath;
}

std::vector<RequestRecord> MeterSim::Requests() const {
  std::lock_guard lk(d->mu);
  return d->log;
}

size_t MeterSim::RequestCount() const {
  std::lock_guard lk(d->mu);
  return d->log.size();
}

void MeterSim::ClearRequests() {
  std::lock_guard lk(d->mu);
  d->log.clear();
}

// Counts entries since the last ClearRequests, not since this call, and returns at once if there
// are enough.
bool MeterSim::WaitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock lk(d->mu);
  return d->logCv.wait_for(lk, Ms(std::max(0, timeoutMs)), [&] { return d->log.size() >= n; });
}

// True once no line has anything queued, delayed answers included, or when no line is open. Sent
// means handed to the system, not read by the client.
bool MeterSim::WaitForSent(int timeoutMs) const {
  std::unique_lock lk(d->mu);
  return d->sentCv.wait_for(lk, Ms(std::max(0, timeoutMs)), [&] {
    return std::all_of(d->eps.begin(), d->eps.end(),
                       [](const auto& ep) { return ep->out.empty() && ep->writing.empty(); });
  });
}

// Runs a frame through the meters with no line, modem or faults; the request is still logged, and
// writes change the models.
Bytes MeterSim::HandleFrame(const Bytes& frame) {
  std::lock_guard lk(d->mu);
  return d->Process(frame, false).answer;
}

// Turns text such as split:3:20,count=2,cmd=5 into a fault: the name with its values first, then
// options in any order. Nullopt is returned for an unknown name or option, or a bad number.
std::optional<Fault> ParseFault(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  std::string p;
  while (std::getline(ss, p, ',')) parts.push_back(p);
  if (parts.empty()) return std::nullopt;
  auto num = [](const std::string& s, int& v) {
    try {
      size_t used = 0;
      // Base 0 accepts hexadecimal, so 0x45 is 69, and reads 010 as octal 8. The length check
      // rejects trailing characters as in 5x.
      v = std::stoi(s, &used, 0);
      return used == s.size() && v >= 0;
    } catch (...) {
      return false;
    }
  };
  Fault f;
  std::vector<std::string> k;
  std::stringstream ks(parts[0]);
  while (std::getline(ks, p, ':')) k.push_back(p);
  if (k.empty()) return std::nullopt;
  static const std::pair<const char*, FaultKind> kNames[] = {
      {"silence", FaultKind::Silence}, {"badcrc", FaultKind::BadCrc}, {"echo", FaultKind::Echo},
      {"split", FaultKind::Split},     {"delay", FaultKind::Delay},   {"drop", FaultKind::Drop},
      {"short", FaultKind::Short},     {"bit7", FaultKind::Bit7},     {"badseq", FaultKind::BadSequence},
      {"nocarrier", FaultKind::NoCarrier}};
  for (auto& [name, kind] : kNames)
    if (k[0] == name) f.kind = kind;
  if (f.kind == FaultKind::None) return std::nullopt;
  if (f.kind == FaultKind::Delay) {
    if (k.size() != 2 || !num(k[1], f.delayMs)) return std::nullopt;
  } else if (f.kind == FaultKind::Split) {
    if (k.size() < 2 || k.size() > 3 || !num(k[1], f.pieces) || f.pieces < 1) return std::nullopt;
    if (k.size() == 3 && !num(k[2], f.pauseMs)) return std::nullopt;
  } else if (k.size() != 1) {
    return std::nullopt;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = parts[i].substr(0, eq);
    int v;
    if (!num(parts[i].substr(eq + 1), v)) return std::nullopt;
    if (key == "count") f.count = v;
    else if (key == "cmd" && v < 256) f.command = uint8_t(v);
    else if (key == "param" && v < 256) f.parameter = uint8_t(v);
    else return std::nullopt;
  }
  return f;
}

}  // namespace metersim
