/*
 * Checks that ToAnsi and FromAnsi undo each other over a single-byte Cyrillic code page, and what
 * ToAnsi gives for a character outside it.
 */
#include "codepage.h"

#include <gtest/gtest.h>

using platform::FromAnsi;
using platform::ToAnsi;

TEST(CodePage, CyrillicRoundTrip) {
  const QString text = QStringLiteral("Ошибка: Обмен прерван пользователем ! Ёё №");
  const QByteArray bytes = ToAnsi(text);
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xCE);  // О
  EXPECT_EQ(FromAnsi(bytes), text);
}

TEST(CodePage, EveryByteDecodesAndMappedOnesComeBack) {
  for (int i = 1; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const QString s = FromAnsi(QByteArrayView(&c, 1));
    ASSERT_EQ(s.size(), 1);
    // 0x98 must still decode to one character; only its way back is left unchecked.
    if (i == 0x98) continue;  // the one unassigned code
    EXPECT_EQ(ToAnsi(s), QByteArray(1, c)) << i;
  }
}

TEST(CodePage, UnmappedCharacterBecomesQuestionMark) {
  EXPECT_EQ(ToAnsi(QStringLiteral("a\u4e2db")), QByteArray("a?b"));
  EXPECT_EQ(ToAnsi(QString(QChar(0x2014))), QByteArray("\x97"));  // em dash
}
