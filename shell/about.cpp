/*
 * Builds a fixed-size dialog whose labels start with placeholder texts, then replaces those for
 * which the program's version data has a value. The picture and the link label have no click
 * signal of their own, so their mouse events pass through the dialog's event filter, which opens
 * the maker's page.
 */
#include "about.h"

#include "about_picture.h"
#include "jpeg_image.h"
#include "velmar_version.h"
#include "version_info.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

QString TAboutBox::MakerUrl() { return QStringLiteral(VELMAR_MAKER_URL); }
QString TAboutBox::MakerNotice() { return QStringLiteral(VELMAR_MAKER_NOTICE); }

QImage TAboutBox::Picture() {
  // fromRawData wraps the bytes without copying them, and sizeof counts them only because the
  // picture is an array here, not a pointer.
  return DecodeJpeg(QByteArray::fromRawData(reinterpret_cast<const char*>(AboutPictureJpeg), sizeof(AboutPictureJpeg)));
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(415, 317);

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(12, 8, 392, 151);
  ProgramIcon->setAlignment(Qt::AlignCenter);
  ProgramIcon->setAttribute(Qt::WA_TranslucentBackground);
  ProgramIcon->setCursor(Qt::PointingHandCursor);
  ProgramIcon->setToolTip(MakerUrl());
  const QImage picture = Picture();
  // Scaled to fit the label with its proportions kept: 784 by 604 becomes 196 by 151, centred by
  // the label's alignment. Without a picture the label stays empty but can still be clicked.
  if (!picture.isNull())
    ProgramIcon->setPixmap(QPixmap::fromImage(picture.scaled(392, 151, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  ProgramIcon->installEventFilter(this);

  ProductName = new QLabel(QStringLiteral("Product Name"), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  ProductName->setAlignment(Qt::AlignCenter);
  ProductName->setGeometry(8, 168, 399, 20);
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);

  Version = new QLabel(QStringLiteral("Версия DEMO"), this);
  Version->setObjectName(QStringLiteral("Version"));
  Version->setAlignment(Qt::AlignCenter);
  Version->setGeometry(8, 192, 399, 20);

  Copyright = new QLabel(MakerNotice(), this);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Copyright->setAlignment(Qt::AlignCenter);
  Copyright->setWordWrap(true);
  Copyright->setGeometry(8, 216, 399, 36);

  UrlLabel = new QLabel(MakerUrl(), this);
  UrlLabel->setObjectName(QStringLiteral("UrlLabel"));
  UrlLabel->setAlignment(Qt::AlignCenter);
  UrlLabel->setGeometry(8, 252, 399, 18);
  UrlLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  UrlLabel->setCursor(Qt::PointingHandCursor);
  UrlLabel->installEventFilter(this);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(170, 280, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // Runs last, since it writes into labels created above.
  FormCreate();
}

void TAboutBox::FormCreate() {
  // The date passed is the day this source file was compiled, so it moves only when the file is
  // compiled again.
  const TAboutTexts texts = AboutTexts(ProgramVersionResource(), QStringLiteral(__DATE__));
  if (texts.ProductName) ProductName->setText(*texts.ProductName);
  if (texts.Version) Version->setText(*texts.Version);
}

void TAboutBox::UrlLabelClick() {
  // A browser that does not start is not reported.
  QDesktopServices::openUrl(QUrl(MakerUrl()));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested before the cast, because only mouse events may be read as QMouseEvent.
  // Returning true keeps the release from the label; other events go on to QDialog.
  if ((watched == UrlLabel || watched == ProgramIcon) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    UrlLabelClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
