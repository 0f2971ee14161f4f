/*
 * Merges the port numbers kept in the settings file, the ttyS nodes and the USB adapters into one
 * list of COM names. ListComPorts first reads the stored numbers, then gives a number to each
 * adapter that none of them covers, and last walks the numbers in order to list those whose device
 * is there. A stored number takes the place of the ttyS node with the same number.
 */
#include "com_ports.h"

#include "com.h"
#include "config_file.h"
#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace {

QString PortKey(unsigned n) { return QStringLiteral("COM%1").arg(n); }

// A ttyS node is listed only when the kernel found a UART behind it (type not 0); without a
// description the node's existence decides.
bool HasUart(const TSerialDeviceRoots& roots, const QString& node) {
  if (!QFileInfo::exists(roots.Dev + QLatin1Char('/') + node)) return false;
  QFile type(roots.SysTty + QLatin1Char('/') + node + QStringLiteral("/type"));
  if (!type.open(QIODevice::ReadOnly)) return true;
  bool ok = false;
  const int value = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
  // A type that does not parse counts as a UART; a parsed 0 alone rules the node out.
  return !ok || value != 0;
}

struct Adapter {
  QString stable;  // the name written to [ports]
  QString target;  // the device node it stands for now
};

// The by-id links go first, so a bare node is added only when no link leads to it: a ttyUSB0 with
// a link gives one entry, under the link's name.
std::vector<Adapter> UsbAdapters(const TSerialDeviceRoots& roots) {
  std::vector<Adapter> found;
  const QDir byId(roots.Dev + QStringLiteral("/serial/by-id"));
  for (const QFileInfo& link : byId.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString target = link.canonicalFilePath();
    // The canonical path is empty for a link whose target is gone.
    if (!target.isEmpty()) found.push_back({link.absoluteFilePath(), target});
  }
  const QDir dev(roots.Dev);
  for (const QFileInfo& node : dev.entryInfoList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                                 QDir::Files | QDir::System, QDir::Name)) {
    const QString target = node.canonicalFilePath();
    const bool named = std::any_of(found.begin(), found.end(), [&](const Adapter& a) { return a.target == target; });
    if (!named && !target.isEmpty()) found.push_back({node.absoluteFilePath(), target});
  }
  return found;
}

}  // namespace

void ListComPorts(QStringList& strings, const TSerialDeviceRoots& roots) {
  strings.clear();
  TIniFile ini(LinkConfigFileName());
  std::map<unsigned, QString> mapped;
  for (unsigned n = 1; n <= 255; ++n) {
    const QString dev = ini.ReadString(QStringLiteral("ports"), PortKey(n), QString());
    if (!dev.isEmpty()) mapped[n] = dev;
  }
  // COM numbers start at 1 and ttyS nodes at 0, so COM1 is ttyS0.
  auto uart = [&](unsigned n) { return HasUart(roots, QStringLiteral("ttyS%1").arg(n - 1)); };

  for (const Adapter& a : UsbAdapters(roots)) {
    // The second test catches an adapter stored under its plain node name. A stored device that is
    // unplugged resolves to an empty path, which equals no target.
    const bool known = std::any_of(mapped.begin(), mapped.end(), [&](const auto& m) {
      return m.second == a.stable || QFileInfo(m.second).canonicalFilePath() == a.target;
    });
    if (known) continue;
    // Numbers of unplugged adapters stay taken. With a UART at ttyS0 and COM2 stored for an absent
    // adapter, a new one gets COM3.
    unsigned n = 1;
    while (n <= 255 && (mapped.count(n) || uart(n))) ++n;
    if (n > 255) break;
    try {
      ini.WriteString(QStringLiteral("ports"), PortKey(n), a.stable);
    } catch (const std::exception&) {
      continue;  // a settings file that cannot be written leaves the adapter without a number
    }
    // Makes the number taken for the next adapter in this loop.
    mapped[n] = a.stable;
  }

  for (unsigned n = 1; n <= 255; ++n) {
    const auto m = mapped.find(n);
    if (m != mapped.end() ? QFileInfo::exists(m->second) : uart(n)) strings << PortKey(n);
  }
}

void GetComPortList(QStringList& strings) { ListComPorts(strings, TSerialDeviceRoots{}); }
