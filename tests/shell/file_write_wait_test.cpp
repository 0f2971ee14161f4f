// A save into a pipe whose reader keeps it open but takes no data, with a person at the screen:
// the wait window comes up and its Cancel ends the write with a box naming the file.
#include "exception.h"
#include "file_write.h"
#include "file_writers.h"
#include "wait_form.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileWriteWait, CancelOfTheWaitWindowEndsAWriteIntoAPipeThatTakesNoData) {
  InstallWaitForm();
  const QByteArray print = filewriters::BigPrint();
  for (const auto& w : filewriters::Writers) {
    SCOPED_TRACE(w.Name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
    ASSERT_GE(reader, 0);
    QString shown;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto* form = dynamic_cast<TWaitForm*>(WaitForm);
      if (!form || !form->isVisible() || form->FCancelled) return;
      shown = form->FStatusText;
      QTest::mouseClick(form->Button, Qt::LeftButton);
    });
    user.start();
    QString error;
    try {
      w.Write(path, print);
    } catch (const Exception& e) {
      error = e.Message();
    }
    user.stop();
    ::close(reader);
    EXPECT_EQ(shown, QStringLiteral("Запись в \"print.pdf\""));
    EXPECT_EQ(error, CannotWriteFileText(path, QStringLiteral("Запись прервана пользователем.")));
    EXPECT_EQ(WaitForm, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("print.pdf")});
  }
  platform::SetWaitFormFactory(nullptr);
}

}  // namespace
