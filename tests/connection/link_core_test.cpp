// Settings texts, connection strings, CRCs and the meter frame against a scripted transport.
#include "com.h"
#include "device.h"
#include "exception.h"
#include "fake_port.h"
#include "ini_file.h"
#include "link.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The customary CRC check input, whose results can be compared with published tables.
const Bytes Check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc, CheckValuesInBothForms) {
  EXPECT_EQ(Crc16(Check.data(), 9), 0x4B37);
  EXPECT_EQ(static_cast<std::uint16_t>(~Crc16(Check.data(), 9)), 0xB4C8);
  EXPECT_EQ(Crc8(Check.data(), 9), 0xA1);
  // With no bytes to process, the start value 0xFFFF comes back unchanged.
  EXPECT_EQ(Crc16(Check.data(), 0), 0xFFFF);
}

// Skip leaves a comma pending and the next value writes it out. Four skips plus the separator of
// 1000 itself give five commas, while the two skips at the end leave no trace.
TEST(StrPrm, WritesPendingCommasOnlyBeforeValues) {
  TStrPrm p;
  p.AddInt(3);
  for (int i = 0; i < 4; ++i) p.Skip();
  p.AddInt(1000);
  p.Skip();
  p.Skip();
  EXPECT_EQ(p.Text(), "3,,,,,1000");
}

// The readers return 1 for a field with text, 0 for an empty field and -1 past the end. A text
// that is no number still returns 1, so the result alone does not tell that the variable was set.
TEST(StrPrm, ReadsTokensNumbersAndBools) {
  TStrPrm p(QStringLiteral("7,,x,0"));
  std::uint32_t a = 1, b = 2, c = 3;
  EXPECT_EQ(p.ReadU32(a), 1);
  EXPECT_EQ(p.ReadU32(b), 0);
  EXPECT_EQ(p.ReadU32(c), 1);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 2u);  // empty field keeps the value
  EXPECT_EQ(c, 3u);  // no number keeps the value
  bool flag = true;
  p.ReadBool(flag);
  EXPECT_FALSE(flag);
  QString out = QStringLiteral("kept");
  EXPECT_EQ(p.ReadToken(out), -1);
  EXPECT_EQ(out, "kept");
  // A missing field reads as true, just as any word does in the check below; "0" is what gave
  // false above.
  bool missing = false;
  p.ReadBool(missing);
  EXPECT_TRUE(missing);
  TStrPrm q(QStringLiteral("abc"));
  bool word = false;
  q.ReadBool(word);
  EXPECT_TRUE(word);
}

const QString SerialError = QStringLiteral("Ошибка задания параметров последовательного порта");

// Builds a port from the settings list and returns the error text, or an empty string when the
// list is accepted. The constructor checks the text without opening a device, so no hardware is
// needed.
template <class T>
QString ErrorOf(const QString& text) {
  try {
    T port(text);
    return QString();
  } catch (const Exception& e) {
    return e.Message();
  }
}

TEST(ComSettings, LimitsRaiseTheSettingsError) {
  // The fields are port, speed, parity, handshake and stop bits. Port 0, speeds 99, 57600 and
  // 115200, and 3 stop bits are each out of range.
  for (const char* text : {"0", "1,99", "1,57600", "1,115200", "1,9600,no,no,3"})
    EXPECT_EQ(ErrorOf<TRS232>(QString::fromLatin1(text)), SerialError) << text;
  EXPECT_EQ(ErrorOf<TRS232>(QStringLiteral("1,38400,odd,hard,2")), QString());
  // Limits differ by port type: the optical port refuses 9600 although RS232 takes 38400, and the
  // handshake words "hard" and "supply" are each refused by some types.
  EXPECT_EQ(ErrorOf<TOpto>(QStringLiteral("1,9600")), SerialError);
  EXPECT_EQ(ErrorOf<TOpto>(QStringLiteral("1,2400,even,supply,1")), QString());
  EXPECT_EQ(ErrorOf<TMBUS>(QStringLiteral("1,9600,no,hard")), SerialError);
  EXPECT_EQ(ErrorOf<TCL>(QStringLiteral("1,9600,no,supply")), SerialError);
}

// SettingsText leaves a field empty when it equals the default of that port type and drops empty
// fields at the end. Changing a default therefore changes what a stored short text means.
TEST(ComSettings, TextsLeaveDefaultsEmpty) {
  TOpto opto(QStringLiteral("1,2400,even,supply,1"));
  EXPECT_EQ(TOpto::SettingsText(opto.Settings()), "");
  // The sixth field is the answer time-out; the four empty fields before it keep their defaults.
  TOpto slow(QStringLiteral("3,,,,,1000"));
  EXPECT_EQ(slow.Settings().AnswerTimeout, 1000u);
  EXPECT_EQ(TOpto::SettingsText(slow.Settings()), "3,,,,,1000");
  TRS485 rs485(QStringLiteral("2,19200"));
  EXPECT_EQ(rs485.Settings().Handshake, 3);
  EXPECT_EQ(TRS485::SettingsText(rs485.Settings()), "2,19200");
  TRS232 rs232(QStringLiteral("3"));
  EXPECT_EQ(TRS232::SettingsText(rs232.Settings()), "3");
  // Port 1 is the default, so even the first field comes back empty and the text starts with
  // commas.
  TRS232 odd(QStringLiteral("1,,odd,hard"));
  EXPECT_EQ(TRS232::SettingsText(odd.Settings()), ",,odd,hard");
  // Unknown parity and handshake words raise no error here; both settings become 0.
  TRS232 mark(QStringLiteral("1,,mark,what"));
  EXPECT_EQ(mark.Settings().Parity, 0);
  EXPECT_EQ(mark.Settings().Handshake, 0);
  TMBUS mbus(QString{});
  EXPECT_EQ(mbus.Settings().Echo, 1);
  EXPECT_EQ(mbus.GetTypeCode(), 5);
  TPLCModem plc(QString{});
  EXPECT_EQ(plc.Settings().BaudRate, 300u);
  EXPECT_EQ(plc.Settings().ByteInterval, 100u);
  EXPECT_EQ(plc.GetMaxFrameSize(), 50);
  EXPECT_EQ(plc.GetPortNumber(), 0);
  EXPECT_EQ(TPLCModem::SettingsText(plc.Settings()), "");
}

TEST(ConnectionString, NumbersOutsideTheirByteAreRefused) {
  // A wrapped number would open another port or talk to another meter on a shared bus.
  const struct {
    const char* Text;
    // The part of Text that the message quotes: name and type are already consumed, so it starts
    // at the refused bracket.
    const char* Rest;
  } cases[] = {{"RS485[300]", "[300]"},
               {"RS485[-1]", "[-1]"},
               {"RS232[5,256]", "[5,256]"},
               {"RS232(259)", "(259)"},
               {"Link=RS232(1,9600,no,no,258)", "(1,9600,no,no,258)"},
               {"MBUS(1,,,,,,,256)", "(1,,,,,,,256)"}};
  // If the parser accepted a case, error would stay empty and the comparison below would fail.
  for (const auto& c : cases) {
    TConnectionValues v;
    QString error;
    try {
      delete TConnection::ParseConnectionString(QString::fromLatin1(c.Text), v);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, QStringLiteral("Не могу создать соединение '%1'").arg(QLatin1String(c.Rest))) << c.Text;
  }
  TConnectionValues v;
  // 255 is the largest value that fits the byte, and it is accepted as address, attempts and port
  // number.
  delete TConnection::ParseConnectionString(QStringLiteral("RS485[255,255](255)"), v);
  EXPECT_EQ(v.Address, 255);
  EXPECT_EQ(v.Attempts, 255);
}

TEST(ComSettings, TimeoutsFollowTheBaudRate) {
  TComSettings s;
  TComTimeouts t = ComputeComTimeouts(s);
  EXPECT_EQ(t.ReadInterval, 32);
  EXPECT_EQ(t.ReadMultiplier, 1);
  EXPECT_EQ(t.ReadConstant, 2066);
  EXPECT_EQ(t.WriteConstant, 2066);
  s.BaudRate = 300;
  s.StopBits = 2;
  s.AnswerTimeout = 500;
  t = ComputeComTimeouts(s);
  // Two stop bits give the 11 bits of a character. 88000 / 300 is cut to 293 before it is
  // multiplied by 4, which makes 1172.
  EXPECT_EQ(t.ReadInterval, 293 * 4);  // 11 * 8000 / 300
  EXPECT_EQ(t.ReadMultiplier, 33);
  // The constant is the answer time-out plus an allowance that grows as the speed falls: 500 +
  // 2133 = 2633 here.
  EXPECT_EQ(t.ReadConstant, 500 + 2133);
  s.BaudRate = 100;
  s.ByteInterval = 0;
  // 11 * 8000 / 100 would be 880, so the interval is held at 500 before the factor of 4.
  EXPECT_EQ(ComputeComTimeouts(s).ReadInterval, 500 * 4);
}

// The variable points the program directory at a temporary one, so the mapping is read from the
// config written here and not from an installed one.
TEST(ComPorts, MappingComesFromTheConfig) {
  QTemporaryDir dir;
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    // The directory itself stands in for a device: the port list needs a path that exists, which
    // is why COM200 is listed and COM201, mapped to a missing path, is not.
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM200"), dir.path());
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM201"), dir.path() + QStringLiteral("/none"));
  }
  // Without an entry in the config, COM numbers count from 1 and ttyS numbers from 0, so COM3
  // becomes ttyS2.
  EXPECT_EQ(ComDeviceName(3), "/dev/ttyS2");
  EXPECT_EQ(ComDeviceName(200), dir.path());
  QStringList ports;
  GetComPortList(ports);
  EXPECT_TRUE(ports.contains(QStringLiteral("COM200")));
  EXPECT_FALSE(ports.contains(QStringLiteral("COM201")));
  // The environment belongs to the whole process, so the variable must go before other tests run.
  qunsetenv("VELMAR_PROGRAM_DIR");
}

TEST(XPortSettings, DefaultsAndTextComparison) {
  TXPort host(QStringLiteral("10.0.0.5"));
  EXPECT_EQ(host.Host(), "10.0.0.5");
  EXPECT_EQ(host.PortNumber(), 10001);
  EXPECT_EQ(host.ReplyTimeout(), 1000);
  EXPECT_EQ(host.ByteInterval(), 0);
  EXPECT_EQ(host.OpenTimeout(), 2000);
  EXPECT_EQ(host.GetMaxFrameSize(), 255);
  // Fields that are no numbers fall back to the defaults without an error.
  TXPort word(QStringLiteral("10.0.0.5,abc,x,y,z"));
  EXPECT_EQ(word.PortNumber(), 10001);
  EXPECT_EQ(word.ReplyTimeout(), 1000);
  TXPort number(QStringLiteral("10.0.0.5,10001"));
  // The effective port and reply time-out are equal, yet the settings count as different because
  // "abc" and "10001" differ as text.
  EXPECT_FALSE(word.SameSettings(&number));
  TXPort same(QStringLiteral("10.0.0.5,10001,1000,0,2000"));
  // Omitted fields are compared as their defaults, so the short and the full form match.
  EXPECT_TRUE(number.SameSettings(&same));
}

// Opening raises an error, while Write and Read just report zero bytes. A connection that was
// never opened therefore fails as a short write.
TEST(UnknownPort, RefusesToOpen) {
  TUnknownPort p;
  try {
    p.Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Обращение к несуществующему порту");
  }
  std::uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(p.Write(b, 4), 0);
  EXPECT_EQ(p.Read(b, 4, 10), 0);
}

// ---- connection strings -------------------------------------------------------------------------

TEST(ConnectionString, ParsesNameBracketAndSettings) {
  TConnectionValues v;
  // The form is Name=Type[address,attempts,mask,protocol](settings). The empty third field leaves
  // the mask empty.
  std::unique_ptr<TPort> p(TConnection::ParseConnectionString(QStringLiteral("Счетчик 5=RS485[5,2,,0](3)"), v));
  EXPECT_EQ(v.Name, "Счетчик 5");
  EXPECT_EQ(v.Address, 5);
  EXPECT_EQ(v.Attempts, 2);
  EXPECT_EQ(v.Mask, "");
  EXPECT_EQ(v.Protocol, 0);
  EXPECT_EQ(p->GetTypeCode(), 4);
  EXPECT_EQ(p->GetPortNumber(), 3);

  p.reset(TConnection::ParseConnectionString(QStringLiteral("Opto"), v));
  EXPECT_EQ(p->GetTypeCode(), 2);
  // The same v is used again, so the parser must clear the name left by the previous string.
  EXPECT_EQ(v.Name, "");
  // Text after the closing bracket is ignored.
  p.reset(TConnection::ParseConnectionString(QStringLiteral("XPort[1,0,,7](h,1)tail"), v));
  EXPECT_EQ(p->GetTypeCode(), 9);
  EXPECT_EQ(v.Protocol, 0);  // any value other than 1
  p.reset(TConnection::ParseConnectionString(QStringLiteral("CL[0,0,12345678,1]"), v));
  EXPECT_EQ(p->GetTypeCode(), 8);
  EXPECT_EQ(v.Mask, "12345678");
  EXPECT_EQ(v.Protocol, 1);
  p.reset(TConnection::ParseConnectionString(QStringLiteral("PLCModem"), v));
  EXPECT_EQ(p->GetTypeCode(), 7);
  p.reset(TConnection::ParseConnectionString(QStringLiteral("MBUS(2)"), v));
  EXPECT_EQ(p->GetTypeCode(), 5);
}

// The message quotes what was left when parsing stopped. For "A=RS232[1](3" the name, type and
// first bracket are already taken, so "(3" remains. Type words are case-sensitive. "RS232(0)" is
// well formed, so there the error of the port settings comes through instead.
TEST(ConnectionString, ErrorsNameTheRemainingText) {
  struct Case {
    const char16_t* text;
    const char16_t* error;
  } cases[] = {
      {u"XYZ", u"Не могу создать соединение 'XYZ'"},
      {u"Opto[1,2", u"Не могу создать соединение '[1,2'"},
      {u"A=RS232[1](3", u"Не могу создать соединение '(3'"},
      {u"", u"Не могу создать соединение ''"},
      {u"opto", u"Не могу создать соединение 'opto'"},
      // The name ends at the first "=", so an unnamed modem string with "=" in it fails.
      {u"Модем(T1,3,S0=1)", u"Не могу создать соединение '1)'"},
      {u"RS232(0)", u"Ошибка задания параметров последовательного порта"},
  };
  for (const Case& c : cases) {
    TConnectionValues v;
    try {
      delete TConnection::ParseConnectionString(QString::fromUtf16(c.text), v);
      ADD_FAILURE() << QString::fromUtf16(c.text).toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf16(c.error));
    }
  }
  TConnectionValues v;
  // With a name in front, the first "=" ends the name and the one inside the modem string is left
  // alone.
  std::unique_ptr<TPort> named(TConnection::ParseConnectionString(QStringLiteral("M=Модем(T1,3,S0=1)"), v));
  EXPECT_EQ(named->GetTypeCode(), PORT_MODEM);
}

// A string without a bracket has address 0, and an unknown type throws. SetAddressIn replaces the
// first bracket field and keeps the others; addresses outside 0 to 255 return the string as it
// was.
TEST(ConnectionString, AddressReadAndReplaced) {
  EXPECT_EQ(TConnection::GetAddressOf(QStringLiteral("Opto")), 0);
  EXPECT_EQ(TConnection::GetAddressOf(QStringLiteral("x=RS485[7,1](2)")), 7);
  EXPECT_THROW(TConnection::GetAddressOf(QStringLiteral("nothing")), Exception);
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("Opto[5,2,,1](3)"), 7), "=Opto[7,2,,1](3)");
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("Main=RS485(2)"), 300), "Main=RS485(2)");
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("Main=RS485(2)"), -1), "Main=RS485(2)");
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("Main=RS485(2)"), 12), "Main=RS485[12](2)");
  // The address 0 is written out, and the "=" appears although the name is empty.
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("Opto"), 0), "=Opto[0]");
  EXPECT_EQ(TConnection::SetAddressIn(QStringLiteral("a=CL[]"), 9), "a=CL[9]");
  EXPECT_EQ(TConnection::GetAddressOf(TConnection::SetAddressIn(QStringLiteral("Opto"), 44)), 44);
}

TEST(ConnectionString, WrittenAsTheDialogWritesIt) {
  // With address, attempts and protocol all 0 and no serial addressing, the bracket is left out.
  EXPECT_EQ(TConnection::FormatConnectionString(QString(), QStringLiteral("Opto"), 0, 0, false, QString(), 0, QString()),
            "Opto");
  // The mask is passed but not written, because addressing by serial number is off. Its field
  // stays empty so that the protocol keeps its place.
  EXPECT_EQ(TConnection::FormatConnectionString(QStringLiteral("Счетчик 5"), QStringLiteral("RS485"), 5, 2, false,
                                                QStringLiteral("1234"), 0, QStringLiteral("3")),
            "Счетчик 5=RS485[5,2,,0](3)");
  EXPECT_EQ(TConnection::FormatConnectionString(QString(), QStringLiteral("XPort"), 0, 0, true,
                                                QStringLiteral("1234????"), 1, QStringLiteral("h,1,2,3,4")),
            "XPort[0,0,1234????,1](h,1,2,3,4)");
  EXPECT_EQ(TConnection::KeywordOf(6), "Модем");
}

// ---- the frame ----------------------------------------------------------------------------------

// A connection on a scripted transport, taking over link values as Open would.
struct Link {
  TConnection c;
  // A bare pointer, so tests can script and inspect the transport after handing it over. Nothing
  // in this struct deletes it.
  FakePort* port = new FakePort;
  Link(int address = 5, int attempts = 0, int protocol = 0, QString mask = QString()) {
    c.UsePort(port);
    c.FNetAddress = static_cast<std::uint8_t>(address);
    c.FAttempts = attempts;
    c.FProtocol = protocol;
    // Without a mask the link stays on numeric addressing.
    if (!mask.isEmpty()) {
      c.FSerialMask = mask;
      c.FAddressBySerial = true;
    }
  }
  // The meter answering every plain request with status 0 and `data`.
  void AnswerPlain(const Bytes& data) {
    // The data is captured by value because the handler runs after AnswerPlain has returned.
    port->Answer = [data](const Bytes& req) {
      Bytes a = {req[0], req[1], req[2], 0};
      a.insert(a.end(), data.begin(), data.end());
      return std::deque<Bytes>{WithCrc(a)};
    };
  }
  std::uint8_t Send(Bytes request, bool fixed = false, int answerLength = 0) {
    TMeterRequest r;
    // The request is copied into a member because r, and later Last, point into it; a local buffer
    // would be gone when a test looks at Last.
    FRequest = request;
    r.Data = FRequest.data();
    r.Length = static_cast<std::uint8_t>(FRequest.size());
    r.AnswerLength = static_cast<std::uint8_t>(answerLength);
    r.Timeout = 700;
    const std::uint8_t status = fixed ? c.ExchangeFixed(r) : c.Exchange(r);
    // Reached when the exchange does not throw. After an error Last still describes the previous
    // good exchange.
    Last = r;
    return status;
  }
  // Returns the error text, or an empty string on success, so a comparison with an expected error
  // also fails when nothing was thrown.
  QString SendError(Bytes request, bool fixed = false, int answerLength = 0) {
    try {
      Send(std::move(request), fixed, answerLength);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  Bytes FRequest;
  TMeterRequest Last;
};

// Byte 0 is the address slot, which the connection fills in before sending; byte 1 is the command
// that the answer must repeat.
const Bytes ReadSerial = {0, 3, 18, 0, 0, 0};

TEST(Frame, PlainRequestAndAnswer) {
  Link l;
  l.AnswerPlain({'A', 'B', 'C'});
  EXPECT_EQ(l.Send(ReadSerial), 0);
  ASSERT_EQ(l.port->Written.size(), 1u);
  EXPECT_EQ(l.port->Written[0], WithCrc({5, 3, 18, 0, 0, 0}));
  // The length of a plain answer is not known beforehand, so one read asks for the whole buffer.
  EXPECT_EQ(l.port->ReadSizes, std::vector<int>{256});
  EXPECT_EQ(l.port->ReadTimeouts, std::vector<int>{700});
  EXPECT_EQ(l.Last.Answer, l.c.FRxBuffer);
  EXPECT_EQ(l.Last.Answer[0], 5);
  EXPECT_EQ(l.Last.DataLength, 3);
  EXPECT_EQ(l.c.LastDataLength(), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(l.Last.Answer + 4), "ABC");  // CRC byte zeroed
  EXPECT_EQ(l.c.FGoodAnswers, 1u);
  // Six request bytes and two CRC bytes make 8; the answer has four header bytes, three data bytes
  // and two CRC bytes, which makes 9.
  EXPECT_EQ(l.c.FBytesSent, 8u);
  EXPECT_EQ(l.c.FBytesReceived, 9u);
  EXPECT_FALSE(l.c.FFirstExchange.isNull());
  EXPECT_FALSE(l.c.FLastGoodAnswer.isNull());
}

TEST(Frame, CheckStringCrcGoesHighByteFirst) {
  Link plain;
  // The address replaces the leading 0, so the bytes sent spell "123456789" and must carry the
  // check value 0x4B37. No answer is scripted, and SendError absorbs the resulting error.
  plain.c.FNetAddress = '1';
  plain.SendError({0, '2', '3', '4', '5', '6', '7', '8', '9'});
  const Bytes& p = plain.port->Written.at(0);
  EXPECT_EQ(p[9], 0x4B);
  EXPECT_EQ(p[10], 0x37);
}

// A nonzero status byte is a valid answer: it is returned to the caller, not thrown.
TEST(Frame, MeterStatusIsReturned) {
  Link l;
  l.port->Answer = [](const Bytes& req) { return std::deque<Bytes>{WithCrc({req[0], req[1], req[2], 3})}; };
  EXPECT_EQ(l.Send(ReadSerial), 3);
  EXPECT_EQ(l.Last.DataLength, 0);
}

struct ErrorCase {
  const char* what;
  std::function<std::deque<Bytes>(const Bytes&)> answer;
  int shortWrites;
  int code;
  // The one statistics counter this failure must raise, as a member pointer so the loop can read
  // it from any connection.
  std::uint32_t TConnection::*counter;
};

// Two attempts are repeats on top of the first try, so each case makes three requests and fails
// three times. The last case has three bytes and a CRC; five bytes are below the six of the
// shortest plain answer and count as silence.
TEST(Frame, EachFailureCountsInItsCounterAndRepeats) {
  const ErrorCase cases[] = {
      {"silence", [](const Bytes&) { return std::deque<Bytes>{}; }, 0, 2, &TConnection::FNoAnswers},
      {"short write", nullptr, 3, 1, &TConnection::FTransmitErrors},
      {"bad crc",
       [](const Bytes& r) {
         Bytes a = WithCrc({r[0], r[1], r[2], 0, 1});
         // Flipping one bit spoils the CRC and leaves the rest of the answer correct.
         a.back() ^= 1;
         return std::deque<Bytes>{a};
       },
       0, 3, &TConnection::FBadAnswers},
      {"echo", [](const Bytes& r) { return std::deque<Bytes>{r}; }, 0, 4, &TConnection::FEchoes},
      {"other address", [](const Bytes& r) { return std::deque<Bytes>{WithCrc({9, r[1], r[2], 0})}; }, 0, 3,
       &TConnection::FBadAnswers},
      {"other command", [](const Bytes& r) { return std::deque<Bytes>{WithCrc({r[0], 4, r[2], 0})}; }, 0, 3,
       &TConnection::FBadAnswers},
      {"five bytes", [](const Bytes& r) { return std::deque<Bytes>{WithCrc({r[0], r[1], r[2]})}; }, 0, 2,
       &TConnection::FNoAnswers},
  };
  for (const ErrorCase& c : cases) {
    Link l(5, 2);
    l.port->Answer = c.answer;
    // One short write for each of the three tries; the other cases have none.
    l.port->ShortWrites = c.shortWrites;
    EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(c.code)) << c.what;
    EXPECT_EQ(l.c.FRequests, 3u) << c.what;
    EXPECT_EQ(l.c.*c.counter, 3u) << c.what;
    EXPECT_EQ(l.c.FGoodAnswers, 0u) << c.what;
    EXPECT_EQ(l.c.FLastResult, QString::number(c.code)) << c.what;
    EXPECT_EQ(l.port->Written.size(), 3u) << c.what;
    EXPECT_EQ(l.port->Purges, 3) << c.what;
    // With the check above, a sum of 3 proves that no failure was counted in a second counter.
    const std::uint32_t sum = l.c.FTransmitErrors + l.c.FNoAnswers + l.c.FBadAnswers + l.c.FEchoes;
    EXPECT_EQ(sum, 3u) << c.what;
  }
  // Zero attempts still means one request.
  Link once(5, 0);
  EXPECT_EQ(once.SendError(ReadSerial), LinkErrorText(2));
  EXPECT_EQ(once.c.FRequests, 1u);
}

TEST(Frame, RepeatSucceedsAfterAFailedTry) {
  Link l(5, 1);
  int tries = 0;
  // The counter is captured by reference, so the first request meets silence and the second gets
  // an answer.
  l.port->Answer = [&](const Bytes& r) {
    if (tries++ == 0) return std::deque<Bytes>{};
    return std::deque<Bytes>{WithCrc({r[0], r[1], r[2], 0, 7})};
  };
  EXPECT_EQ(l.Send(ReadSerial), 0);
  EXPECT_EQ(l.c.FRequests, 2u);
  EXPECT_EQ(l.c.FNoAnswers, 1u);
  EXPECT_EQ(l.c.FGoodAnswers, 1u);
  EXPECT_EQ(l.c.FBytesSent, 8u);  // accepted exchange only
}

TEST(Frame, EchoAcceptedOnlyWhenSkipped) {
  Link l;
  l.port->Answer = [](const Bytes& r) { return std::deque<Bytes>{r}; };
  // The echo of this request is six bytes long with 0 in the status position, so once it is let
  // through it reads as a good answer with status 0.
  const Bytes endSession = {0, 32, 0, 0};
  EXPECT_EQ(l.SendError(endSession), LinkErrorText(4));
  l.c.FSkipEcho = true;
  EXPECT_EQ(l.Send(endSession), 0);
  EXPECT_FALSE(l.c.FSkipEcho);  // one-shot
  EXPECT_EQ(l.SendError(endSession), LinkErrorText(4));
}

TEST(Frame, Bit7OfTheCommandIsIgnored) {
  Link plain;
  plain.port->Answer = [](const Bytes& r) { return std::deque<Bytes>{WithCrc({r[0], uint8_t(r[1] | 0x80), r[2], 0})}; };
  EXPECT_EQ(plain.Send(ReadSerial), 0);

  Link ext(5, 0, 1);
  ext.port->Answer = [](const Bytes& r) {
    // The second head byte has its top bit set too, and it is accepted like the usual 0x7F.
    Bytes a = {0xFF, 0xFF, r[2], 11, r[4], 0, r[6], uint8_t(r[7] | 0x80), r[8], 0};
    // Replaces the 11 above with the real length, 10 bytes plus 2 for the CRC.
    a[3] = static_cast<std::uint8_t>(a.size() + 2);
    return std::deque<Bytes>{WithCrc(a, true)};
  };
  EXPECT_EQ(ext.Send(ReadSerial), 0);
}

// Extended answers as the meter builds them: head, length, sequence, address, data.
std::deque<Bytes> ExtendedAnswer(const Bytes& r, const Bytes& data, int seqDelta = 0, int lengthDelta = 0) {
  // The request's own flag, sequence, address and command bytes are copied back so that the answer
  // matches it. seqDelta and lengthDelta spoil one field each, under a CRC that is still valid.
  Bytes a = {0xFF, 0x7F, r[2], 0, static_cast<std::uint8_t>(r[4] + seqDelta), 0, r[6], r[7], r[8], 0};
  a.insert(a.end(), data.begin(), data.end());
  // The length byte counts the whole frame with its CRC: six data bytes give 10 + 6 + 2 = 18.
  a[3] = static_cast<std::uint8_t>(a.size() + 2 + lengthDelta);
  return {WithCrc(a, true)};
}

TEST(Frame, ExtendedProtocolSequenceAndLength) {
  Link l(7, 0, 1);
  l.port->Answer = [](const Bytes& r) {
    std::deque<Bytes> whole = ExtendedAnswer(r, {1, 2, 3, 4, 5, 6});
    // Comes in three pieces: the reads go on until the length byte is satisfied.
    Bytes& b = whole.front();
    return std::deque<Bytes>{Bytes(b.begin(), b.begin() + 2), Bytes(b.begin() + 2, b.begin() + 9),
                             Bytes(b.begin() + 9, b.end())};
  };
  EXPECT_EQ(l.Send(ReadSerial), 0);
  const Bytes& f = l.port->Written.at(0);
  // A prefix of six bytes, the six request bytes and two CRC bytes.
  ASSERT_EQ(f.size(), 14u);
  EXPECT_EQ(f[0], 0xFF);
  EXPECT_EQ(f[1], 0x7F);
  EXPECT_EQ(f[2], 3);  // extended, numeric address
  EXPECT_EQ(f[3], 14);
  EXPECT_EQ(f[5], 0);
  EXPECT_EQ(f[6], 7);
  EXPECT_EQ(f[7], 3);
  EXPECT_EQ(WithCrc(Bytes(f.begin(), f.end() - 2), true), f);
  // The first read waits for the time-out of the request, the following ones for 500.
  EXPECT_EQ(l.port->ReadTimeouts, (std::vector<int>{700, 500, 500}));
  // After 2 bytes the length byte is not there yet, so the rest of the buffer is asked for, 254.
  // After 9 bytes the length 18 is known and 9 are missing.
  EXPECT_EQ(l.port->ReadSizes, (std::vector<int>{256, 254, 9}));
  // Answer points past the prefix, so callers find address, command, status and data at the same
  // offsets as in a plain answer.
  EXPECT_EQ(l.Last.Answer, l.c.FRxBuffer + 6);
  EXPECT_EQ(l.Last.DataLength, 6);
  const std::uint8_t firstSeq = f[4];
  l.Send(ReadSerial);
  // The cast matters when the first sequence number is 255, because the next one wraps to 0.
  EXPECT_EQ(l.port->Written.at(1)[4], static_cast<std::uint8_t>(firstSeq + 1));

  l.port->Answer = [](const Bytes& r) { return ExtendedAnswer(r, {1}, 1); };
  EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(3));
  l.port->Answer = [](const Bytes& r) {
    // The reads run out before the claimed length is reached, which makes it a bad answer and not
    // silence.
    std::deque<Bytes> d = ExtendedAnswer(r, {1}, 0, 1);  // claims one byte more than it has
    return d;
  };
  EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(3));
  EXPECT_EQ(l.c.FBadAnswers, 2u);
}

TEST(Frame, ExtendedReadsAskNoMoreThanTheFrameLacks) {
  // A stream transport waits its own time-out for bytes asked for that never come. The search
  // probe expects 18 bytes, but an extended answer to it is 20.
  const struct {
    const char* what;
    bool fixed;
    std::vector<int> pieces;  // lengths of the pieces the answer arrives in, the rest last
    // The answer has 10 + 8 + 2 = 20 bytes. Pieces of 4 and 10 give reads of 18, then 20 - 4 = 16,
    // then 20 - 14 = 6. With 3 bytes the length byte at offset 3 is still missing, so the expected
    // 18 is asked for again.
    std::vector<int> sizes;   // what each Read asks for
  } cases[] = {
      {"fixed, 18 then the last 2", true, {18}, {18, 2}},
      {"fixed, length byte in a short first piece", true, {4, 10}, {18, 16, 6}},
      {"fixed, no length byte yet", true, {3}, {18, 18}},
      {"exchange", false, {2, 9}, {256, 254, 9}},
  };
  for (const auto& c : cases) {
    Link l(7, 0, 1);
    l.port->Answer = [&c](const Bytes& r) {
      const Bytes b = ExtendedAnswer(r, {1, 2, 3, 4, 5, 6, 7, 8}).front();
      std::deque<Bytes> d;
      size_t at = 0;
      for (const int k : c.pieces) {
        d.emplace_back(b.begin() + long(at), b.begin() + long(at + size_t(k)));
        at += size_t(k);
      }
      d.emplace_back(b.begin() + long(at), b.end());
      return d;
    };
    // 18 is the expected length that ExchangeFixed starts with; Exchange begins with the whole
    // buffer instead.
    EXPECT_EQ(l.Send(ReadSerial, c.fixed, 18), 0) << c.what;
    EXPECT_EQ(l.Last.DataLength, 8) << c.what;
    EXPECT_EQ(l.port->ReadSizes, c.sizes) << c.what;
  }
}

TEST(Frame, SerialNumberAddressing) {
  // The question marks are wildcards: they go out as they are, and the meter answers with its full
  // number.
  Link l(0, 0, 0, QStringLiteral("123?????"));
  l.port->Answer = [](const Bytes& r) {
    Bytes a = {0xFF, 0x7F, r[2], '1', '2', '3', '4', '5', '6', '7', '8', r[11], r[12], 0, 0x55};
    return std::deque<Bytes>{WithCrc(a, true)};
  };
  EXPECT_EQ(l.Send(ReadSerial), 0);
  const Bytes& f = l.port->Written.at(0);
  EXPECT_EQ(f[2], 0);  // plain protocol, by serial number
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.data()) + 3, 8), "123?????");
  // The number found is left in FLastResult, which otherwise holds the error code as text.
  EXPECT_EQ(l.c.FLastResult, "12345678");
  // The prefix is three bytes and eight digits, and the request's address byte is not sent.
  // Starting at the last digit puts something in the address slot, so the command, status and data
  // keep offsets 1, 3 and 4.
  EXPECT_EQ(l.Last.Answer, l.c.FRxBuffer + 10);
  EXPECT_EQ(l.Last.Answer[0], '8');
  EXPECT_EQ(l.Last.Answer[4], 0x55);

  // Another command byte: refused by Exchange, not compared by ExchangeFixed.
  l.port->Answer = [](const Bytes& r) {
    Bytes a = {0xFF, 0x7F, r[2], '1', '2', '3', '4', '5', '6', '7', '8', 99, r[12], 0};
    return std::deque<Bytes>{WithCrc(a, true)};
  };
  EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(3));
  // 16 is the full answer: a prefix of 11 bytes, three header bytes and two CRC bytes.
  EXPECT_EQ(l.Send(ReadSerial, true, 16), 0);
  EXPECT_EQ(l.port->ReadSizes.back(), 16);
}

TEST(Frame, ExchangeFixedDifferences) {
  Link l;
  l.port->Answer = [](const Bytes& r) { return std::deque<Bytes>{WithCrc({r[0], r[1], r[2]})}; };
  // For the same five bytes ExchangeFixed reports error 3 and Exchange error 2, yet ExchangeFixed
  // counts them in FNoAnswers.
  EXPECT_EQ(l.SendError(ReadSerial, true, 5), LinkErrorText(3));
  EXPECT_EQ(l.c.FNoAnswers, 1u);
  EXPECT_EQ(l.port->ReadSizes.back(), 5);
  EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(2));
  // With no handler the port stays silent, and then both methods report error 2.
  l.port->Answer = nullptr;
  EXPECT_EQ(l.SendError(ReadSerial, true, 6), LinkErrorText(2));

  Link ext(7, 0, 1);
  ext.port->Answer = [](const Bytes& r) {
    Bytes a = {0xFF, 0x7F, r[2], 12, r[4], 0, r[6], 99, r[8], 0};
    return std::deque<Bytes>{WithCrc(a, true)};
  };
  // Command 99 does not match the request: Exchange compares it and refuses, ExchangeFixed does
  // not.
  EXPECT_EQ(ext.SendError(ReadSerial), LinkErrorText(3));
  EXPECT_EQ(ext.Send(ReadSerial, true, 12), 0);
}

TEST(Frame, HeaderAnswerTooShortForItsPrefixIsRefused) {
  Link l(7, 0, 1);
  // Head, length and sequence only: nothing where the status byte would be.
  l.port->Answer = [](const Bytes& r) {
    // The length byte is right, 5 + 2 = 7, and so is the CRC. The answer proper would start at
    // offset 6 with its status at offset 9, beyond the frame, so a separate check has to catch
    // this.
    Bytes a = {0xFF, 0x7F, r[2], 7, r[4]};
    return std::deque<Bytes>{WithCrc(a, true)};
  };
  EXPECT_EQ(l.SendError(ReadSerial), LinkErrorText(3));
}

TEST(Frame, OversizedRequestIsNeverSent) {
  Link l(5, 0, 1, QStringLiteral("12345678"));
  // The 249 bytes after the address slot, eight serial digits and two CRC bytes already make 259,
  // more than a one-byte length can state.
  Bytes big(250, 0x11);
  big[0] = 0;
  l.c.FSkipEcho = true;
  EXPECT_EQ(l.SendError(big), LinkErrorText(1));
  EXPECT_TRUE(l.port->Written.empty());
  EXPECT_FALSE(l.c.FSkipEcho);  // spent by the refused exchange, not left for the next one
}

TEST(Frame, StatisticsResetAndCopy) {
  Link l;
  l.AnswerPlain({1});
  l.Send(ReadSerial);
  TExchangeStatistics s;
  l.c.GetStatistics(s);
  EXPECT_EQ(s.Requests, 1u);
  EXPECT_EQ(s.BytesSent, 8u);
  // Four header bytes, one data byte and two CRC bytes.
  EXPECT_EQ(s.BytesReceived, 7u);
  l.c.ResetStatistics();
  l.c.GetStatistics(s);
  EXPECT_EQ(s.Requests + s.GoodAnswers + s.BytesSent + s.BytesReceived, 0u);
  EXPECT_TRUE(s.FirstExchange.isNull());
  EXPECT_TRUE(s.LastGoodAnswer.isNull());
}

TEST(Frame, NoTransportIsAConfigurationError) {
  TConnection c;
  // The placeholder from the constructor is deleted first, since clearing the pointer would leak
  // it.
  delete c.FPort;
  c.FPort = nullptr;
  Bytes req = ReadSerial;
  TMeterRequest r;
  r.Data = req.data();
  r.Length = 6;
  try {
    c.Exchange(r);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка при конфигурировании порта");
  }
  // The exchange stops before any try, so no link error code is stored.
  EXPECT_EQ(c.FLastResult, "0");
}

// A new connection already holds a port object, so its methods need no null check before Open.
// That object accepts no bytes, which counts as a transmit error.
TEST(Connection, ConstructedState) {
  TConnection c;
  EXPECT_EQ(c.FSerialMask, "????????");
  EXPECT_FALSE(c.FAddressBySerial);
  ASSERT_NE(c.FPort, nullptr);
  EXPECT_EQ(c.FPort->GetTypeCode(), PORT_UNKNOWN);
  EXPECT_EQ(c.GetMaxFrameSize(), 128);
  // Without Open the placeholder transport writes nothing.
  Bytes req = ReadSerial;
  TMeterRequest r;
  r.Data = req.data();
  r.Length = 6;
  EXPECT_THROW(c.Exchange(r), Exception);
  EXPECT_EQ(c.FTransmitErrors, 1u);
}

// A name of the form CLOU_n makes Open ask the bench to switch to place n first. The switcher's
// answer decides: the place itself means success, no value means the program was not found, and 0,
// -1, -2 and other numbers each have their own message.
TEST(Connection, BenchPlaceAnswers) {
  QTemporaryDir dir;
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  QStringList seenTitles;
  int seenPlace = -1, seenTimeout = -1;
  // Captured by reference, so each case changes the answer without installing the switcher again.
  std::optional<int> reply;
  SetBenchSwitcher([&](const QStringList& titles, int place, int timeoutMs) {
    seenTitles = titles;
    seenPlace = place;
    seenTimeout = timeoutMs;
    return reply;
  });
  const QString missing = dir.path() + QStringLiteral("/none");
  // COM1 is mapped to a missing path so that Open stops right after the bench step and needs no
  // modem.
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteString(QStringLiteral("ports"), QStringLiteral("COM1"), missing);
  const QString suffix = QStringLiteral(" в программе CHECK.EXE управления CLOU");
  struct Case {
    std::optional<int> answer;
    QString error;
  } cases[] = {
      {12, QString()},
      {std::nullopt, QStringLiteral("Не найдена программа CHECK.EXE управления CLOU")},
      {0, QStringLiteral("Не открыто окно прямого управления стендом") + suffix},
      {-1, QStringLiteral("Неверный номер места 12") + suffix},
      {-2, QStringLiteral("Ошибка установки места 12") + suffix},
      {5, QStringLiteral("Неопределенная ошибка установки места 12") + suffix},
  };
  for (const Case& c : cases) {
    reply = c.answer;
    TConnection link;
    QString error;
    try {
      // The bench is asked before the transport is opened; the modem's port then is missing.
      link.Open(QStringLiteral("CLOU_12=Модем"));
    } catch (const Exception& e) {
      error = e.Message();
    }
    // When the bench agrees, the port error is the expected result; it proves that Open went on to
    // the transport.
    EXPECT_EQ(error, c.error.isEmpty() ? QStringLiteral("Не могу открыть порт:COM1 (%1)").arg(missing) : c.error);
    EXPECT_EQ(seenPlace, 12);
  }
  EXPECT_EQ(seenTitles, (QStringList{QStringLiteral("Калибровка электросчетчиков"), QStringLiteral("Поверка электросчетчиков")}));
  EXPECT_EQ(seenTimeout, 5000);
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    // A configured title replaces both default titles. The time-out is given in seconds and
    // reaches the switcher as 2000 milliseconds.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("clou_title"), QStringLiteral("Стенд"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("clou_timeout"), QStringLiteral("2"));
  }
  // An impossible place number, so the check below can tell that the switcher was not called.
  seenPlace = -1;
  reply = 3;
  TConnection link;
  EXPECT_THROW(link.Open(QStringLiteral("CLOU_=Модем")), Exception);  // name of 5 characters: no bench
  EXPECT_EQ(seenPlace, -1);
  EXPECT_THROW(link.Open(QStringLiteral("CLOU_3=Модем")), Exception);
  EXPECT_EQ(seenTitles, QStringList{QStringLiteral("Стенд")});
  EXPECT_EQ(seenTimeout, 2000);
  // The switcher is shared by the process and refers to local variables of this test, so it must
  // be removed before they go out of scope.
  SetBenchSwitcher(nullptr);
  qunsetenv("VELMAR_PROGRAM_DIR");
}

// Link values are taken over after the transport has opened, so a failed Open leaves the previous
// ones in force.
TEST(Connection, OpenTakesOverValuesAndPadsTheMask) {
  QTemporaryDir dir;
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg"))
      .WriteString(QStringLiteral("ports"), QStringLiteral("COM1"), dir.path() + QStringLiteral("/none"));
  TConnection c;
  try {
    c.Open(QStringLiteral("x=Модем[9,3,123,1]"));
  } catch (const Exception&) {
  }
  qunsetenv("VELMAR_PROGRAM_DIR");
  // The transport refused to open, so nothing was taken over.
  EXPECT_EQ(c.FNetAddress, 0);
  auto* port = new FakePort;
  // The type must match the one in the string, or Open would replace the fake with a real modem
  // port.
  port->TypeCode = PORT_MODEM;
  c.UsePort(port);
  // Same type and settings: the current transport is kept and opened.
  EXPECT_EQ(c.Open(QStringLiteral("x=Модем[9,3,123,1]")), 0);
  EXPECT_EQ(c.FPort, port);
  EXPECT_EQ(c.FName, "x");
  EXPECT_EQ(c.FNetAddress, 9);
  EXPECT_EQ(c.FAttempts, 3);
  EXPECT_EQ(c.FProtocol, 1);
  // A short mask is filled up to eight characters with "?", and the nine digits further down are
  // cut to eight.
  EXPECT_EQ(c.FSerialMask, "123?????");
  EXPECT_TRUE(c.FAddressBySerial);
  c.Open(QStringLiteral("x=Модем[9,3,123456789,0]"));
  EXPECT_EQ(c.FSerialMask, "12345678");
  c.Open(QStringLiteral("Модем[1]"));
  EXPECT_FALSE(c.FAddressBySerial);
  EXPECT_EQ(c.FSerialMask, "12345678");  // kept
  // Unlike the mask, the attempts do not survive a string that leaves them out; they return to 0.
  EXPECT_EQ(c.FAttempts, 0);
  // A parse failure changes nothing.
  EXPECT_THROW(c.Open(QStringLiteral("bad")), Exception);
  EXPECT_EQ(c.FPort, port);
  // Still the address from "Модем[1]", the last string that opened.
  EXPECT_EQ(c.FNetAddress, 1);
}

}  // namespace
