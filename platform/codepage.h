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
// Text of a file the user may have written with a Linux editor: valid UTF-8 (with or without a
// byte-order mark) is read as UTF-8, anything else as Windows-1251.
QString FromFileText(QByteArrayView bytes);
// The byte-order mark an editor may put before UTF-8 text.
inline constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
// Whether such a file is UTF-8: it begins with a byte-order mark, or is valid UTF-8 beyond ASCII.
bool IsUtf8FileText(QByteArrayView bytes);

}  // namespace platform
