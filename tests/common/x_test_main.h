#pragma once
// The main() of a test program whose widgets run in the test's process on the xcb platform,
// against an X server with a window manager of its own.
#include "x_display.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace xtest {

inline int RunOnXServer(int argc, char** argv, TXDisplay*& server) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QTemporaryDir home;
  TXDisplay x(QSize(1024, 768), home.path());
  if (!x.Ready) {
    std::fprintf(stderr, "no X server with a window manager\n");
    return 1;
  }
  server = &x;
  const QProcessEnvironment env = x.Environment(home.path());
  for (const char* name : {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    qputenv(name, env.value(QLatin1String(name)).toLocal8Bit());
  qunsetenv("WAYLAND_DISPLAY");
  qunsetenv("VELMAR_NONINTERACTIVE");
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  server = nullptr;
  return result;
}

}  // namespace xtest
