/*
 * Gives each test a fresh temporary folder and a cleared command line before any window exists;
 * tests then create the window in `form`. Teardown destroys the window first, while its folder and
 * environment are still in place, and then restores both.
 */
#pragma once
// The main window in a program folder and current directory of its own.
#include "family_configurator.h"
#include "main.h"
#include "scripted_prompter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TMainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    InstallFamilyConfigurator();
    CommandLine.clear();
    CommandLineMacroPending = false;
  }
  void TearDown() override {
    form.reset();
    QDir::setCurrent(oldCurrent);
    qunsetenv("VELMAR_PROGRAM_DIR");
  }

  QTemporaryDir dir;
  QString oldCurrent;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<TMainForm> form;
};
