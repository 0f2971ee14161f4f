// The port list of the settings pages over a device tree of the test's own.
#include "com.h"
#include "com_ports.h"
#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PortList : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    roots.Dev = dir.filePath("dev");
    roots.SysTty = dir.filePath("sys");
    QDir(dir.path()).mkpath("dev/serial/by-id");
    for (const char* node : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyUSB1", "ttyACM0"}) Touch("dev/" + QString(node));
    Type("ttyS0", "4");  // a 16550A
    Type("ttyS1", "0");  // a node without a UART behind it
    Link("usb-FTDI_A-if00-port0", "ttyUSB0");
    Link("usb-Prolific_B-if00-port0", "ttyUSB1");
  }
  void TearDown() override { qunsetenv("VELMAR_PROGRAM_DIR"); }

  void Touch(const QString& rel) {
    QFile f(dir.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void Type(const QString& node, const QByteArray& type) {
    QDir(dir.path()).mkpath("sys/" + node);
    QFile f(dir.filePath("sys/" + node + "/type"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(type + "\n");
  }
  QString ById(const QString& name) const { return dir.filePath("dev/serial/by-id/" + name); }
  void Link(const QString& name, const QString& node) {
    QFile::remove(ById(name));
    ASSERT_TRUE(QFile::link("../../" + node, ById(name)));
  }
  QStringList List() {
    QStringList l;
    ListComPorts(l, roots);
    return l;
  }
  QString Mapped(int n) const {
    return TIniFile(dir.filePath("velmar.cfg")).ReadString("ports", QStringLiteral("COM%1").arg(n), QString());
  }

  QTemporaryDir dir;
  TSerialDeviceRoots roots;
};

TEST_F(PortList, UartsAndAdaptersWithStableNumbers) {
  // ttyS1 has no UART: its number goes to the first adapter.
  EXPECT_EQ(List(), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5"}));
  EXPECT_EQ(Mapped(2), ById("usb-FTDI_A-if00-port0"));
  EXPECT_EQ(Mapped(4), ById("usb-Prolific_B-if00-port0"));
  EXPECT_EQ(Mapped(5), dir.filePath("dev/ttyACM0"));  // no stable name: the node itself
  EXPECT_EQ(ComDeviceName(2), ById("usb-FTDI_A-if00-port0"));

  // Plugged in the other way round: each adapter keeps its number.
  Link("usb-FTDI_A-if00-port0", "ttyUSB1");
  Link("usb-Prolific_B-if00-port0", "ttyUSB0");
  EXPECT_EQ(List(), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5"}));
  EXPECT_EQ(Mapped(2), ById("usb-FTDI_A-if00-port0"));

  // Unplugged: its number is kept for it and not listed; a new adapter takes the next free one.
  QFile::remove(ById("usb-FTDI_A-if00-port0"));
  QFile::remove(dir.filePath("dev/ttyUSB1"));
  Touch("dev/ttyUSB2");
  Link("usb-CH340_C-if00-port0", "ttyUSB2");
  EXPECT_EQ(List(), (QStringList{"COM1", "COM3", "COM4", "COM5", "COM6"}));
  EXPECT_EQ(Mapped(6), ById("usb-CH340_C-if00-port0"));
  EXPECT_EQ(Mapped(2), ById("usb-FTDI_A-if00-port0"));
}

TEST_F(PortList, AHandWrittenEntryCountsAsKnown) {
  TIniFile(dir.filePath("velmar.cfg")).WriteString("ports", "COM9", dir.filePath("dev/ttyUSB0"));
  EXPECT_EQ(List(), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM9"}));
  EXPECT_EQ(Mapped(2), ById("usb-Prolific_B-if00-port0"));
  EXPECT_EQ(Mapped(4), dir.filePath("dev/ttyACM0"));
}

}  // namespace
