// The meter command layer against the test meter's model, handed frames directly.
#include "berlin_time.h"
#include "device.h"
#include "exception.h"
#include "fake_port.h"
#include "ini_file.h"
#include "metersim.h"
#include "scripted_prompter.h"
#include "wait_state.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A transport whose far end is the test meter's frame handler. It serves Cancel as a serial
// port does: a press seen before the request has gone out stops it, and so does one seen while
// the answer is awaited.
class SimPort : public FakePort {
 public:
  // A frame the simulator leaves unanswered becomes an empty queue, not a queue holding an empty
  // chunk, so the link sees silence. The lambda keeps a reference to the simulator, which must
  // outlive the port.
  explicit SimPort(metersim::MeterSim& sim) {
    Answer = [&sim](const Bytes& req) {
      const Bytes a = sim.HandleFrame(req);
      return a.empty() ? std::deque<Bytes>{} : std::deque<Bytes>{a};
    };
  }
  // The check comes before the base class sees the frame, so a cancelled request does not reach
  // the simulator at all.
  int Write(const std::uint8_t* data, int n) override {
    if (PollCancel()) throw Exception(CancelledText());
    const int written = FakePort::Write(data, n);
    // The flag works once. The zero timer fires from the event loop and not inside Write, so the
    // request is already out when the press arrives and it is the wait for the answer that is
    // broken off.
    if (PressCancelInNextWait) {
      PressCancelInNextWait = false;
      QTimer::singleShot(0, [] {
        if (WaitForm) WaitForm->FCancelled = true;
      });
    }
    return written;
  }
  int Read(std::uint8_t* buffer, int n, int timeoutMs) override {
    if (PollCancel()) throw Exception(CancelledText());
    return FakePort::Read(buffer, n, timeoutMs);
  }
  // The user presses Cancel in the wait window while the meter works on the next request.
  bool PressCancelInNextWait = false;
};

// Joins a TDevice to the simulator through SimPort, without a Connect or a real line. Tests script
// the meter through sim and the line through port, then compare what dev did with the requests the
// simulator recorded.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
    // The port is handed to the connection, and the fixture does not delete it. The pointer is
    // kept to swap Answer, set the press and read the recorded timeouts.
    port = new SimPort(sim);
    dev.FConnection->UsePort(port);
    dev.FConnection->FNetAddress = 5;
  }
  void TearDown() override { qunsetenv("VELMAR_PROGRAM_DIR"); }

  // The requests the meter saw, as [command][parameter][args...].
  std::vector<Bytes> Requests() {
    std::vector<Bytes> out;
    for (const auto& r : sim.Requests()) {
      Bytes b = {r.command, r.parameter};
      b.insert(b.end(), r.args.begin(), r.args.end());
      out.push_back(b);
    }
    return out;
  }
  // Builds a password check in the form Requests() returns: command 31, a parameter left at 0, the
  // level, then the characters. An eight-character password gives 11 bytes.
  static Bytes Check(int level, const std::string& password) {
    // Sized up front: g++ 12 reports a false out-of-bounds copy for an insert that grows.
    Bytes b(3 + password.size());
    b[0] = 31;
    b[2] = static_cast<std::uint8_t>(level);
    std::copy(password.begin(), password.end(), b.begin() + 3);
    return b;
  }
  // Returns -1 when nothing is thrown. An exception of another kind is not caught, so a link error
  // cannot pass for a meter status.
  int CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const TDeviceException& e) {
      return e.Code;
    }
    return -1;
  }

  QTemporaryDir dir;
  // Members are destroyed in reverse order, so dev goes before the simulator that its port refers
  // to.
  metersim::MeterSim sim;
  TDevice dev;
  SimPort* port = nullptr;
};

TEST_F(DeviceTest, ReadsAndTellsHowManyDataBytesCame) {
  const std::uint8_t* d = dev.ReadParam(17);
  // The length is not passed, so this reads up to a zero byte and also checks that the 16
  // characters are followed by one.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d)), "SIM-3PH-TEST    ");
  EXPECT_EQ(dev.AnswerDataLength(), 16);
  dev.ReadParam(0);
  EXPECT_EQ(dev.AnswerDataLength(), 2);
  // ReadParam fills up with three zero arguments, while RequestShort below sends just the one it
  // is given.
  EXPECT_EQ(Requests().back(), (Bytes{3, 0, 0, 0, 0}));
  dev.ReadParamEx(15, 255, 1, 2);
  EXPECT_EQ(Requests().back(), (Bytes{3, 15, 255, 1, 2}));
  dev.ReadParamCmd4(17);
  EXPECT_EQ(Requests().back(), (Bytes{4, 17, 0, 0, 0}));
  dev.RequestShort(3, 17, 9);
  EXPECT_EQ(Requests().back(), (Bytes{3, 17, 9}));
}

TEST_F(DeviceTest, MeterStatusBecomesADeviceException) {
  try {
    dev.ReadParamEx(15, 254, 0, 0);
    FAIL();
  } catch (const TDeviceException& e) {
    EXPECT_EQ(e.Code, 3);
    EXPECT_EQ(e.Message(), "Аргумент недоступен");
  }
  // Makes the meter answer with status 9, which has no text of its own: the code is kept and the
  // message is the general one.
  sim.SetAnswer(3, 50, {}, {}, 9);
  try {
    dev.ReadParam(50);
    FAIL();
  } catch (const TDeviceException& e) {
    EXPECT_EQ(e.Code, 9);
    EXPECT_EQ(e.Message(), "Нераспознанная ошибка");
  }
  EXPECT_EQ(TDeviceException::CodeText(0), "ОК");
  EXPECT_EQ(TDeviceException::CodeText(103), "Нет связи с прибором");
  EXPECT_EQ(TDeviceException::CodeText(104), "Ошибка CRC в принятом сообщении");
}

TEST_F(DeviceTest, WaitTextsGoToTheWaitWindow) {
  // The wait window exists while this object lives, and the texts are read from it through the
  // global WaitForm.
  TWait wait;
  ASSERT_NE(WaitForm, nullptr);
  dev.ReadParam(17);
  EXPECT_EQ(WaitForm->FStatusText, "Чтение данных...");
  sim.SetAnswer(16, 22, {}, {}, 0);
  // Whether the write succeeds does not matter here; its text must be set either way.
  try {
    dev.WriteParam(22, "x", 1);
  } catch (const TDeviceException&) {
  }
  EXPECT_EQ(WaitForm->FStatusText, "Запись данных...");
  dev.Disconnect();
  EXPECT_EQ(WaitForm->FStatusText, "Разрыв связи...");
}

TEST_F(DeviceTest, WaitScopeEndsAlsoOnException) {
  try {
    TWait wait;
    EXPECT_NE(WaitForm, nullptr);
    throw Exception(QStringLiteral("x"));
  } catch (const Exception&) {
  }
  EXPECT_EQ(WaitForm, nullptr);
}

TEST_F(DeviceTest, VersionDigitsOfTheFirstFourCharacters) {
  // Only the digits among the first four characters count: "3.5.1" is cut to "3.5." and gives 35,
  // and "10.2" gives 102. A leading letter is skipped, so "v7" gives 7.
  const std::pair<const char*, int> cases[] = {{"3.24", 324}, {"3.5.1", 35}, {"10.2", 102}, {"3", 3}, {"v7", 7}};
  for (const auto& [text, version] : cases) {
    sim.SetVersion(text);
    EXPECT_EQ(dev.GetVersion(), version) << text;
  }
}

TEST_F(DeviceTest, DeviceTypeFromParameterZero) {
  // The second byte can change the type: 3 followed by 1 gives 3, but 3 followed by 0 gives 5. An
  // unknown pair or an answer of one byte gives 100.
  const std::pair<Bytes, int> cases[] = {{{3, 1}, 3},   {{3, 0}, 5},    {{1, 1}, 1}, {{4, 1}, 4},
                                         {{9, 9}, 100}, {{3}, 100}};
  for (const auto& [data, kind] : cases) {
    sim.SetRead(0, data);
    EXPECT_EQ(dev.GetDeviceType(), kind);
  }
  // Status 2 is taken as an unknown type and gives 100 too, while status 5 must reach the caller
  // as an exception.
  sim.SetAnswer(3, 0, {}, {}, 2);
  EXPECT_EQ(dev.GetDeviceType(), 100);
  sim.SetAnswer(3, 0, {}, {}, 5);
  EXPECT_EQ(CodeOf([&] { dev.GetDeviceType(); }), 5);
}

TEST_F(DeviceTest, SerialGuardByte) {
  const char* serial = "1234567890";
  EXPECT_EQ(dev.GetSerialCrc8(), Crc8(reinterpret_cast<const std::uint8_t*>(serial), 10));
  // A short answer is an error, not a guard byte over whatever the buffer held before.
  sim.SetRead(18, {'1', '2', '3'});
  QString error;
  try {
    dev.GetSerialCrc8();
  } catch (const Exception& e) {
    error = e.Message();
  }
  // The text carries the parameter, the number of bytes that came and the number needed: 18, 3 and
  // 10.
  EXPECT_EQ(error, ShortAnswerText(18, 3, 10));
}

TEST_F(DeviceTest, OpenAccessWithFactoryPasswordOnlyNeverAsks) {
  platform::ScriptedPrompter prompter;
  prompter.inputAnswers = {QStringLiteral("22222222")};
  // With 2, the default password is tried once for level 1 and no one is asked. The meter's
  // refusal, code 4, goes to the caller.
  EXPECT_EQ(CodeOf([&] { dev.OpenAccess(2); }), 4);
  EXPECT_EQ(prompter.inputAnswers.size(), 1u);  // no dialog
  EXPECT_EQ(Requests(), std::vector<Bytes>{Check(1, "47158263")});
  dev.OpenAccess(0);
  // An argument of 0 asks for no access, so the request count stays at one.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(DeviceTest, OpenAccessAsksAgainAfterAWrongPasswordUntilCancel) {
  platform::ScriptedPrompter prompter;
  // The empty optional stands for Cancel. The first answer is refused by the meter, which brings
  // the second prompt, and after the Cancel the meter's code 4 is what the caller gets.
  prompter.inputAnswers = {QStringLiteral("wrong"), std::nullopt};
  EXPECT_EQ(CodeOf([&] { dev.OpenAccess(5); }), 4);
  EXPECT_TRUE(prompter.inputAnswers.empty());
  // The default password goes first, before any question. What the user types is filled with
  // spaces to eight characters.
  EXPECT_EQ(Requests(), (std::vector<Bytes>{Check(0, "47158263"), Check(0, "wrong   ")}));
  EXPECT_EQ(sim.AccessLevel(), -1);

  sim.ClearRequests();
  prompter.inputAnswers = {QStringLiteral("1"), QStringLiteral("11111111")};
  dev.OpenAccess(5);
  EXPECT_EQ(sim.AccessLevel(), 0);
  // One check with the default password and one for each of the two typed ones.
  EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(DeviceTest, OpenAccessPromptsAndLevels) {
  std::vector<QString> prompts;
  SetPasswordPrompt([&](const QString& prompt, QString& password) {
    prompts.push_back(prompt);
    password = QStringLiteral("22222222");
    return true;
  });
  // With 15 the default password is tried for level 0 and then for level 1. Only after both are
  // refused is the user asked, once, and the typed password is tried on the two levels in the same
  // order. The fourth check succeeds, so level 1 is open.
  dev.OpenAccess(15);
  EXPECT_EQ(Requests(), (std::vector<Bytes>{Check(0, "47158263"), Check(1, "47158263"), Check(0, "22222222"),
                                            Check(1, "22222222")}));
  EXPECT_EQ(sim.AccessLevel(), 1);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Введите основной или дополнительный пароль");
  prompts.clear();
  dev.OpenAccess(138);
  EXPECT_EQ(prompts.at(0), "Введите дополнительный пароль");
  SetPasswordPrompt([&](const QString& prompt, QString& password) {
    prompts.push_back(prompt);
    password = QStringLiteral("11111111");
    return true;
  });
  prompts.clear();
  dev.OpenAccess(133);
  EXPECT_EQ(prompts.at(0), "Введите основной пароль");
  // The prompt is global and its lambda refers to this test's vector, so it must not stay
  // installed after the test.
  SetPasswordPrompt(nullptr);
}

TEST_F(DeviceTest, OtherRefusalsDuringTheCheckPassThrough) {
  // The meter answers the password check with "busy".
  port->Answer = [](const Bytes& req) {
    return std::deque<Bytes>{WithCrc({req[0], req[1], req[2], 7})};
  };
  platform::ScriptedPrompter prompter;
  // Code 4 would lead to a prompt; code 7 says nothing about the password and goes straight to the
  // caller.
  EXPECT_EQ(CodeOf([&] { dev.OpenAccess(5); }), 7);
}

TEST_F(DeviceTest, FactoryPasswordIsASetting) {
  // The meter's password is moved to the value in the settings, so access opens without a question
  // only if the setting is used.
  sim.SetPassword(0, "99999999");
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("DefaultMeterPassword"), QStringLiteral("99999999"));
  }
  EXPECT_EQ(DefaultMeterPassword(), "99999999");
  platform::ScriptedPrompter prompter;
  dev.OpenAccess(1);
  EXPECT_EQ(sim.AccessLevel(), 0);
}

TEST_F(DeviceTest, ClearAllOrderAndEndOfSession) {
  platform::ScriptedPrompter prompter;
  prompter.inputAnswers = {QStringLiteral("11111111")};
  dev.ClearAll();
  const std::vector<Bytes> r = Requests();
  // Two password checks, the default and the typed one, then six clears and the end of the
  // session.
  ASSERT_EQ(r.size(), 9u);
  const std::vector<Bytes> clears(r.begin() + 2, r.begin() + 8);
  EXPECT_EQ(clears, (std::vector<Bytes>{{30, 1, 0}, {30, 4, 0}, {30, 3, 0}, {30, 2, 0}, {30, 36, 0}, {30, 7, 0}}));
  EXPECT_EQ(r.back(), (Bytes{32, 0, 0}));
  EXPECT_EQ(sim.AccessLevel(), -1);
  const std::vector<int>& t = port->ReadTimeouts;
  // The last read belongs to the end of the session, so the six before it are those of the clears.
  // In order, parameters 1, 4 and 3 get 5 s, parameter 2 gets 15 s, 36 gets 50 s and 7 gets 10 s.
  // This counts on one read per request.
  EXPECT_EQ(std::vector<int>(t.end() - 7, t.end() - 1), (std::vector<int>{5000, 5000, 5000, 15000, 50000, 10000}));
}

TEST_F(DeviceTest, RefusalStopsAndEndsTheSession) {
  // The meter's refusal passes on, but write access is not left open behind it.
  platform::ScriptedPrompter prompter;
  prompter.inputAnswers = {QStringLiteral("11111111")};
  // The third clear is refused. The ones after it must not be sent, so the refused request stands
  // directly before the end of the session.
  sim.SetAnswer(30, 3, {}, {}, 5);
  EXPECT_EQ(CodeOf([&] { dev.ClearAll(); }), 5);
  std::vector<Bytes> r = Requests();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[r.size() - 2], (Bytes{30, 3, 0}));
  EXPECT_EQ(r.back(), (Bytes{32, 0, 0}));
  EXPECT_EQ(sim.AccessLevel(), -1);

  std::string error;
  // Loads a meter whose answer to writing parameter 37, the password, is status 6, to check that
  // ChangePassword closes its session after a refusal as ClearAll does.
  ASSERT_TRUE(sim.LoadFixtureText("serial 12345678\naddress 5\npassword 0 11111111\nwrite-status 37 0 = 6\n", &error))
      << error;
  sim.ClearRequests();
  prompter.inputAnswers = {QStringLiteral("11111111")};
  EXPECT_EQ(CodeOf([&] { dev.ChangePassword(QStringLiteral("12345678")); }), 6);
  EXPECT_EQ(Requests().back(), (Bytes{32, 0, 0}));
  EXPECT_EQ(sim.AccessLevel(), -1);
}

TEST_F(DeviceTest, LinkFailureInsideASessionSendsNothingMore) {
  platform::ScriptedPrompter prompter;
  prompter.inputAnswers = {QStringLiteral("11111111")};
  // Set only for the link's own message; a meter status goes to the first catch and leaves it
  // false.
  bool thrown = false;
  try {
    dev.InSession(5, [&] {
      // Swapped inside the work, when the session is already open, so the password checks are
      // answered and the write is the first request to meet silence.
      port->Answer = [](const Bytes&) { return std::deque<Bytes>{}; };
      dev.WriteParam(21, "\x07", 1);
    });
  } catch (const TDeviceException&) {
  } catch (const Exception& e) {
    thrown = e.Message() == QStringLiteral("Нет связи с электросчетчиком");
  }
  EXPECT_TRUE(thrown);
  EXPECT_NE(Requests().back().front(), 32);
}

TEST_F(DeviceTest, EveryOtherWayOutOfASessionEndsIt) {
  // The link is up, so whatever ends the writes, access does not stay open behind them.
  const struct {
    const char* what;
    std::function<void()> work;
    QString text;
  } cases[] = {
      {"short answer",
       [&] {
         dev.WriteParam(21, "\x07", 1);
         dev.ReadParam(17);
         // The answer to parameter 17 has 16 bytes. Demanding 40 raises the error on this side,
         // with the link still working.
         dev.RequireAnswerLength(40, 17);
       },
       ShortAnswerText(17, 16, 40)},
      {"the user's Cancel",
       [&] {
         dev.WriteParam(21, "\x07", 1);
         // The first write goes through undisturbed, so the press arrives in the middle of a
         // session that has already changed something.
         port->PressCancelInNextWait = true;
         dev.WriteParam(21, "\x07", 1);
         ADD_FAILURE() << "the press did not reach the link";
       },
       CancelledText()},
  };
  platform::ScriptedPrompter prompter;
  for (const auto& c : cases) {
    prompter.inputAnswers = {QStringLiteral("11111111")};
    // A new window for each case starts without a press left over from the one before, and the
    // timer in SimPort needs a window to press.
    platform::CreateWaitForm();
    sim.ClearRequests();
    QString error;
    try {
      dev.InSession(5, c.work);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_EQ(Requests().back(), (Bytes{32, 0, 0})) << c.what;
    EXPECT_EQ(sim.AccessLevel(), -1) << c.what;
    // SimPort::Write throws on a pending press, yet the closing request has arrived and the flag
    // is still set. Ending the session must therefore get past the press without losing it for the
    // caller.
    EXPECT_TRUE(WaitForm->FCancelled == (c.text == CancelledText())) << c.what;
    platform::DestroyWaitForm();
  }
}

TEST_F(DeviceTest, EchoingLineAcceptedForEndOfSessionAndClears) {
  // The echo of [32][0][0] is a valid answer with status 0; only there the echo test is off.
  port->Answer = [](const Bytes& req) { return std::deque<Bytes>{req}; };
  dev.CloseSession();
  // This sends [30][1][0], whose last byte, when echoed, is read as status 0 in the same way.
  dev.Clear(1, QStringLiteral("x"), 0);
  try {
    dev.ReadParam(17);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Принято эхо от передатчика\nВозможно неправильно выбран тип интерфейса");
  }
}

TEST_F(DeviceTest, ChangePasswordFromTextAndFromTheDialog) {
  platform::ScriptedPrompter prompter;
  prompter.inputAnswers = {QStringLiteral("11111111")};
  dev.ChangePassword(QStringLiteral("1234"));
  EXPECT_EQ(sim.Password(0), "1234    ");
  Bytes write = {16, 37, 0, '1', '2', '3', '4', ' ', ' ', ' ', ' '};
  // Command 16, parameter 37, level 0 and the password filled to eight characters. The write must
  // be the last request before the end of the session.
  const std::vector<Bytes> r = Requests();
  EXPECT_EQ(r.at(r.size() - 2), write);
  EXPECT_EQ(r.back(), (Bytes{32, 0, 0}));

  // The additional password changes itself.
  SetNewPasswordPrompt([](QString& password, int& level) {
    // Ten characters are cut to the eight that the meter stores.
    password = QStringLiteral("abcdefghij");
    level = 1;
    return true;
  });
  prompter.inputAnswers = {QStringLiteral("22222222")};
  // An empty text makes the device ask for the new password and its level through the prompt set
  // above.
  dev.ChangePassword(QString());
  EXPECT_EQ(sim.Password(1), "abcdefgh");
  sim.ClearRequests();
  // Declining the prompt must leave the line quiet. The question therefore comes before access is
  // opened, not after.
  SetNewPasswordPrompt([](QString&, int&) { return false; });
  dev.ChangePassword(QString());
  EXPECT_TRUE(Requests().empty());
  SetNewPasswordPrompt(nullptr);
}

TEST_F(DeviceTest, StatisticsAndLinkData) {
  dev.ReadParam(17);
  TExchangeStatistics s;
  dev.GetStatistics(s);
  EXPECT_EQ(s.Requests, 1u);
  EXPECT_EQ(s.GoodAnswers, 1u);
  // The request has an address, a command, a parameter, three arguments and two CRC bytes. The
  // answer has four header bytes, 16 data bytes and two CRC bytes.
  EXPECT_EQ(s.BytesSent, 8u);
  EXPECT_EQ(s.BytesReceived, 6u + 16u);
  dev.ResetStatistics();
  dev.GetStatistics(s);
  EXPECT_EQ(s.Requests, 0u);
  EXPECT_EQ(dev.GetMaxFrameSize(), 128);
  EXPECT_EQ(dev.GetNetAddress(QStringLiteral("RS485[17](2)")), 17);
  // A bracket group is added where the string had none, and the name and port part stay as they
  // were.
  EXPECT_EQ(dev.SetNetAddress(QStringLiteral("a=RS485(2)"), 3), "a=RS485[3](2)");
}

TEST_F(DeviceTest, ConnectionDialogTitles) {
  QString title;
  SetConnectionEditor([&](const QString& t, const QString& c) {
    title = t;
    return c + QStringLiteral("!");
  });
  EXPECT_EQ(dev.EditConnection(QStringLiteral("Opto")), "Opto!");
  EXPECT_EQ(title, "Редактирование текущего подключения");
  dev.AddConnection(QStringLiteral("Opto"));
  EXPECT_EQ(title, "Добавление нового подключения");
  SetConnectionEditor(nullptr);
  platform::ScriptedPrompter prompter;
  EXPECT_EQ(dev.AddConnection(QStringLiteral("Opto")), "");  // cancelled
}

TEST(Helpers, MeterDateTimeConversions) {
  const TMeterDateTime m = MeterTimeToBytes(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 58)));
  const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&m);
  // The order is second, minute, hour, day, month and year counted from 2000, so 2009 is stored as
  // 9.
  EXPECT_EQ(Bytes(b, b + 6), (Bytes{58, 59, 23, 31, 12, 9}));
  // A day or month of 0 is read as 1. The correction is also written into the argument, which the
  // checks on Day and Month below rely on.
  TMeterDateTime zero{0, 0, 0, 0, 0, 5};
  EXPECT_EQ(BytesToMeterTime(zero), QDateTime(QDate(2005, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(zero.Day, 1);
  EXPECT_EQ(zero.Month, 1);
  // Date and time are judged apart. 31 February turns the date into 1 January 2000 but keeps
  // 05:20:10, while in the next case hour 25 turns the time into midnight and keeps 3 April 2010.
  TMeterDateTime badDate{10, 20, 5, 31, 2, 9};
  EXPECT_EQ(BytesToMeterTime(badDate), QDateTime(QDate(2000, 1, 1), QTime(5, 20, 10), Qt::UTC));
  TMeterDateTime badTime{61, 0, 25, 3, 4, 10};
  EXPECT_EQ(BytesToMeterTime(badTime), QDateTime(QDate(2010, 4, 3), QTime(0, 0), Qt::UTC));
  const TMeterDateTime copy = CopyMeterTime(m);
  EXPECT_EQ(std::memcmp(&copy, &m, 6), 0);
}

// A PC in Berlin skips 02:00-03:00 on 28 March 2027 and has it twice on 31 October 2027; the
// meter's clock has each once, and its times go back to the meter as they came.
TEST(Helpers, MeterDateTimesInThePcsSkippedOrRepeatedHourStayAsRead) {
  const TBerlinTime berlin;
  for (TMeterDateTime t : {TMeterDateTime{0, 0, 2, 28, 3, 27}, TMeterDateTime{59, 59, 2, 28, 3, 27},
                           TMeterDateTime{0, 30, 2, 31, 10, 27}}) {
    // Copied first, because BytesToMeterTime may change its argument and the round trip must be
    // compared with the bytes as they came.
    const TMeterDateTime bytes = t;
    const QDateTime when = BytesToMeterTime(t);
    ASSERT_TRUE(when.isValid());
    EXPECT_EQ(when.time(), QTime(bytes.Hour, bytes.Min, bytes.Sec));
    // In Berlin time an hour after 02:30 on the October day could be 02:30 again, and 02:00 on the
    // March day does not exist. Here the hour must simply go from 2 to 3.
    EXPECT_EQ(when.addSecs(3600).time().hour(), bytes.Hour + 1);
    const TMeterDateTime back = MeterTimeToBytes(when);
    EXPECT_EQ(std::memcmp(&back, &bytes, 6), 0);
  }
}

TEST(Helpers, PadRightAndBoxes) {
  // The result has exactly the given width: a short text gets spaces on the right, and a long one
  // loses its end.
  EXPECT_EQ(PadRight(QStringLiteral("1234"), 8), "1234    ");
  EXPECT_EQ(PadRight(QStringLiteral("1234567890"), 8), "12345678");
  platform::ScriptedPrompter prompter;
  ShowError(QStringLiteral("a"));
  ShowWarning(QStringLiteral("b"));
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
  EXPECT_EQ(prompter.boxes[0].flags, 0x1030u);
  EXPECT_EQ(prompter.boxes[1].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[1].text, "b");
  EXPECT_EQ(prompter.boxes[1].flags, 0x1030u);
}

TEST(Helpers, GlobalDeviceStartsUnconnected) {
  // Even before any Connect the global device has a port object, of unknown type, so FPort can be
  // used without a null check.
  EXPECT_EQ(Device.FConnection->FPort->GetTypeCode(), PORT_UNKNOWN);
  EXPECT_EQ(DefaultMeterPassword(), "47158263");
}

}  // namespace
