// Records and parsers of the extension modules, without a meter.
#include "ext_mod_core.h"
#include "ext_mod_descriptor.h"
#include "load_control_dlg_3.h"
#include "resurs_battery_dlg_3.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "small_disk.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

using namespace extmod;

namespace {

// The 14 bytes are eight of Windows-1251 text, the two flag bytes, two that no check names, then
// the configured and the installed kind. The padding spaces stay in the text.
TEST(ExtModDescriptorTest, FieldsAndTexts) {
  const std::uint8_t bytes[14] = {'E', 'T', 'H', '-', 0xCC, 'M', ' ', ' ', 0x13, 0x05, 0, 0, 3, 0};
  const TExtModDescriptor d = TExtModDescriptor::FromBytes(bytes);
  EXPECT_EQ(d.IdText(), QStringLiteral("ETH-\u041CM  "));  // 0xCC is the Cyrillic Em
  EXPECT_EQ(d.Items, 0x13);
  EXPECT_EQ(d.GsmServices, 0x05);
  EXPECT_EQ(d.ConfiguredKind, 3);
  EXPECT_EQ(d.InstalledKind, 0);
  EXPECT_EQ(TExtModDescriptor::KindText(d.ConfiguredKind), QStringLiteral("MOD3"));
  // QString compares null and empty as equal, so this asks only for no text, not for a null
  // string.
  EXPECT_EQ(TExtModDescriptor::KindText(0, true), QString());
  std::uint8_t back[14];
  d.ToBytes(back);
  // The way back also covers bytes 10 and 11, which the checks above leave out.
  EXPECT_EQ(0, std::memcmp(back, bytes, 14));
}

TEST(ModLanBlockTest, BothWays) {
  const std::uint8_t bytes[27] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE,  // MAC
                                  192,  168,  1,    20,                // IP
                                  255,  255,  255,  0,                 // mask
                                  192,  168,  1,    1,                 // gateway
                                  0x11, 0x27, 0x12, 0x27, 0,    0,    0xFF, 0xFF,  // 10001, 10002, 0, 65535
                                  0x05};
  // Ports are stored low byte first: 0x11 0x27 is 0x2711, 10001. The values 0 and 65535 hold both
  // ends of the range.
  const TModLanBlock b = TModLanBlock::FromBytes(bytes);
  EXPECT_EQ(MacText(b.Mac), QStringLiteral("00:1A:2B:3C:4D:FE"));
  EXPECT_EQ(DottedText(b.Ip), QStringLiteral("192.168.1.20"));
  EXPECT_EQ(DottedText(b.Mask), QStringLiteral("255.255.255.0"));
  EXPECT_EQ(DottedText(b.Gate), QStringLiteral("192.168.1.1"));
  EXPECT_EQ(b.Port, (std::array<std::uint16_t, 4>{10001, 10002, 0, 65535}));
  EXPECT_EQ(b.Route, 0x05);
  const auto back = b.ToBytes();
  EXPECT_EQ(0, std::memcmp(back.data(), bytes, 27));

  // The high route bits never go to the meter.
  TModLanBlock r = b;
  // 0xFA keeps only its low four bits, one for each link, and goes out as 0x0A. The mask is
  // applied in ToBytes, so a caller may leave the high bits set in the field.
  r.Route = 0xFA;
  EXPECT_EQ(r.ToBytes()[26], 0x0A);
}

TEST(ModuleRecordsTest, PortRecordAndTimeouts) {
  const std::uint8_t port[6] = {0x80, 0x25, 1, 7, 2, 1};
  // The speed is the number itself, low byte first: 0x80 0x25 is 0x2580, 9600. Byte 3 is carried
  // through unchanged, so a record that was read can be written back without losing it.
  const TExtPortRecord p = TExtPortRecord::FromBytes(port);
  EXPECT_EQ(p.Baud, 9600);
  EXPECT_EQ(p.InterfaceType, 1);
  EXPECT_EQ(p.Kept, 7);
  EXPECT_EQ(p.Parity, 2);
  EXPECT_EQ(p.StopBits, 1);
  EXPECT_EQ(0, std::memcmp(p.ToBytes().data(), port, 6));

  std::uint8_t words[16];
  // The bytes run 0x00, 0x11, 0x22 and so on, all different, so a swapped or shifted byte shows.
  // Word 1 is bytes 2 and 3, 0x22 and 0x33, which gives 0x3322.
  for (int i = 0; i < 16; ++i) words[i] = static_cast<std::uint8_t>(i * 17);
  const TModuleTimeouts t = TModuleTimeouts::FromBytes(words);
  EXPECT_EQ(t.Words[1], 0x3322);
  EXPECT_EQ(0, std::memcmp(t.ToBytes().data(), words, 16));
}

// The separator picks the form: a colon means six hex groups, a dot four decimal ones. One bad
// group spoils the whole address: every byte becomes the fill value, and none of the groups
// already parsed is kept.
TEST(AddressTextTest, Table) {
  const struct {
    const char* Text;
    char Separator;
    std::uint8_t Fill;
    std::vector<int> Bytes;
  } cases[] = {
      {"00:1A:2b:3C:4D:FE", ':', 0, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}},
      {"00-1A-2b-3C-4D-FE", ':', 0, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}},  // hyphens like colons
      {"0:1:2:3:4:5", ':', 0, {0, 1, 2, 3, 4, 5}},
      {"00:1A:2B:3C:4D", ':', 0, {0, 0, 0, 0, 0, 0}},           // five groups
      {"00:1A:2B:3C:4D:FE:", ':', 0, {0, 0, 0, 0, 0, 0}},       // ends in a colon
      {"00:1A:2B:3C:4D:FE:01", ':', 0, {0, 0, 0, 0, 0, 0}},     // seven groups
      {"00:1A:2B:3C:4D:100", ':', 0, {0, 0, 0, 0, 0, 0}},       // a group above FF
      {"00.1A.2B.3C.4D.FE", ':', 0, {0, 0, 0, 0, 0, 0}},        // dots in a MAC
      {"00::2B:3C:4D:FE", ':', 0, {0, 0, 0, 0, 0, 0}},          // a separator in an empty group
      {"192.168.1.20", '.', 0, {192, 168, 1, 20}},
      {"255.255.255", '.', 255, {255, 255, 255, 255}},           // three groups
      {"192.168.1.256", '.', 0, {0, 0, 0, 0}},                   // above 255
      {"192..1.20", '.', 0, {0, 0, 0, 0}},                       // a separator in an empty group
      {".192.168.1", '.', 0, {0, 0, 0, 0}},
      {"10.0.0.1a", '.', 0, {0, 0, 0, 0}},                       // no hex digits in decimal
      {"10:0:0:1", '.', 0, {0, 0, 0, 0}},
      {"", '.', 255, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    // Filled with 7 first, so a byte the parser leaves unwritten differs from the expected zeros
    // or 255s.
    std::uint8_t out[6] = {7, 7, 7, 7, 7, 7};
    ParseAddressText(QString::fromLatin1(c.Text), out, c.Fill, c.Separator);
    // The length of the expected list decides how much is compared: six bytes for a MAC, four for
    // an IP address or mask.
    std::vector<int> got(out, out + c.Bytes.size());
    EXPECT_EQ(got, c.Bytes) << c.Text;
  }
}

// Both parsers answer -1 for text they refuse, but they differ on empty text: 0 in hex, -1 in
// decimal. The same digits may pass in one only: "100" is 256 in hex, above the limit of 255, and
// 100 in decimal.
TEST(OctetTest, HexAndDecimal) {
  const struct {
    const char* Text;
    int Hex, Dec;
  } cases[] = {
      {"", 0, -1},      {" 1f ", 31, -1}, {"FF", 255, -1}, {"100", -1, 100}, {"255", -1, 255},
      {"256", -1, -1},  {"g", -1, -1},    {"-1", -1, -1},  {"12", 18, 12},   {"0", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHexOctet(QString::fromLatin1(c.Text), 255), c.Hex) << c.Text;
    EXPECT_EQ(ParseDecimal(QString::fromLatin1(c.Text), 255), c.Dec) << c.Text;
  }
  // The limit itself is still allowed.
  EXPECT_EQ(ParseDecimal(QStringLiteral("65535"), 65535), 65535);
  EXPECT_EQ(ParseDecimal(QStringLiteral("65536"), 65535), -1);
  // Too large for a 32-bit int, so it must be refused and not wrap round to a number that looks
  // valid.
  EXPECT_EQ(ParseDecimal(QStringLiteral("99999999999"), 65535), -1);
}

TEST(LinkStateTest, ModuleAndLinks) {
  using C = TShapeColor;
  // Byte 0 is the module's state, bytes 1 to 4 belong to the links. The low four bits of byte 0
  // tell which links are in use: 0xB is 1011, so bit 2 is clear and the third link shows as unused
  // whatever its own byte 0x81 says.
  const std::uint8_t ready[5] = {0x5B, 0x14, 0x17, 0x81, 0x83};  // links 1, 2 and 4 in use
  TLinkStateLooks l = LinkStateLooks(ready);
  EXPECT_EQ(l.Module, (TShapeLook{C::Lime, QStringLiteral("Готовность")}));
  EXPECT_EQ(l.Links[0], (TShapeLook{C::Yellow, QStringLiteral("Ожидание")}));
  EXPECT_EQ(l.Links[1], (TShapeLook{C::Lime, QStringLiteral("Соединение")}));
  EXPECT_EQ(l.Links[2], (TShapeLook{C::White, QStringLiteral("Не используется")}));
  EXPECT_EQ(l.Links[3], (TShapeLook{C::Fuchsia, QStringLiteral("Передача")}));

  // With 0xF all four links are in use, so the third link's 0x81, hidden above, now shows as
  // receiving. The last byte, 0x42, is a state without a look of its own and falls to the black
  // one.
  const std::uint8_t others[5] = {0x5F, 0x00, 0x1C, 0x81, 0x42};
  l = LinkStateLooks(others);
  EXPECT_EQ(l.Links[0], (TShapeLook{C::Cream, QStringLiteral("Закрыто")}));
  EXPECT_EQ(l.Links[1], (TShapeLook{C::Red, QStringLiteral("Разъединение")}));
  EXPECT_EQ(l.Links[2], (TShapeLook{C::Aqua, QStringLiteral("Прием")}));
  EXPECT_EQ(l.Links[3], (TShapeLook{C::Black, QStringLiteral("Неопределено")}));

  const struct {
    std::uint8_t State;
    TShapeLook Module, Link;
  } modules[] = {
      {0xFF, {C::Red, QStringLiteral("Перезапуск")}, {C::White, QString()}},
      {0xCC, {C::Green, QStringLiteral("Коллизия")}, {C::White, QString()}},
      {0x60, {C::Black, QStringLiteral("Неопределено")}, {C::Black, QStringLiteral("Неопределено")}},
  };
  for (const auto& m : modules) {
    // 0x17 shows as a connection when the module is ready. In these module states the links' own
    // bytes must not count: restart and collision blank all four, an unknown state makes all four
    // unknown.
    const std::uint8_t r[5] = {m.State, 0x17, 0x17, 0x17, 0x17};
    l = LinkStateLooks(r);
    EXPECT_EQ(l.Module, m.Module) << int(m.State);
    for (const TShapeLook& link : l.Links) EXPECT_EQ(link, m.Link) << int(m.State);
  }
}

// Gives each test a directory of its own, removed with the fixture. Write and Read pass raw bytes
// without text mode, so the tests see the exact line ends.
class ModFileTest : public ::testing::Test {
 protected:
  QString Path(const char* name) { return Dir.filePath(QString::fromLatin1(name)); }
  void Write(const char* name, const QByteArray& bytes) {
    QFile f(Path(name));
    // A fatal check leaves only this helper; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray Read(const char* name) {
    QFile f(Path(name));
    // Not an ASSERT, since those need a function that returns void. If the file does not open, the
    // result is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  QTemporaryDir Dir;
};

TEST_F(ModFileTest, WrittenInOrderAndReadBack) {
  TModFileSettings s;
  s.Mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
  s.Ip = {192, 168, 1, 20};
  s.Mask = {255, 255, 255, 0};
  s.Gate = {192, 168, 1, 1};
  s.Port = {10001, 0, 0, 502};
  s.Route = {true, false, false, true};
  // Unlike the default of 10 that a missing key gives, so the read-back proves that both time-outs
  // came from the file.
  s.ExchangeTimeout = 120;
  s.RecoverTimeout = 3600;
  WriteModFile(Path("a.mod"), s);
  // The whole text of a new file is fixed here: the order of sections and keys, CRLF line ends, a
  // blank line between sections and routes as 1 or 0.
  EXPECT_EQ(Read("a.mod"), QByteArray("[LAN]\r\nmac=00:1A:2B:3C:4D:FE\r\nip=192.168.1.20\r\nmask=255.255.255.0\r\n"
                                      "gate=192.168.1.1\r\n\r\n[LINK]\r\nport1=10001\r\nport2=0\r\nport3=0\r\nport4=502\r\n"
                                      "rtr1=1\r\nrtr2=0\r\nrtr3=0\r\nrtr4=1\r\n\r\n[TIMEOUT]\r\ntoo=120\r\ntpm=3600\r\n"));
  const TModFileSettings r = ReadModFile(Path("a.mod"));
  EXPECT_EQ(r.Mac, s.Mac);
  EXPECT_EQ(r.Ip, s.Ip);
  EXPECT_EQ(r.Mask, s.Mask);
  EXPECT_EQ(r.Gate, s.Gate);
  EXPECT_EQ(r.Port, s.Port);
  EXPECT_EQ(r.Route, s.Route);
  EXPECT_EQ(r.ExchangeTimeout, 120);
  EXPECT_EQ(r.RecoverTimeout, 3600);
}

TEST_F(ModFileTest, HandWrittenFileWithMalformedAndMissingKeys) {
  // Section and key names match in either case, and blanks around the equals sign are dropped. The
  // address ends in a dot and the mask has three groups, so both are malformed.
  Write("b.mod", "; written by hand\r\n[lan]\r\nMAC = 00-1a-2B-3c-4D-fe\r\nip=10.0.0.\r\nmask=255.255.0\r\n"
                 "[LINK]\r\nport2=10002\r\nrtr3=1\r\n");
  const TModFileSettings r = ReadModFile(Path("b.mod"));
  EXPECT_EQ(r.Mac, (std::array<std::uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}));
  EXPECT_EQ(r.Ip, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  // A bad mask becomes all 255, while a bad or missing address becomes zeros.
  EXPECT_EQ(r.Mask, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(r.Gate, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(r.Port, (std::array<int, 4>{0, 10002, 0, 0}));
  EXPECT_EQ(r.Route, (std::array<bool, 4>{false, false, true, false}));
  // The file has no [TIMEOUT] section, so both time-outs take their default.
  EXPECT_EQ(r.ExchangeTimeout, 10);
  EXPECT_EQ(r.RecoverTimeout, 10);
}

// A ".mod" file that is there but cannot be read loads nothing (its defaults would pass for its
// settings) and is not saved over: both name the file and the reason. A pipe nobody writes to and
// a device that never ends are such files; neither holds the dialog.
TEST_F(ModFileTest, FileThatCannotBeReadIsNeitherLoadedNorWrittenOver) {
  const QByteArray saved = "[LAN]\r\nip=10.1.2.3\r\n\r\n[LINK]\r\nport1=10001\r\n";
  const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                   QFileDevice::ExeOther;
  // QTemporaryDir makes its directory for the owner alone. Opened to everybody, it lets the
  // unprivileged user reach the files and create new ones, so a refusal comes from the file
  // itself.
  ASSERT_TRUE(QFile::setPermissions(Dir.path(), all));
  Write("locked.mod", saved);
  // Writable but not readable: simply opening it for writing would succeed and lose the contents,
  // so the save has to stop at the failed read.
  ASSERT_TRUE(QFile::setPermissions(Path("locked.mod"), QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
  ASSERT_TRUE(QDir().mkdir(Path("folder.mod")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.mod")).constData(), 0666), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.mod")));
  const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
  for (const auto& [name, why] : {std::pair{"locked.mod", reason(EACCES)}, std::pair{"folder.mod", reason(EISDIR)},
                                  std::pair{"pipe.mod", platform::NoDataReason()},
                                  std::pair{"zero.mod", platform::TooLargeReason()}}) {
    SCOPED_TRACE(name);
    const QString path = Path(name);
    const QString expected = CannotReadFileText(path, why);
    // Permission bits do not hold back root, so the calls run without its rights; otherwise the
    // locked file would be readable in a test run as root.
    EXPECT_TRUE(AsUnprivileged([&] {
      // True only if the call throws an Exception with exactly the expected message; no exception,
      // or another reason, counts as a failure.
      const auto fails = [&](const std::function<void()>& f) {
        try {
          f();
          return false;
        } catch (const Exception& e) {
          return e.Message() == expected;
        }
      };
      return fails([&] { ReadModFile(path); }) && fails([&] { WriteModFile(path, TModFileSettings{}); });
    }));
  }
  // The test has to read the file itself now, so the owner gets the read right back.
  ASSERT_TRUE(QFile::setPermissions(Path("locked.mod"), QFileDevice::ReadOwner));
  EXPECT_EQ(Read("locked.mod"), saved);
  EXPECT_TRUE(QFileInfo(Path("folder.mod")).isDir());
  // Pipe, folder and link must still be what they were: a save that put a new file under the name
  // would have replaced them with a regular file.
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(Path("pipe.mod")).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(QFileInfo(Path("zero.mod")).symLinkTarget(), QStringLiteral("/dev/zero"));
}

// Shared by the two tests that save over an existing file. The values are long on purpose: the
// failed-save test needs them to take more room than the old ones.
TModFileSettings NewSettings() {
  TModFileSettings s;
  s.Mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
  s.Ip = {192, 168, 100, 200};
  s.Mask = {255, 255, 255, 0};
  s.Gate = {192, 168, 100, 254};
  s.Port = {10001, 10002, 10003, 10004};
  s.Route = {true, false, false, true};
  s.ExchangeTimeout = 3600;
  s.RecoverTimeout = 3600;
  return s;
}

// Saved over a file of the user's, the settings take the places the keys had, in the form the
// profile functions give them: the rest of the file stays byte for byte.
TEST_F(ModFileTest, SavedOverAnOwnFileKeepsItsOtherLines) {
  // Covers each place a key can go: ip and tpm exist and are replaced where they stand, mac, mask,
  // gate and too are added after the last line of their section, and the missing [LINK] goes to
  // the end. The last line has no line end and gets one before more text follows.
  Write("own.mod", "; module 7\r\n[lan]\r\nIP = 10.0.0.1\r\nnote=kept\r\n\r\n[Other]\r\nx=1\r\n[TIMEOUT]\r\ntpm=5");
  WriteModFile(Path("own.mod"), NewSettings());
  EXPECT_EQ(Read("own.mod"),
            QByteArray("; module 7\r\n[lan]\r\nip=192.168.100.200\r\nnote=kept\r\nmac=00:1A:2B:3C:4D:FE\r\n"
                       "mask=255.255.255.0\r\ngate=192.168.100.254\r\n\r\n[Other]\r\nx=1\r\n[TIMEOUT]\r\ntpm=3600\r\n"
                       "too=3600\r\n\r\n[LINK]\r\nport1=10001\r\nport2=10002\r\nport3=10003\r\nport4=10004\r\n"
                       "rtr1=1\r\nrtr2=0\r\nrtr3=0\r\nrtr4=1\r\n"));
}

// A disk that fills up midway: the file is written once, whole, so it stays as it was; key by key
// it held the new address block with the old ports and time-outs, which loads as valid settings.
TEST_F(ModFileTest, AFailedSaveLeavesTheFileByteForByte) {
  TSmallDisk disk;
  REQUIRE_SMALL_DISK(disk);
  const QString path = disk.FilePath(QStringLiteral("eth.mod"));
  // Short of a page by a little: the new values make it grow into a second page part-way.
  QByteArray old = "[LAN]\r\nmac=00:00:00:00:00:01\r\nip=1.1.1.1\r\nmask=255.0.0.0\r\ngate=1.1.1.2\r\n\r\n[LINK]\r\n"
                   "port1=1\r\nport2=2\r\nport3=3\r\nport4=4\r\nrtr1=0\r\nrtr2=0\r\nrtr3=0\r\nrtr4=0\r\n\r\n"
                   "[TIMEOUT]\r\ntoo=10\r\ntpm=10\r\n\r\n[NOTES]\r\n";
  // The 20 leaves a little room in the page, and the 7 is "text=" plus CRLF. The new values are 40
  // bytes longer (ip 8, mask 4, gate 8, ports 16, time-outs 4), so 4076 bytes grow to 4116, just
  // past the page of 4096.
  old += "text=" + QByteArray(4096 - 20 - old.size() - 7, 'n') + "\r\n";
  ASSERT_EQ(old.size(), 4096 - 20);
  {
    // The block closes the file, so its bytes are on the disk before the rest is filled.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  disk.Fill();
  // One page free: room for a new file of one page beside the old one, not of two.
  QFile filler(disk.FilePath(QStringLiteral(".filler")));
  ASSERT_TRUE(filler.resize(filler.size() - 4096));
  // The new text needs two pages and one is free, so the save has to fail, and fail loudly.
  EXPECT_THROW(WriteModFile(path, NewSettings()), Exception);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
  // No half-written new file may stay behind either.
  EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("eth.mod")});
}

TEST(LoadAndBatteryCodecTest, StateByteAndValueText) {
  bool on[4];
  // Bit 0 is the first load: 0x05 is 0101, so the first and third are on.
  LoadStateFlags(0x05, on);
  EXPECT_EQ(std::vector<bool>(on, on + 4), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(LoadStateByte(on), 0x05);
  // The array still holds the flags from 0x05, so this also shows that all four are written, the
  // cleared ones too.
  LoadStateFlags(0xF0, on);  // the high bits mean nothing
  EXPECT_EQ(LoadStateByte(on), 0);

  EXPECT_EQ(ParseResursValue(QStringLiteral("1000")), std::optional<std::uint32_t>(1000));
  // The largest 32-bit value, with blanks around it, is still taken; one more is refused below, as
  // is any sign, even a plus.
  EXPECT_EQ(ParseResursValue(QStringLiteral(" 4294967295 ")), std::optional<std::uint32_t>(4294967295u));
  for (const char* bad : {"", "abc", "-1", "4294967296", "12x", "1.5", "+5"})
    EXPECT_EQ(ParseResursValue(QString::fromLatin1(bad)), std::nullopt) << bad;
}

}  // namespace
