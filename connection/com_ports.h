#pragma once
// The COM ports a user really has: serial devices with a UART behind them and USB adapters.
#include <QString>
#include <QStringList>

// Where the device nodes and the kernel's tty descriptions are (tests give a tree of their own).
struct TSerialDeviceRoots {
  QString Dev = QStringLiteral("/dev");
  QString SysTty = QStringLiteral("/sys/class/tty");
};

// "COM" + number for every present port, ascending. A USB adapter (ttyUSB*, ttyACM*) seen for
// the first time gets the lowest free COM number, written to [ports] of velmar.cfg under its
// /dev/serial/by-id name when it has one, so it keeps its number when plugged in elsewhere.
void ListComPorts(QStringList& strings, const TSerialDeviceRoots& roots);
