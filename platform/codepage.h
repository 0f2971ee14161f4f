#pragma once
// Windows-1251 is the code page of every file the program writes and of every meter text.
#include <QByteArray>
#include <QString>

namespace platform {

QString FromAnsi(QByteArrayView bytes);
QString FromAnsi(const QByteArray& bytes);
QString FromAnsiZ(const char* zeroTerminated);
// Characters without a Windows-1251 code become '?', as the ANSI conversion of Windows does.
QByteArray ToAnsi(QStringView text);

}  // namespace platform
