#pragma once
// A main window on test tabs, in a temporary program and current directory, with a scripted
// prompter and a transport that the test controls.
#include "com.h"
#include "configurator.h"
#include "device.h"
#include "frame_base.h"
#include "main.h"
#include "scripted_prompter.h"
#include "wait_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A transport that needs no line: Open gives the hold seconds (or raises), no exchange answers.
class TTestPort : public TPort {
 public:
  struct State {
    int Hold = 0;
    QString OpenError;
    int Opens = 0;
    int Closes = 0;
    bool WaitShownAtClose = false;
    bool Open = false;
    std::function<void()> OnOpen;  // runs while the link opens, as a pumped event would
  };
  explicit TTestPort(std::shared_ptr<State> s) : S(std::move(s)) {}
  int Open() override {
    ++S->Opens;
    if (S->OnOpen) S->OnOpen();
    if (!S->OpenError.isEmpty()) throw Exception(S->OpenError);
    S->Open = true;
    return S->Hold;
  }
  void Close() override {
    ++S->Closes;
    S->WaitShownAtClose = WaitForm != nullptr;
    S->Open = false;
  }
  int Write(const std::uint8_t*, int n) override { return n; }
  int Read(std::uint8_t*, int, int) override { return 0; }
  std::uint8_t GetTypeCode() const override { return PORT_XPORT; }
  bool SameSettings(const TPort*) const override { return true; }
  std::shared_ptr<State> S;
};

inline const TFrameActionEntry TestFrameActions[] = {{"SaveToFile", "Сохранить"}, {nullptr, nullptr}};

class TTestFrame : public TFrameBase {
 public:
  explicit TTestFrame(QWidget* owner) : TFrameBase(owner, TestFrameActions) { FActions = {faRead, faAuto}; }
  std::function<void()> OnRead, OnAutoRead, OnSpecial;
  std::function<void(const QString&)> OnSave;
  QStringList ReadConnections;  // the connection string in force at each Read
  int AutoReads = 0;
  QStringList Saved;
  void Read() override {
    ReadConnections << MainForm->CurrentConnection();
    if (OnRead) OnRead();
  }
  void AutoRead() override {
    ++AutoReads;
    if (OnAutoRead) OnAutoRead();
  }
  void Special() override {
    if (OnSpecial) OnSpecial();
  }
  void SaveToFile(const QString& fileName) override {
    Saved << fileName;
    if (OnSave) OnSave(fileName);
  }
};

class TTestConfigurator : public TConfigurator {
 public:
  TFrameBase* CreateFrame(int, QWidget* sheet) override { return new TTestFrame(sheet); }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FOldDir = QDir::currentPath();
    ASSERT_TRUE(FDir.isValid());
    QDir::setCurrent(FDir.path());
    qputenv("VELMAR_PROGRAM_DIR", FDir.path().toUtf8());
    WriteFile(QStringLiteral("connection.cfg"), Connections());
    FOldConfigurator = Configurator;
    Configurator = &FConfigurator;
    Port = std::make_shared<TTestPort::State>();
    Device.FConnection->UsePort(UseTestPort() ? static_cast<TPort*>(new TTestPort(Port)) : new TUnknownPort);
    Form = std::make_unique<TMainForm>();
    Form->PageControlChange();
    ASSERT_NE(Form->FCurrentFrame, nullptr);
  }
  void TearDown() override {
    Form.reset();
    Device.FConnection->UsePort(new TUnknownPort);
    Configurator = FOldConfigurator;
    QDir::setCurrent(FOldDir);
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  virtual bool UseTestPort() { return true; }
  virtual QByteArray Connections() { return "XPort(127.0.0.1,1,1000,0,2000)\r\n"; }
  void WriteFile(const QString& name, const QByteArray& data) {
    QFile f(FDir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  TTestFrame* Frame() { return static_cast<TTestFrame*>(Form->FCurrentFrame); }
  QStringList BoxTexts() {
    QStringList out;
    for (const auto& b : Prompter.boxes) out << b.caption + QStringLiteral(": ") + b.text;
    return out;
  }

  QTemporaryDir FDir;
  QString FOldDir;
  TTestConfigurator FConfigurator;
  TConfigurator* FOldConfigurator = nullptr;
  platform::ScriptedPrompter Prompter;
  std::shared_ptr<TTestPort::State> Port;
  std::unique_ptr<TMainForm> Form;
};
