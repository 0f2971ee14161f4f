// The About box: version texts from the version record, the picture and the maker's link.
#include "about.h"
#include "jpeg_image.h"
#include "version_info.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TVersionResource Resource(QByteArray translation, std::initializer_list<std::pair<QString, QString>> strings) {
  TVersionResource r;
  r.Translation = std::move(translation);
  for (const auto& s : strings) r.Strings.insert(s.first, s.second);
  return r;
}

TEST(AboutTexts, TakeTheFirstTranslationsStrings) {
  // Two translations of four bytes each, as little-endian words: 19 04 and E3 04 give 0419 and
  // 04E3, hence the key 041904E3. The second pair leads to 040904B0, whose product name must not
  // be picked.
  const QByteArray russian("\x19\x04\xE3\x04\x09\x04\xB0\x04", 8);
  const TVersionResource r = Resource(russian, {{QStringLiteral("\\StringFileInfo\\041904E3\\ProductName"), QStringLiteral("Прибор")},
                                                {QStringLiteral("\\StringFileInfo\\041904E3\\FileVersion"), QStringLiteral("2.3.0.7")},
                                                {QStringLiteral("\\StringFileInfo\\040904B0\\ProductName"), QStringLiteral("Other")}});
  // The double space is the form __DATE__ has for a one-digit day, and it must pass through
  // unchanged.
  const TAboutTexts t = AboutTexts(&r, QStringLiteral("Dec  7 2026"));
  EXPECT_EQ(t.ProductName, QStringLiteral("Прибор"));
  EXPECT_EQ(t.Version, QStringLiteral("Версия 2.3.0.7 /0  (build on Dec  7 2026)"));
}

TEST(AboutTexts, MissingPartsLeaveTheDesignTexts) {
  // Three bytes are less than one four-byte pair, so no key can be formed and the product name
  // stays unset.
  const TVersionResource shortTranslation = Resource(QByteArray("\x19\x04\xE3", 3), {});
  EXPECT_FALSE(AboutTexts(&shortTranslation, QString()).ProductName);
  EXPECT_FALSE(AboutTexts(nullptr, QString()).Version);
  const TVersionResource noVersion =
      Resource(QByteArray("\x19\x04\xE3\x04", 4), {{QStringLiteral("\\StringFileInfo\\041904E3\\ProductName"), QStringLiteral("P")}});
  // Each text is looked up on its own: a missing FileVersion leaves Version unset without losing
  // the product name.
  const TAboutTexts t = AboutTexts(&noVersion, QString());
  EXPECT_EQ(t.ProductName, QStringLiteral("P"));
  EXPECT_FALSE(t.Version);
}

TEST(AboutBox, ShowsTheBuildsVersionAndPicture) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе"));
  EXPECT_EQ(box.ProductName->text(), QStringLiteral("velmar"));
  EXPECT_TRUE(box.Version->text().startsWith(QStringLiteral("Версия 1."))) << box.Version->text().toStdString();
  // __DATE__ is the day this test was compiled, so the check needs the About box to carry the same
  // build date.
  EXPECT_TRUE(box.Version->text().endsWith(QStringLiteral("  (build on ") + QStringLiteral(__DATE__) + QLatin1Char(')')));
  const QImage picture = TAboutBox::Picture();
  EXPECT_EQ(picture.size(), QSize(392, 151));
  EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
  EXPECT_EQ(box.UrlLabel->text(), TAboutBox::MakerUrl());
  EXPECT_EQ(box.ProgramIcon->toolTip(), TAboutBox::MakerUrl());
  // QPixmap::save does not create folders, so the target has to exist first.
  QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
  EXPECT_TRUE(box.grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/about_box.png")));
}

TEST(AboutBox, BrokenJpegGivesNoPictureInsteadOfEndingTheProgram) {
  EXPECT_TRUE(DecodeJpeg(QByteArray()).isNull());
  EXPECT_TRUE(DecodeJpeg(QByteArray("not a picture at all")).isNull());
  // The length of 11 is given because the data contains zero bytes. The segment announces 0x0010 =
  // 16 bytes, but the data ends after 7 of them. fromRawData does not copy, which is fine for a
  // literal.
  QByteArray cut = QByteArray::fromRawData("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
  EXPECT_TRUE(DecodeJpeg(cut).isNull());
}

// Collects the URLs that QDesktopServices would otherwise hand to the system. The handler is
// called by slot name, so the class needs Q_OBJECT and the moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened << url; }
};

TEST(AboutBox, LinkAndPictureOpenTheMakersPage) {
  UrlCatcher catcher;
  const QString scheme = QUrl(TAboutBox::MakerUrl()).scheme();
  QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
  TAboutBox box;
  // A release alone is sent, with no press before it, so the labels must react to the release.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box.UrlLabel, &release);
  QCoreApplication::sendEvent(box.ProgramIcon, &release);
  // Unregistered before the ASSERT, which returns on failure and would leave the handler pointing
  // at a destroyed catcher.
  QDesktopServices::unsetUrlHandler(scheme);
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0], QUrl(TAboutBox::MakerUrl()));
}

}  // namespace

#include "about_test.moc"
