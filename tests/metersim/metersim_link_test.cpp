// The test meter over its links: raw bytes over loopback TCP and a pseudo-terminal, the echoing
// line, the modem front, every fault mode and the program itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "metersim.h"
#include "wire.h"

using wire::Bytes;

namespace {

// Address 5 is the one the requests below carry. Parameter 24 answers with eight data bytes: four
// from u32:1000, two from u16:1000 and the two literal zeros. The lengths 8 and 14 in the tests
// follow from this line.
const char* kFixture = R"(
serial 12345678
address 5
version 3.24
read 24 = u32:1000 u16:1000 00 00
)";

// [5][3][20][0] "3.24" 0 and the CRC
const Bytes kVersionRequest = wire::Plain(5, {3, 20, 0, 0, 0});
// Four leading bytes (address 5, then 3, 20, 0), the five bytes of "3.24" with its closing zero,
// and two of CRC: 11 in all.
const size_t kVersionAnswer = 4 + 5 + 2;

// Connects to the loopback address only. The caller owns the returned descriptor; a refused
// connection gives -1 with the socket already closed.
int ConnectTcp(uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Raw mode is what lets binary frames through: a terminal in its default mode would echo input,
// translate carriage returns and hold bytes back until a line ends. O_NOCTTY keeps the terminal
// from becoming the test program's controlling one. The caller closes the descriptor.
int OpenPty(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Gives each test its own meter and one open connection to it. Port 0 lets the system pick a free
// port, so tests running side by side do not collide. A test that loses its connection must close
// fd and store the new one there, because TearDown closes whatever fd holds.
struct Tcp : ::testing::Test {
  metersim::MeterSim sim;
  int fd = -1;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(kFixture, &error)) << error;
    const uint16_t port = sim.StartTcp(0);
    ASSERT_NE(port, 0);
    EXPECT_EQ(sim.TcpPort(), port);
    fd = ConnectTcp(port);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    // fd is still -1 when SetUp stopped before connecting; TearDown runs in that case too.
    if (fd >= 0) close(fd);
    sim.Stop();
  }
  // Sends one request and collects up to `want` bytes within `ms`. The send is checked with EXPECT
  // because ASSERT returns without a value and cannot be used in a function that returns one. A
  // caller expecting silence passes a short time, since the whole of it is waited out.
  Bytes Exchange(const Bytes& req, size_t want = kVersionAnswer, int ms = 2000) {
    EXPECT_TRUE(wire::Send(fd, req));
    return wire::Receive(fd, want, ms);
  }
};

TEST_F(Tcp, PlainExchangeAndRequestLog) {
  const Bytes ans = Exchange(kVersionRequest);
  EXPECT_EQ(ans, wire::Plain(5, {3, 20, 0, '3', '.', '2', '4', 0}));
  // Two requests in one segment are two frames.
  Bytes two = wire::Plain(5, {3, 24, 0, 0, 0});
  two.insert(two.end(), kVersionRequest.begin(), kVersionRequest.end());
  // The answer for parameter 24 takes 4 + 8 + 2 = 14 bytes and the version answer 11, so 25 bytes
  // show that both frames were answered.
  const Bytes both = Exchange(two, 4 + 8 + 2 + kVersionAnswer);
  EXPECT_EQ(both.size(), 4 + 8 + 2 + kVersionAnswer);
  // Three entries: the single exchange at the start and the two frames sent together.
  ASSERT_TRUE(sim.WaitForRequests(3, 2000));
  const auto log = sim.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].raw, kVersionRequest);
  EXPECT_TRUE(log[0].crcOk);
  EXPECT_FALSE(log[0].headerForm);
  EXPECT_EQ(log[0].address, 5);
  EXPECT_EQ(log[0].command, 3);
  EXPECT_EQ(log[0].parameter, 20);
  EXPECT_EQ(log[0].args, (Bytes{0, 0, 0}));
  EXPECT_EQ(log[1].parameter, 24);
  sim.ClearRequests();
  EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(Tcp, UnfinishedFrameIsDroppedAfterSilenceAndLogged) {
  // Half of the eight-byte request: address, command, parameter and one argument byte. The log
  // entry appears once silence has ended the frame, so the full request sent afterwards is read
  // from its own first byte and not as the rest of this one.
  const Bytes part(kVersionRequest.begin(), kVersionRequest.begin() + 4);
  ASSERT_TRUE(wire::Send(fd, part));
  ASSERT_TRUE(sim.WaitForRequests(1, 2000));
  EXPECT_FALSE(sim.Requests()[0].crcOk);
  EXPECT_EQ(sim.Requests()[0].raw, part);
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
}

TEST_F(Tcp, GarbageNeverStopsTheLine) {
  // The fixed seed gives the same junk on every run, so a failure can be repeated. Each round
  // sends 1 to 700 bytes.
  std::mt19937 rnd(7);
  for (int round = 0; round < 20; ++round) {
    Bytes junk(1 + rnd() % 700);
    for (uint8_t& b : junk) b = uint8_t(rnd());
    ASSERT_TRUE(wire::Send(fd, junk));
  }
  // Whatever the junk did, the line is back after a pause.
  wire::Receive(fd, 100000, 500);
  // The junk left entries of its own in the log. The receive before this has also drained any
  // answers it provoked, which would otherwise be taken for the reply to the next request.
  sim.ClearRequests();
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
}

struct FaultCase {
  const char* spec;
  // Gets the bytes that arrived and whether the meter closed the connection, which is what tells
  // "drop" from "silence": both leave the answer empty.
  std::function<void(const Bytes& answer, bool closed)> check;
};

// For each fault, one exchange shows its effect and a second one on the same meter shows that it
// has gone. In the table, "bit7" turns command 3 into 0x83 under a CRC that matches the changed
// frame, while "badcrc" leaves every byte but the last two as they were.
TEST_F(Tcp, EachFaultMode) {
  const Bytes good = wire::Plain(5, {3, 20, 0, '3', '.', '2', '4', 0});
  const FaultCase cases[] = {
      {"silence", [](const Bytes& a, bool closed) { EXPECT_TRUE(a.empty()); EXPECT_FALSE(closed); }},
      {"badcrc",
       [&](const Bytes& a, bool) {
         // The size has to be right before the comparison below steps back two bytes from the end.
         ASSERT_EQ(a.size(), good.size());
         EXPECT_FALSE(wire::CrcOk(a, false));
         EXPECT_TRUE(std::equal(a.begin(), a.end() - 2, good.begin()));
       }},
      {"echo", [](const Bytes& a, bool) { EXPECT_EQ(a, kVersionRequest); }},
      {"short", [](const Bytes& a, bool) { EXPECT_EQ(a, wire::Plain(5, {3, 20})); }},
      {"bit7", [](const Bytes& a, bool) { EXPECT_EQ(a, wire::Plain(5, {0x83, 20, 0, '3', '.', '2', '4', 0})); }},
      {"delay:50", [&](const Bytes& a, bool) { EXPECT_EQ(a, good); }},
      {"drop", [](const Bytes& a, bool closed) { EXPECT_TRUE(a.empty()); EXPECT_TRUE(closed); }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.spec);
    // The count is added to each text, so "delay:50" is parsed as "delay:50,count=1".
    auto f = metersim::ParseFault(std::string(c.spec) + ",count=1");
    ASSERT_TRUE(f);
    sim.SetFault(*f);
    ASSERT_TRUE(wire::Send(fd, kVersionRequest));
    bool closed = false;
    // The limit of 400 ms leaves room for the 50 ms delay. "silence" and "short" use all of it, as
    // fewer than 11 bytes come.
    const Bytes a = wire::Receive(fd, good.size(), 400, &closed);
    c.check(a, closed);
    // After "drop" the old socket is dead, so the clean exchange below needs a new connection.
    if (closed) {
      close(fd);
      fd = ConnectTcp(sim.TcpPort());
      ASSERT_GE(fd, 0);
    }
    // A fault with count=1 is spent: the next exchange is clean.
    EXPECT_EQ(Exchange(kVersionRequest), good);
  }
}

TEST_F(Tcp, SplitAnswerArrivesInPieces) {
  // Three pieces with 150 ms between them, long enough for the reader to see each as a chunk of
  // its own. No count is given, so the fault stays until ClearFaults.
  sim.SetFault(*metersim::ParseFault("split:3:150"));
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  const auto chunks = wire::ReceiveChunks(fd, kVersionAnswer, 3000);
  Bytes all;
  for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(all, wire::Plain(5, {3, 20, 0, '3', '.', '2', '4', 0}));
  EXPECT_EQ(chunks.size(), 3u);
  sim.ClearFaults();
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
}

TEST_F(Tcp, DelayHoldsTheAnswerBack) {
  sim.SetFault(*metersim::ParseFault("delay:400,count=1"));
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  // Nothing may come in the first 100 ms of the 400; the next receive then gets the whole answer,
  // late but complete.
  EXPECT_TRUE(wire::Receive(fd, 1, 100).empty());
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 3000).size(), kVersionAnswer);
}

TEST_F(Tcp, WaitForSentReturnsOnceAHeldAnswerIsOnTheLine) {
  sim.SetFault(*metersim::ParseFault("delay:300,count=1"));
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  // The frame must have reached the meter first, so that there is an answer for WaitForSent to
  // wait for.
  ASSERT_TRUE(sim.WaitForRequests(1, 2000));
  ASSERT_TRUE(sim.WaitForSent(3000));
  // 50 ms is far less than the 300 ms delay, so the answer is read in time only if WaitForSent did
  // not return early.
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 50).size(), kVersionAnswer);
}

TEST_F(Tcp, FaultsLimitedToAParameter) {
  // Only parameter 24 goes unanswered. The version request in between is served and does not use
  // the fault up.
  sim.SetFault(*metersim::ParseFault("silence,param=24"));
  EXPECT_TRUE(Exchange(wire::Plain(5, {3, 24, 0, 0, 0}), 14, 300).empty());
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
  EXPECT_TRUE(Exchange(wire::Plain(5, {3, 24, 0, 0, 0}), 14, 300).empty());  // until cleared
}

TEST_F(Tcp, ExtendedAnswerWithAnotherSequence) {
  sim.SetFault(*metersim::ParseFault("badseq,count=1"));
  // The request carries sequence 7 and the answer comes back with 8 in its fifth byte. The CRC is
  // still right, so the sequence is the only thing a client could reject it for. The length is 5 +
  // 2 + 3 + 5 + 2 = 17.
  const Bytes a = Exchange(wire::Header({3, 20, 0, 0, 0}, true, "", 5, 7), 5 + 2 + 3 + 5 + 2);
  ASSERT_EQ(a.size(), 17u);
  EXPECT_TRUE(wire::CrcOk(a, true));
  EXPECT_EQ(a[4], 8);
}

TEST_F(Tcp, DroppedConnectionsAndReconnect) {
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
  sim.DropConnections();
  bool closed = false;
  wire::Receive(fd, 1, 2000, &closed);
  EXPECT_TRUE(closed);
  close(fd);
  fd = ConnectTcp(sim.TcpPort());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(kVersionRequest).size(), kVersionAnswer);
}

TEST_F(Tcp, EchoingLineSendsTheRequestFirst) {
  sim.SetEcho(true);
  // The echo of 8 bytes and the answer of 11 arrive as one run of 19; the checks below cut it at
  // the request's length.
  const Bytes a = Exchange(kVersionRequest, kVersionRequest.size() + kVersionAnswer);
  ASSERT_EQ(a.size(), kVersionRequest.size() + kVersionAnswer);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + long(kVersionRequest.size())), kVersionRequest);
  EXPECT_TRUE(wire::CrcOk(Bytes(a.begin() + long(kVersionRequest.size()), a.end()), false));
}

TEST(Pty, ExchangeOverThePseudoTerminal) {
  metersim::MeterSim sim;
  ASSERT_TRUE(sim.LoadFixtureText(kFixture));
  const std::string path = sim.StartPty();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(sim.PtyPath(), path);
  int fd = OpenPty(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 2000), wire::Plain(5, {3, 20, 0, '3', '.', '2', '4', 0}));
  // The line survives the client closing and opening it again.
  close(fd);
  fd = OpenPty(path);
  ASSERT_GE(fd, 0);
  sim.SetEcho(true);
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  const Bytes a = wire::Receive(fd, kVersionRequest.size() + kVersionAnswer, 2000);
  EXPECT_EQ(a.size(), kVersionRequest.size() + kVersionAnswer);
  sim.SetEcho(false);
  // Drop on a serial line is silence.
  sim.SetFault(*metersim::ParseFault("drop,count=1"));
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  EXPECT_TRUE(wire::Receive(fd, 1, 300).empty());
  // The fault is spent, and this second request goes out on the same descriptor: unlike TCP, the
  // line needs no reopening after a drop.
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 2000).size(), kVersionAnswer);
  close(fd);
  sim.Stop();
}

// Reads modem text until it contains `what` (bounded).
std::string ModemUntil(int fd, const std::string& what, int ms = 2000) {
  // The search runs over everything gathered so far, so a text split between two reads is still
  // found. On time-out the partial text is returned, and the caller has to check it. Reading in
  // slices of 50 ms keeps the overrun past `ms` small.
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
    const Bytes b = wire::Receive(fd, 1, 50);
    got += Text(b);
  }
  return got;
}

// Walks one modem through its states in order: commands, call, escape back to commands, hang-up, a
// call ended by the far side, and a busy line. Each step relies on the state the one before it
// left.
TEST(Modem, DialExchangeAndHangUp) {
  metersim::MeterSim sim;
  ASSERT_TRUE(sim.LoadFixtureText(kFixture));
  sim.SetModem(true);
  sim.SetModemDialReplies({"RINGING", "CONNECT 9600"});
  const std::string path = sim.StartPty();
  int fd = OpenPty(path);
  ASSERT_GE(fd, 0);
  // Before a call the modem only echoes what it gets; meter frames are not answered.
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  // Up to 64 bytes are asked for, more than the 8 of the echo, so an answer from the meter would
  // show up as extra bytes.
  EXPECT_EQ(wire::Receive(fd, 64, 300), kVersionRequest);
  // Ends the command line that the frame's bytes began, so that they do not stand in front of the
  // AT command that follows.
  ASSERT_TRUE(wire::Send(fd, Bytes{'\r'}));
  EXPECT_EQ(wire::Receive(fd, 64, 300), Bytes{'\r'});
  // Commands are echoed and answered.
  const std::string init = "AT&FE1S7=30\r";
  ASSERT_TRUE(wire::Send(fd, Bytes(init.begin(), init.end())));
  // The doubled \r is the echo of the command's own \r followed by the \r\n that opens the result
  // line.
  EXPECT_NE(ModemUntil(fd, "OK\r\n").find("AT&FE1S7=30\r\r\nOK\r\n"), std::string::npos);
  EXPECT_FALSE(sim.ModemConnected());
  const std::string dial = "ATDT1234\r";
  ASSERT_TRUE(wire::Send(fd, Bytes(dial.begin(), dial.end())));
  const std::string reply = ModemUntil(fd, "CONNECT 9600\r\n");
  EXPECT_NE(reply.find("ATDT1234\r\r\nRINGING\r\n\r\nCONNECT 9600\r\n"), std::string::npos);
  EXPECT_TRUE(sim.ModemConnected());
  // Frames pass through while the call is up.
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 2000).size(), kVersionAnswer);
  // Escape, after the guard time of silence, and hang up.
  usleep(1100 * 1000);
  // The escape has no \r. The OK comes only after a further guard time of silence, so nothing may
  // be sent until it has been read, and ATH has to wait for it.
  ASSERT_TRUE(wire::Send(fd, Bytes{'+', '+', '+'}));
  EXPECT_NE(ModemUntil(fd, "OK\r\n").find("\r\nOK\r\n"), std::string::npos);
  const std::string hang = "ATH\r";
  ASSERT_TRUE(wire::Send(fd, Bytes(hang.begin(), hang.end())));
  EXPECT_NE(ModemUntil(fd, "OK\r\n").find("ATH\r\r\nOK\r\n"), std::string::npos);
  EXPECT_FALSE(sim.ModemConnected());
  // Dial again; the remote side drops the call.
  ASSERT_TRUE(wire::Send(fd, Bytes(dial.begin(), dial.end())));
  // The text is not checked here; the wait only makes sure the call is up before the state is
  // read.
  ModemUntil(fd, "CONNECT 9600\r\n");
  EXPECT_TRUE(sim.ModemConnected());
  sim.ModemHangUpRemote();
  EXPECT_NE(ModemUntil(fd, "NO CARRIER\r\n").find("\r\nNO CARRIER\r\n"), std::string::npos);
  EXPECT_FALSE(sim.ModemConnected());
  // A busy line.
  sim.SetModemDialReplies({"BUSY"});
  // NO CARRIER put the modem back to taking commands, so it can dial at once without an escape.
  ASSERT_TRUE(wire::Send(fd, Bytes(dial.begin(), dial.end())));
  EXPECT_NE(ModemUntil(fd, "BUSY\r\n").find("\r\nBUSY\r\n"), std::string::npos);
  EXPECT_FALSE(sim.ModemConnected());
  close(fd);
}

TEST(Faults, ParseTexts) {
  auto f = metersim::ParseFault("split:4:20,count=2,cmd=3,param=15");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, metersim::FaultKind::Split);
  EXPECT_EQ(f->pieces, 4);
  EXPECT_EQ(f->pauseMs, 20);
  EXPECT_EQ(f->count, 2);
  EXPECT_EQ(f->command, 3);
  EXPECT_EQ(f->parameter, 15);
  EXPECT_EQ(metersim::ParseFault("nocarrier")->kind, metersim::FaultKind::NoCarrier);
  // In order: no text, an unknown kind, a missing and a non-numeric delay, zero pieces, a value
  // for a kind that takes none, a key without a value, an unknown key, and a parameter that does
  // not fit in a byte.
  for (const char* bad : {"", "nothing", "delay", "delay:x", "split:0", "silence:1", "echo,count",
                          "echo,color=1", "echo,param=300"})
    EXPECT_FALSE(metersim::ParseFault(bad)) << bad;
}

// Starts the program with these arguments; its standard output up to a line beginning with
// `last` goes to `text`.
pid_t StartProgram(std::vector<const char*> args, const std::string& last, std::string& text) {
  // The program's output comes back through this pipe. The caller must end the returned process
  // and wait for it; -1 means none was started.
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    args.insert(args.begin(), "metersim");
    args.push_back(nullptr);
    execv(METERSIM_BINARY, const_cast<char* const*>(args.data()));
    // Reached only if execv failed. _exit skips the exit handlers and output buffers copied from
    // the test program, which would otherwise run and print twice.
    _exit(127);
  }
  // With this copy of the write end open, the read below would never see the end of the output if
  // the program died early.
  close(out[1]);
  // Finding `last` is not enough, as the rest of its line may still be on the way; the text must
  // also end in a newline. `last` must not be empty, or back() would be called on an empty string.
  // Five seconds without output, or its end, leaves the text incomplete, and the caller's sscanf
  // then fails.
  while (text.find(last) == std::string::npos || text.back() != '\n') {
    const Bytes b = wire::Receive(out[0], 1, 5000);
    if (b.empty()) break;
    text += Text(b);
  }
  close(out[0]);
  return pid;
}

TEST(Program, ServesTcpAndStopsOnSigterm) {
  const std::string fixture = std::string(METERSIM_FIXTURES) + "/basic.meter";
  std::string text;
  const pid_t pid = StartProgram({"--tcp", "0", "--pty", "--fixture", fixture.c_str(), "--fault", "bit7,count=1"},
                                 "pty ", text);
  ASSERT_GE(pid, 0);
  unsigned port = 0;
  char ptyPath[256] = {};
  // The port and the terminal's path are chosen at run time, so they are taken from the printed
  // lines. 255 characters leave room for the closing zero in ptyPath.
  ASSERT_EQ(std::sscanf(text.c_str(), "tcp %u\npty %255s", &port, ptyPath), 2) << text;
  const int fd = ConnectTcp(uint16_t(port));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(wire::Send(fd, kVersionRequest));
  // The one faulty answer is used up here, over TCP: command 3 comes back as 0x83.
  EXPECT_EQ(wire::Receive(fd, kVersionAnswer, 2000), wire::Plain(5, {0x83, 20, 0, '3', '.', '2', '4', 0}));
  close(fd);
  const int pfd = OpenPty(ptyPath);
  ASSERT_GE(pfd, 0);
  ASSERT_TRUE(wire::Send(pfd, kVersionRequest));
  EXPECT_EQ(wire::Receive(pfd, kVersionAnswer, 2000).size(), kVersionAnswer);
  close(pfd);
  kill(pid, SIGTERM);
  int status = 0;
  // Polls up to 100 times, 20 ms apart, about two seconds in all. The call that collects the ended
  // process fills in status.
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(pid, &status, WNOHANG) == 0 && !WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "metersim did not stop on SIGTERM";
  }
  // A process ended by the signal's default action counts as signalled, not exited; an exit with
  // status 0 means the program handled SIGTERM itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Program, SharedLineOfSerialNumbers) {
  // The fixture's meter (12345678) and two more with its data, on one line.
  const std::string fixture = std::string(METERSIM_FIXTURES) + "/basic.meter";
  std::string text;
  const pid_t pid = StartProgram({"--tcp", "0", "--fixture", fixture.c_str(), "--serials", "55500001,55500002"},
                                 "tcp ", text);
  ASSERT_GE(pid, 0);
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "tcp %u", &port), 1) << text;
  const int fd = ConnectTcp(uint16_t(port));
  ASSERT_GE(fd, 0);
  const Bytes kind = {3, 0, 0, 0, 0};
  for (const char* mask : {"55500002", "12345678"}) {
    ASSERT_TRUE(wire::Send(fd, wire::Header(kind, false, mask, 0)));
    const Bytes a = wire::Receive(fd, 18, 2000);
    ASSERT_EQ(a.size(), 18u) << mask;
    EXPECT_TRUE(wire::CrcOk(a, true)) << mask;
    // The answer names the meter that sent it: its eight serial digits stand at bytes 3 to 10.
    // This shows that only the addressed meter spoke.
    EXPECT_EQ(std::string(a.begin() + 3, a.begin() + 11), mask);
  }
  // A mask both added meters match: they answer together and garble the frame.
  ASSERT_TRUE(wire::Send(fd, wire::Header(kind, false, "5550000?", 0)));
  // The mask fits 55500001 and 55500002 but not 12345678. The two answers overlap on the line, so
  // 18 bytes arrive and not 36, and the CRC no longer fits.
  const Bytes a = wire::Receive(fd, 18, 2000);
  EXPECT_EQ(a.size(), 18u);
  EXPECT_FALSE(wire::CrcOk(a, true));
  close(fd);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
