// The program's start as main() makes it: the application object with what it installs.
#include "application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// QCoreApplication::translate returns the source text when no translator knows it, so a missing
// translation shows up as English here.
TEST(ApplicationStart, QtsOwnDialogsAndButtonsSpeakRussian) {
  const struct {
    const char* Context;
    const char* Source;
    const char* Russian;
  } texts[] = {
      {"QPlatformTheme", "Cancel", "Отмена"},
      {"QFileDialog", "File &name:", "&Имя файла:"},
      {"QPrintDialog", "Print", "Печать"},
  };
  for (const auto& t : texts)
    EXPECT_EQ(QCoreApplication::translate(t.Context, t.Source).toStdString(), t.Russian) << t.Context << " " << t.Source;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin while the application object is constructed, so the variable
  // must be set before that; a value from the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
