#include "main.h"

#include "about.h"
#include "configurator.h"
#include "device.h"
#include "environment.h"
#include "file_read.h"
#include "frame_base.h"
#include "ini_file.h"
#include "main_core.h"
#include "prompter.h"
#include "wait_state.h"
#include "window_place.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

TMainForm* MainForm = nullptr;
QString CommandLine;
bool CommandLineMacroPending = false;

namespace {
const QString ConnectionFile = QStringLiteral("connection.cfg");
const QRect DesignBounds(352, 107, 800, 600);
// The frame is never made smaller than this, as far as the screen holds it.
const QSize MinimumFrame(800, 600);

bool InNormalState(const QWidget& w) {
  return !(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// A window of the program opens over its owner, else over the main window, wholly on the screen
// that holds most of the main window. It is placed when its native window is about to be mapped
// (the QWindow's show), once the widget has taken its size in its own show event.
class TDialogPlacer : public QObject {
 public:
  explicit TDialogPlacer(TMainForm* main) : QObject(main), Main(main) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWindowType() || !Main->isVisible()) return false;
    QWidget* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == watched) w = top;
    if (!w || w == Main || !(w->windowType() == Qt::Dialog || w->windowType() == Qt::Window)) return false;
    // Before it is mapped its frame is not known: the main window's stands for it.
    const QMargins m = Main->windowHandle()->frameMargins();
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : Main;
    QRect frame(QPoint(), w->size().grownBy(m));
    frame.moveCenter(owner->frameGeometry().center());
    frame = MovedInto(frame, AreaHoldingMost(Main->frameGeometry(), ScreenAreas()));
    w->setGeometry(QRect(frame.topLeft() + QPoint(m.left(), m.top()), w->size()));
    return false;
  }

 private:
  TMainForm* const Main;
};
}  // namespace

std::unique_ptr<TIniFile> CreateConfigIni() {
  // Tests build tabs without a family; the settings file is then the program folder's.
  const QString base = Configurator ? Configurator->GetSettingsBaseName()
                                    : platform::ProgramDir() + QStringLiteral("velmar");
  return std::make_unique<TIniFile>(base + QStringLiteral(".cfg"));
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  // Tabs and dialogs created from FormCreate already reach the window through MainForm.
  MainForm = this;
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Сервис для электросчетчика "));
  setMinimumSize(800, 600);
  setGeometry(DesignBounds);
  try {
    CreateComponents();
    FormCreate();
  } catch (...) {
    // A window that could not be made must not stay reachable.
    if (MainActionManager == ActionManager) MainActionManager = nullptr;
    MainForm = nullptr;
    throw;
  }
  FFormCreated = true;
}

TMainForm::~TMainForm() {
  FormDestroy();
  if (MainActionManager == ActionManager) MainActionManager = nullptr;
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateComponents() {
  ActionManager = new TActionManager(this);
  ActionManager->OnException = [](const std::exception& e) { ShowException(e); };
  CreateActions();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);

  Panel = new QWidget(central);
  Panel->setObjectName(QStringLiteral("Panel"));
  Panel->setFixedHeight(37);
  Panel->installEventFilter(this);
  layout->addWidget(Panel);

  const auto speedButton = [this](QWidget* owner, const char* name, int x, QStyle::StandardPixmap icon) {
    auto* b = new TSpeedButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 2, 33, 33);
    b->setIconSize(QSize(22, 22));
    b->setIcon(style()->standardIcon(icon));
    return b;
  };
  const auto bindButton = [](TSpeedButton* b, TAction* action) {
    b->setDefaultAction(action);
    b->setVisible(action->isVisible());
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setVisible(action->isVisible()); });
  };
  sbRead = speedButton(Panel, "sbRead", 2, QStyle::SP_ArrowDown);
  sbAuto = speedButton(Panel, "sbAuto", 35, QStyle::SP_BrowserReload);
  sbWrite = speedButton(Panel, "sbWrite", 68, QStyle::SP_ArrowUp);
  // The buttons take their picture from their action.
  Read->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  Auto->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  Write->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  bindButton(sbRead, Read);
  bindButton(sbAuto, Auto);
  bindButton(sbWrite, Write);

  lbConnect = new QLabel(QStringLiteral("Подключение"), Panel);
  lbConnect->setObjectName(QStringLiteral("lbConnect"));
  lbConnect->setGeometry(110, 10, 90, 17);
  lbConnect->installEventFilter(this);

  cbConnection = new TOwnerDrawComboBox(Panel);
  cbConnection->setObjectName(QStringLiteral("cbConnection"));
  cbConnection->setGeometry(204, 7, 300, 24);
  cbConnection->OnDrawItem = [this](QPainter* p, int index, const QRect& r, bool selected) {
    cbConnectionDrawItem(p, index, r, selected);
  };
  connect(cbConnection, &QComboBox::activated, this, [this] { Guarded([this] { cbConnectionSelect(); }); });
  popMenuConnection = new QMenu(this);
  popMenuConnection->setObjectName(QStringLiteral("popMenuConnection"));
  popMenuConnection->addAction(AddConnection);
  popMenuConnection->addAction(EditConnection);
  popMenuConnection->addAction(DeleteConnection);
  cbConnection->PopupMenu = popMenuConnection;

  NetAdrPanel = new QWidget(Panel);
  NetAdrPanel->setObjectName(QStringLiteral("NetAdrPanel"));
  NetAdrPanel->resize(104, 37);
  auto* l1 = new QLabel(QStringLiteral("Сетевой"), NetAdrPanel);
  l1->setGeometry(2, 3, 52, 15);
  auto* l2 = new QLabel(QStringLiteral("адрес:"), NetAdrPanel);
  l2->setGeometry(2, 18, 52, 15);
  eNetAdr = new QLineEdit(QStringLiteral("0"), NetAdrPanel);
  eNetAdr->setObjectName(QStringLiteral("eNetAdr"));
  eNetAdr->setGeometry(56, 7, 30, 23);
  eNetAdr->installEventFilter(this);
  connect(eNetAdr, &QLineEdit::textChanged, this, [this] { Guarded([this] { eNetAdrChange(); }); });
  NetAdrUpDown = new TUpDown(NetAdrPanel, eNetAdr, 0, 255);
  NetAdrUpDown->setObjectName(QStringLiteral("NetAdrUpDown"));
  NetAdrUpDown->setGeometry(86, 7, 16, 22);

  ConnectBtnPanel = new QWidget(Panel);
  ConnectBtnPanel->setObjectName(QStringLiteral("ConnectBtnPanel"));
  ConnectBtnPanel->resize(72, 37);
  sbConnect = speedButton(ConnectBtnPanel, "sbConnect", 2, QStyle::SP_MediaPlay);
  sbDisconnect = speedButton(ConnectBtnPanel, "sbDisconnect", 36, QStyle::SP_MediaStop);
  const QString connectHint = QStringLiteral("Установить связь |  Установить связь с удаленным модемом");
  const QString disconnectHint = QStringLiteral("Разорвать связь |  Разорвать связь с удаленным модемом");
  sbConnect->setToolTip(GetShortHint(connectHint));
  sbConnect->setStatusTip(connectHint);
  sbDisconnect->setToolTip(GetShortHint(disconnectHint));
  sbDisconnect->setStatusTip(disconnectHint);
  sbConnect->setEnabled(false);
  sbDisconnect->setEnabled(false);

  PageControl = new QTabWidget(central);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl, 1);

  StatusBar = new TStatusBar(this, {{25, Qt::AlignHCenter}, {300, Qt::AlignLeft}, {170, Qt::AlignHCenter}, {200, Qt::AlignLeft}});
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  // The hold countdown keeps to its 200 px panel, also with three-digit seconds.
  StatusBar->FitFontTo(3, QStringLiteral("До разрыва связи осталось 888 с"));
  setStatusBar(StatusBar);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(4000);
  connect(Timer, &QTimer::timeout, this, [this] { Guarded([this] { TimerTimer(); }); });
  ConnectTimer = new QTimer(this);
  ConnectTimer->setObjectName(QStringLiteral("ConnectTimer"));
  ConnectTimer->setInterval(1000);
  connect(ConnectTimer, &QTimer::timeout, this, [this] { Guarded([this] { ConnectTimerTimer(); }); });
  ConnectTimer->start();
  CloseRetryTimer = new QTimer(this);
  CloseRetryTimer->setInterval(50);
  connect(CloseRetryTimer, &QTimer::timeout, this, [this] {
    if (!Busy()) close();
  });

  AutoPopupMenu = new QMenu(this);
  AutoPopupMenu->setObjectName(QStringLiteral("AutoPopupMenu"));
  for (int i = 0; i < 10; ++i) {
    QAction* item = AutoPopupMenu->addAction(QStringLiteral("%1 с").arg(i + 1));
    item->setObjectName(QStringLiteral("AutoDelay%1").arg(i + 1));
    item->setData(i + 1);
    item->setCheckable(true);
    item->setChecked(i + 1 == 4);
    connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { AutoDelay1Click(item); }); });
    AutoDelay[i] = item;
  }
  sbAuto->PopupMenu = AutoPopupMenu;

  CreateMenus();
  BindActionKeys();
  ConnectActionControls();
  PanelResize();
}

void TMainForm::BindActionKeys() {
  // A window shortcut needs the window among the action's widgets; some actions have no other.
  for (TAction* a : ActionManager->Actions()) addAction(a);
  // Qt drops the key of a hidden action, while the action list still runs it (Ctrl+W runs the
  // family's hidden Write wherever the tab offers it); the action itself checks Enabled.
  for (TAction* a : ActionManager->Actions()) {
    if (a->shortcut().isEmpty()) continue;
    auto* key = new QShortcut(a->shortcut(), this);
    key->setEnabled(!a->isVisible());
    connect(a, &QAction::changed, key, [key, a] { key->setEnabled(!a->isVisible()); });
    connect(key, &QShortcut::activated, a, &QAction::trigger);
  }
}

void TMainForm::CreateMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  setMenuBar(MainMenu);
  const auto menu = [this](const char* name, const QString& title) {
    QMenu* m = MainMenu->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  // A menu item with its own caption that runs an action and shows and hides with it.
  const auto linked = [this](QMenu* m, TAction* action, const QString& caption) {
    QAction* item = m->addAction(caption);
    item->setObjectName(QStringLiteral("mnu") + action->objectName());
    item->setVisible(action->isVisible());
    item->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, item, [item, action] {
      item->setVisible(action->isVisible());
      item->setEnabled(action->isEnabled());
    });
    connect(item, &QAction::triggered, action, [action, item] {
      action->ActionComponent = item;
      Guarded([action] { action->Execute(); });
    });
  };

  mnuFile = menu("mnuFile", QStringLiteral("Файл"));
  mnuFile->addAction(Read);
  mnuFile->addAction(Write);
  mnuFile->addSeparator();
  for (TAction* a : {SaveToFile, SaveToXLS, LoadFromFile, PrintChart, PrintTable}) mnuFile->addAction(a);
  mnuFile->addSeparator();
  mnuExit = mnuFile->addAction(QStringLiteral("Выход"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });

  mnuMacros = menu("mnuMacros", QStringLiteral("Макрокоманды"));
  mnuMacros->menuAction()->setVisible(false);

  mnuSettings = menu("mnuSettings", QStringLiteral("Настройки"));
  linked(mnuSettings, EditConnection, QStringLiteral("Настройка основного порта..."));

  mnuService = menu("mnuService", QStringLiteral("Сервис"));
  mnuService->addAction(SyncTime);
  mnuService->addAction(SetTime);
  linked(mnuService, SetExtMod, QStringLiteral("Конфигурация модуля расширения..."));
  for (TAction* a : {ConfigModem, NewParol, ClearComercArh, ConfigLED, ResursBattery, SetStamp, ControlLoad})
    mnuService->addAction(a);

  mnuHelp = menu("mnuHelp", QStringLiteral("Помощь"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("О программе..."));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
  connect(mnuAbout, &QAction::triggered, this, [this] { Guarded([this] { mnuAboutClick(); }); });
}

void TMainForm::FormCreate() {
  FBusyTabIndex = -1;
  // A missing list gives the default below; one that cannot be read too, told, and it is not
  // written over in this run.
  try {
    LoadConnectionItems(cbConnection, LoadConnectionFile(ConnectionFile));
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
  const std::unique_ptr<TIniFile> ini = CreateConfigIni();
  // The settings go on as defaults, and the file is left alone for the run.
  if (!ini->ReadError().isEmpty()) ShowError(ini->ReadError());
  if (cbConnection->count() > 0) {
    // A current connection nobody could read is not known: none is selected rather than the
    // first, so that no action works on a connection the user did not choose.
    const int cur = ini->ReadError().isEmpty()
                        ? ini->ReadInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 0)
                        : -1;
    cbConnection->setCurrentIndex(cur >= 0 && cur < cbConnection->count() ? cur : -1);
  } else {
    cbConnection->setCurrentIndex(AddConnectionItem(QStringLiteral("Opto(1)")));
  }
  // Offered over a list nobody could read, so that a macro asking for it fails with the reason.
  DeleteConnection->setEnabled(cbConnection->count() > 1 || !platform::UnreadFileError(ConnectionFile).isEmpty());
  MainActionManager = ActionManager;
  Auto->setCheckable(true);
  sbAuto->setCheckable(true);
  Configurator->HideUnusedActions();
  Configurator->CreateFrameTabs(PageControl, this);
  // A window restored minimised is never activated, yet a command-line macro needs its tab.
  PageControlChange();
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { Guarded([this] { PageControlChange(); }); });
  FMacroRunning = false;
  FindMacroFiles();
  // Unattended, a command line that names no macro to run ends the program on the first tick.
  if (platform::NonInteractive() || (!CommandLine.isEmpty() && QFileInfo(CommandLine).isFile()))
    CommandLineMacroPending = true;
  FForConnectionForm = nullptr;
  ShowNetAddress();
  RestorePlacement(*ini);
}

void TMainForm::FindMacroFiles() {
  const QStringList files =
      QDir::current().entryList({QStringLiteral("*.vlq")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  if (files.isEmpty()) return;
  mnuMacros->menuAction()->setVisible(true);
  for (const QString& file : files) {
    // The caption ends at the last '.': "job.v2.vlq" runs as "job.v2".
    QAction* item = mnuMacros->addAction(QFileInfo(file).completeBaseName());
    connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { mnuMacrosClick(item); }); });
  }
}

void TMainForm::RestorePlacement(TIniFile& ini) {
  const QRect cur = geometry();
  const QString sec = QStringLiteral("MainForm");
  FPlacement = SavedFrame(ini.ReadInteger(sec, QStringLiteral("Left"), cur.x()),
                          ini.ReadInteger(sec, QStringLiteral("Top"), cur.y()),
                          ini.ReadInteger(sec, QStringLiteral("Width"), cur.width()),
                          ini.ReadInteger(sec, QStringLiteral("Height"), cur.height()));
  setGeometry(FPlacement);
  // Taken when the window is shown: setting a state creates the native window, whose bounds and
  // state are then no longer the ones it is mapped with.
  switch (ini.ReadInteger(sec, QStringLiteral("State"), 1)) {
    case 2: FPlacementState = Qt::WindowMinimized; break;
    case 3: FPlacementState = Qt::WindowMaximized; break;
    default: FPlacementState = Qt::WindowNoState; break;
  }
}

void TMainForm::ShowOnScreen() {
  // Asked before the window is created, so that the frame, not the window inside it, opens at the
  // saved bounds.
  const TNewFrame told = NewWindowFrame();
  FNormalMargins = told.Margins.value_or(QMargins());
  FFrameUnknown = !told.Margins && told.ToldLater;
  const QList<QRect> areas = ScreenAreas();
  FOpenFrame = FittedOntoScreens(FPlacement, areas, MinimumFrame);
  // A least size that fills the screen would leave the window nothing to maximise to (mutter
  // then offers no maximise).
  const QSize belowArea = AreaHoldingMost(FOpenFrame, areas).size() - QSize(1, 1);
  FMinimumFrame = MinimumFrame.boundedTo(belowArea);
  setMinimumSize(FMinimumFrame.shrunkBy(FNormalMargins));
  if (told.Margins) {
    setGeometry(FOpenFrame.marginsRemoved(FNormalMargins));
  } else {
    // A position given before the window exists is the frame's (north-west gravity): the manager
    // puts the frame's corner there whatever its margins. The size is fitted once they are known;
    // until then it never fills the screen, or the manager maximises it (kwin).
    resize(FOpenFrame.size().boundedTo(belowArea));
    move(FOpenFrame.topLeft());
  }
  FNormalBounds = FOpenFrame.marginsRemoved(FNormalMargins);
  // Mapped maximised, some window managers (icewm) restore the window to their maximised bounds:
  // it is shown normal and maximised once mapped, as a user would.
  FMaximiseWhenShown = FPlacementState & Qt::WindowMaximized;
  setWindowState(FPlacementState & ~Qt::WindowMaximized);
  create();
  windowHandle()->installEventFilter(this);
  qApp->installEventFilter(new TDialogPlacer(this));
  if (FFrameUnknown) OnFirstFrameExtents(this, [this](const QMargins& m) { FrameTold(m); });
  show();
}

void TMainForm::FrameTold(const QMargins& margins) {
  FFrameUnknown = false;
  FNormalMargins = margins;
  setMinimumSize(FMinimumFrame.shrunkBy(margins));
  // Fitted once, unless the manager has maximised the window meanwhile; a minimised one is fitted
  // before it is first brought back.
  if (!(ShownState(this) & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    FNormalBounds = FOpenFrame.marginsRemoved(margins);
    RequestSize(this, FNormalBounds.size());
  }
  if (windowHandle()->isExposed()) FirstShown();
}

void TMainForm::FirstShown() {
  // Maximised once its frame is fitted: a size asked afterwards would be the maximised window's.
  if (FMaximiseWhenShown && !FFrameUnknown) {
    FMaximiseWhenShown = false;
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

void TMainForm::NoteNormalBounds() {
  // Some window managers move a window to its maximised bounds before they tell the state: the
  // bounds count once all they sent is handled, and only while they show the window normal.
  if (isVisible() && InNormalState(*this) && ShownState(this) == Qt::WindowNoState) FNormalBounds = geometry();
}

void TMainForm::FormActivate() { PageControlChange(); }

void TMainForm::FormClose() {
  // The state the manager shows: one asked for may have been refused.
  const Qt::WindowStates s = ShownState(this);
  const int state = s & Qt::WindowMinimized ? 2 : s & Qt::WindowMaximized ? 3 : 1;
  // A maximised or minimised window keeps the bounds it comes back to.
  QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  if (FNormalBounds.isValid()) {
    NoteNormalBounds();
    r = FNormalBounds.marginsAdded(FNormalMargins);
  }
  const std::unique_ptr<TIniFile> ini = CreateConfigIni();
  const QString sec = QStringLiteral("MainForm");
  ini->WriteInteger(sec, QStringLiteral("State"), state);
  ini->WriteInteger(sec, QStringLiteral("Left"), r.x());
  ini->WriteInteger(sec, QStringLiteral("Top"), r.y());
  ini->WriteInteger(sec, QStringLiteral("Width"), r.width());
  ini->WriteInteger(sec, QStringLiteral("Height"), r.height());
}

void TMainForm::FormDestroy() {
  // The range dialog of ForConnection is a child of the window and goes with it.
  FForConnectionForm = nullptr;
}

void TMainForm::ShowHint(const QString& hint) { SetStatusPanelText(1, GetLongHint(hint)); }

QString TMainForm::CurrentConnection() const { return cbConnection->currentText(); }

QStringList TMainForm::ConnectionItems() const {
  QStringList items;
  for (int i = 0; i < cbConnection->count(); ++i) items << cbConnection->itemText(i);
  return items;
}

void LoadConnectionItems(QComboBox* combo, const QStringList& lines) {
  // In one go, in the order one sorted insert after the other gives: a stable sort, case
  // ignored. One insert per line made the start quadratic in the list's length.
  QStringList items = lines;
  std::stable_sort(items.begin(), items.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  combo->addItems(items);
  // Filling an empty list selects its first item; the caller decides what is selected.
  combo->setCurrentIndex(-1);
}

int TMainForm::AddConnectionItem(const QString& item) {
  const int at = SortedInsertIndex(ConnectionItems(), item);
  const int keep = cbConnection->currentIndex();
  cbConnection->insertItem(at, item);
  // Inserting into an empty list would select the item; the caller decides what is selected.
  if (keep < 0) cbConnection->setCurrentIndex(-1);
  return at;
}

void TMainForm::SaveConnections() { SaveConnectionFile(ConnectionFile, ConnectionItems()); }

void TMainForm::SetStatusPanelText(int panel, const QString& text) { StatusBar->SetPanelText(panel, text); }
QString TMainForm::StatusPanelText(int panel) const { return StatusBar->PanelText(panel); }

void TMainForm::ShowNetAddress() {
  int address = 0;
  try {
    address = Device.GetNetAddress(CurrentConnection());
  } catch (const std::exception&) {
    // A string the link cannot parse has no address to show; connecting reports it.
  }
  eNetAdr->setText(QString::number(address));
}

void TMainForm::cbConnectionSelect() {
  const std::unique_ptr<TIniFile> ini = CreateConfigIni();
  ini->WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), cbConnection->currentIndex());
  ShowNetAddress();
}

void TMainForm::cbConnectionDrawItem(QPainter* painter, int index, const QRect& rect, bool selected) {
  const QPalette& pal = cbConnection->palette();
  painter->save();
  painter->fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    ConnectionCaption(cbConnection->itemText(index)));
  painter->restore();
}

void TMainForm::PanelResize() {
  ConnectBtnPanel->move(Panel->width() - ConnectBtnPanel->width(), 0);
  NetAdrPanel->move(ConnectBtnPanel->x() - NetAdrPanel->width(), 0);
  cbConnection->resize(std::max(0, NetAdrPanel->x() - cbConnection->x() - 15), cbConnection->height());
}

void TMainForm::AddConnectionExecute() {
  const QString current = CurrentConnection();
  const QString proposal = ProposeConnectionName(ConnectionItems()) + QLatin1Char('=') + ConnectionSettings(current);
  const QString result = Device.AddConnection(proposal);
  if (result.isEmpty()) return;
  cbConnection->setCurrentIndex(AddConnectionItem(result));
  SaveConnections();
  cbConnectionSelect();
  DeleteConnection->setEnabled(true);
}

void TMainForm::EditConnectionExecute() {
  const QString result = Device.EditConnection(CurrentConnection());
  const int index = cbConnection->currentIndex();
  if (result.isEmpty() || index < 0) return;
  cbConnection->setItemText(index, result);
  cbConnection->setCurrentIndex(cbConnection->findText(result, Qt::MatchExactly | Qt::MatchCaseSensitive));
  SaveConnections();
  ShowNetAddress();
}

void TMainForm::DeleteConnectionExecute() {
  const int index = cbConnection->currentIndex();
  // Nothing selected (the settings could not be read, or cur_connection was beyond the list):
  // there is no item the user chose to delete.
  if (index < 0) throw Exception(QStringLiteral("Подключение не выбрано"));
  // The list shown is the default one: the user's own list is not known, so nothing is deleted.
  const QString unread = platform::UnreadFileError(ConnectionFile);
  if (!unread.isEmpty()) throw Exception(unread);
  const QString text = QStringLiteral("Вы уверены что хотите удалить соединение: '") +
                       ConnectionCaption(cbConnection->itemText(index)) + QLatin1Char('\'');
  if (platform::MessageBox(this, QStringLiteral("Удаление подключения"), text, platform::MB_OKCANCEL) != platform::IDOK)
    return;
  cbConnection->removeItem(index);
  cbConnection->setCurrentIndex(0);
  SaveConnections();
  cbConnectionSelect();
  DeleteConnection->setEnabled(cbConnection->count() > 1);
}

bool TMainForm::eNetAdrKeyPress(QChar key) { return key.isDigit() || key == QChar(u'\b'); }

void TMainForm::eNetAdrChange() {
  bool ok = false;
  int value = eNetAdr->text().toInt(&ok);
  if (!ok || value < 0) value = 256;
  if (value >= 256) {
    // Raises the change again, which then carries the new value.
    eNetAdr->setText(QStringLiteral("0"));
    return;
  }
  const int index = cbConnection->currentIndex();
  if (index < 0) return;
  const QString current = CurrentConnection();
  int held = 0;
  try {
    held = Device.GetNetAddress(current);
  } catch (const std::exception&) {
    return;  // a string the link cannot read keeps its text
  }
  if (held == value) return;
  const QString changed = Device.SetNetAddress(current, value);
  if (changed.isEmpty()) return;
  cbConnection->setItemText(index, changed);
  cbConnection->setCurrentIndex(cbConnection->findText(changed, Qt::MatchExactly | Qt::MatchCaseSensitive));
  SaveConnections();
}

void TMainForm::lbConnectMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::RightButton || !(modifiers & Qt::ControlModifier)) return;
  TExchangeStatistics s;
  Device.GetStatistics(s);
  const QString text = StatisticsText(s, QLocale::system().decimalPoint().front());
  if (platform::MessageBox(this, QStringLiteral("Cтатистика обмена"), text,
                           platform::MB_YESNO | platform::MB_ICONINFORMATION | platform::MB_DEFBUTTON2) ==
      platform::IDYES)
    Device.ResetStatistics();
}

void TMainForm::mnuExitClick() { close(); }

void TMainForm::mnuAboutClick() {
  TAboutBox box(this);
  platform::ExecDialog(box);
}

void TMainForm::PageControlChange() {
  QWidget* sheet = PageControl->currentWidget();
  FCurrentFrame = sheet ? sheet->findChild<TFrameBase*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!FCurrentFrame) return;
  FCurrentFrame->Activate();
  sheet->setFocus();
}

bool TMainForm::CMDialogKey(int key) {
  if (key != Qt::Key_Tab || !FCurrentFrame) return false;
  return FCurrentFrame->DialogKey(QApplication::focusWidget());
}

bool TMainForm::focusNextPrevChild(bool next) {
  if (CMDialogKey(Qt::Key_Tab)) return true;
  return QMainWindow::focusNextPrevChild(next);
}

bool TMainForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (FFormCreated) Guarded([this] { FormActivate(); });
      break;
    case QEvent::StatusTip:
      ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    case QEvent::WindowStateChange:
    case QEvent::Move:
    case QEvent::Resize:
      if (FNormalBounds.isValid() && !FNoteQueued) {
        FNoteQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              FNoteQueued = false;
              NoteNormalBounds();
            },
            Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    // Cancelled as the user's Cancel is; the window closes once the operation has ended, so its
    // call is hung up below and no further macro step dials again.
    FCloseRequested = true;
    if (WaitForm) WaitForm->FCancelled = true;
    CloseRetryTimer->start();
    event->ignore();
    return;
  }
  CloseRetryTimer->stop();
  FCloseRequested = false;
  // Nothing counts a held call down once the window is gone.
  if (FHoldSeconds != 0 || CallHeld()) {
    FHoldSeconds = 0;
    Guarded([this] { CloseHeldLink(); });
  }
  Guarded([this] { FormClose(); });
  event->accept();
  // The program ends with its main window, whatever other window is still shown.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::quit();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    if (FMaximiseWhenShown && windowHandle()->isExposed()) FirstShown();
  } else if (watched == Panel && event->type() == QEvent::Resize) {
    PanelResize();
  } else if (watched == eNetAdr && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Only typed characters are filtered; editing keys and shortcuts pass.
    if (text.size() == 1 && text[0].isPrint() && !eNetAdrKeyPress(text[0])) return true;
  } else if (watched == lbConnect && event->type() == QEvent::MouseButtonPress) {
    const auto* me = static_cast<QMouseEvent*>(event);
    Guarded([this, me] { lbConnectMouseDown(me->button(), me->modifiers()); });
  }
  return QMainWindow::eventFilter(watched, event);
}
