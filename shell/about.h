#pragma once
// The About box: program name and version from the program's version data, the maker's
// picture and a link to the maker's web page.
#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* owner = nullptr);

  void FormCreate();
  void UrlLabelClick();

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* UrlLabel;
  QPushButton* OKButton;

  static QString MakerUrl();
  static QString MakerNotice();
  // The picture of the build, decoded; null if it cannot be read.
  static QImage Picture();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
