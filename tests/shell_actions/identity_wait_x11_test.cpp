// The identity read before a save, on a real X server with a window manager (Xvfb and openbox):
// the main window runs in this process on the xcb platform against the test meter over TCP, which
// has gone silent; a second thread is the user, giving input through the XTEST extension.
#include "x_main_window_fixture.h"

#include "metersim.h"
#include "wait_form.h"
#include "x_display.h"
#include "x_test_main.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

const QByteArray WaitCaption = QByteArrayLiteral("Подождите !!!");
// The silent meter would end the read only after this, far beyond any wait of the user's below.
constexpr int SilentReplyTimeoutMs = 90000;
static_assert(SilentReplyTimeoutMs > xtest::WaitMs);

// Where the controls of the wait window lie, noted when it is shown.
class TWaitControls : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* w = qobject_cast<TWaitForm*>(o)) {
        const std::lock_guard<std::mutex> lock(M);
        Cancel = w->Button->geometry().center();
        Status = w->stStatus->geometry().center();
      }
    return false;
  }
  std::mutex M;
  QPoint Cancel, Status;
};

// How the user ends the wait: a click on Cancel, or Esc in the window.
struct TPress {
  const char* What;
  std::function<void(xtest::TXClient&, xcb_window_t, QPoint cancel, QPoint status)> Press;
};
const TPress Presses[] = {
    {"Cancel", [](xtest::TXClient& x, xcb_window_t w, QPoint cancel, QPoint) { x.Click(x.OnScreen(w, cancel)); }},
    {"Esc",
     [](xtest::TXClient& x, xcb_window_t w, QPoint, QPoint status) {
       // Into the window first, as a user does whose keys went elsewhere.
       x.Click(x.OnScreen(w, status));
       x.WaitFor([&] { return x.Focus() == w; });
       x.Key(0xff1b);
     }},
};

// One case a process: each opens the menu once on a fresh server.
class IdentityWaitOnX11 : public MainWindowOnXTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartOnX("address 5\nread 17 = \"SIM-3PH-TEST    \"\nread 18 = \"1234567890\"\n"
                                     "read 22 = \"USER0001\"\n",
                                     SilentReplyTimeoutMs));
    Grid.setRowCount(1);
    Grid.setColumnCount(1);
    Grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("42")));
    Frame()->OnSave = [this](const QString& name) {
      Frame()->SaveGridsToText(name, &Grid, nullptr);
      Saved = true;
    };
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    qApp->installEventFilter(&Controls);
  }
  void TearDown() override {
    qApp->removeEventFilter(&Controls);
    MainWindowOnXTest::TearDown();
  }
  // "Файл" in the menu bar, in the main window.
  QPoint FileMenu() const {
    QMenuBar* bar = Form->menuBar();
    return bar->mapTo(Form.get(), bar->actionGeometry(Form->mnuFile->menuAction()).center());
  }
  // The tab's save item in the opened "Файл" menu.
  QPoint SaveItem() const {
    Form->mnuFile->ensurePolished();
    return Form->mnuFile->actionGeometry(Form->SaveToFile).center();
  }

  QTableWidget Grid;
  TWaitControls Controls;
  std::atomic<bool> Saved{false};
};

TEST_P(IdentityWaitOnX11, ASilentMeterGetsTheWaitWindowWhosePressLetsTheSaveGoOn) {
  const TPress& press = Presses[GetParam()];
  // The identity read before: the save goes on with it.
  ASSERT_TRUE(ExecuteAction(QStringLiteral("ReadHash")));
  Sim.SetFault({metersim::FaultKind::Silence});
  Sim.ClearRequests();
  const QPoint file = FileMenu(), save = SaveItem();
  const QString table = FDir.filePath(QStringLiteral("table.txt"));
  Prompter.fileAnswers = {table};
  std::atomic<bool> userDone{false};
  bool menuOpened = false, waitShown = false, wentOn = false;
  std::thread user([&] {
    xtest::TXClient x(XServer->Name);
    x.Click(x.OnScreen(Main, file));
    std::optional<xcb_window_t> popup;
    menuOpened = x.WaitFor([&] { return (popup = x.Popup()).has_value(); });
    if (menuOpened) {
      x.Click(x.OnScreen(*popup, save));
      std::optional<xcb_window_t> wait;
      waitShown = x.WaitFor([&] { return (wait = x.ShownClient(Pid, WaitCaption)).has_value() || Saved; }) && wait;
      if (waitShown) {
        QPoint cancel, status;
        {
          const std::lock_guard<std::mutex> lock(Controls.M);
          cancel = Controls.Cancel;
          status = Controls.Status;
        }
        press.Press(x, *wait, cancel, status);
        // Well before the meter's silence could have ended the read.
        wentOn = x.WaitFor([&] { return Saved.load(); });
      }
    }
    userDone = true;
  });
  XServer->WaitFor(
      [&] {
        QCoreApplication::processEvents();
        return userDone.load();
      },
      3 * ReplyTimeoutMs);
  user.join();

  ASSERT_TRUE(menuOpened);
  ASSERT_TRUE(waitShown) << "no wait window while the identity read waited for the meter";
  EXPECT_TRUE(wentOn) << "the save did not go on after the press";
  EXPECT_EQ(WaitForm, nullptr);
  // The read ended at its first request: nothing more was asked of the meter.
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_EQ(Prompter.fileRequests.size(), 1u);
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
  QFile saved(table);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray text = saved.readAll();
  EXPECT_TRUE(text.contains("1234567890") && text.contains("USER0001")) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Presses, IdentityWaitOnX11, ::testing::Range(0, int(std::size(Presses))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(Presses[info.param].What); });

}  // namespace

int main(int argc, char** argv) { return xtest::RunOnXServer(argc, argv, XServer); }
