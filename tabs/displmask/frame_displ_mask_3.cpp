/*
 * Shows the display mask as six tick lists and two time edits, and carries it to and from the
 * meter, files and the printer. The widgets hold the lasting copy: each action collects it with
 * State(), works on that value and, where it may have changed, puts it back with ShowState().
 * FVersion, taken from the device in Read() and Write(), decides which rows are enabled and is
 * reused when a file is loaded. Saving and printing go through hidden grids built from the same
 * tables.
 */
#include "frame_displ_mask_3.h"

#include "configurator.h"
#include "device.h"
#include "displmask_meter.h"
#include "main.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const TFrameActionEntry DisplMaskActions[] = {
    {"SaveToFile", "Сохранить настройку индикатора в файле "},
    {"PrintTable", "Печать настроек индикатора"},
    {"LoadFromFile", "Загрузить настройку индикатора  из файла"},
    {nullptr, nullptr},
};

QListWidget* NewList(QWidget* parent, const char* name, const QStringList& items) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  for (const QString& text : items) {
    // Constructing the item with its list appends it and gives the list ownership. Without the
    // selectable flag a row can only be ticked.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
  }
  return list;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const QString& caption, QListWidget*& list,
                    const char* listName, const QStringList& items) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  list = NewList(box, listName, items);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(4, 4, 4, 4);
  l->addWidget(list);
  return box;
}

template <size_t N>
void ToList(QListWidget* list, const std::array<bool, N>& items, TDisplList kind, int version) {
  for (int i = 0; i < int(N) && i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    item->setCheckState(items[i] ? Qt::Checked : Qt::Unchecked);
    // The flags are rebuilt from scratch, so a row disabled for one version can come back for the
    // next. A disabled row still shows its tick: for version 520 manual item 8 cannot be changed
    // but keeps its state.
    Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
    if (DisplItemEnabled(kind, i, version)) flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
  }
}

template <size_t N>
void FromList(const QListWidget* list, std::array<bool, N>& items) {
  // Disabled rows are read as well, so their ticks stay part of the state that is written or
  // saved.
  for (int i = 0; i < int(N) && i < list->count(); ++i) items[i] = list->item(i)->checkState() == Qt::Checked;
}

// The edit with its label before it and its up-down after it.
QLineEdit* NewTimeEdit(QWidget* parent, QVBoxLayout* into, const char* name, const char* label,
                       QScrollBar*& upDown, const char* upDownName, int min, int max) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  auto* caption = new QLabel(QString::fromUtf8(label), parent);
  caption->setBuddy(edit);
  upDown = new QScrollBar(Qt::Vertical, parent);
  upDown->setObjectName(QString::fromLatin1(upDownName));
  upDown->setRange(min, max);
  // A vertical bar normally grows downwards; inverting its look and its controls puts the larger
  // numbers at the top.
  upDown->setInvertedAppearance(true);
  upDown->setInvertedControls(true);
  upDown->setFixedSize(16, edit->sizeHint().height());
  QScrollBar* bar = upDown;
  QObject::connect(bar, &QScrollBar::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
  QObject::connect(edit, &QLineEdit::textChanged, bar, [bar](const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    // A number outside the bar's range leaves the bar where it was and the text as typed. A
    // time-out of 3 is below the bar's minimum of 5, yet DisplMaskTimes() accepts it.
    if (ok && v >= bar->minimum() && v <= bar->maximum()) {
      // Without the block the bar would answer by rewriting the edit: typing 07 would turn into 7
      // under the cursor.
      const QSignalBlocker block(bar);
      bar->setValue(v);
    }
  });
  auto* row = new QHBoxLayout;
  row->addWidget(caption);
  row->addWidget(edit);
  row->addWidget(upDown);
  row->addStretch(1);
  into->addLayout(row);
  return edit;
}

std::unique_ptr<QTableWidget> Copy(QWidget* frame, const TStringTable& table) {
  // The frame is the parent, but the unique_ptr deletes the grid as soon as the caller is done,
  // which also takes it off the frame's children.
  auto copy = std::make_unique<QTableWidget>(frame);
  copy->hide();
  copy->resize(frame->width(), copy->height());
  TableToGrid(table, copy.get());
  copy->setColumnWidth(0, frame->width() / 2);
  copy->setColumnWidth(1, frame->width() / 2);
  return copy;
}

}  // namespace

TFrameDisplMask_3::TFrameDisplMask_3(QWidget* owner) : TFrameBase(owner, DisplMaskActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("IND");

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidgetResizable(true);
  auto* inner = new QWidget;
  ScrollBox->setWidget(inner);

  // Makes only the panel and its bold heading. The groups need the panel as their parent, so the
  // layout is built later, once they exist.
  const auto half = [&](const char* panelName, QWidget*& panel, QLabel*& label, const char* labelName,
                        const char* caption) {
    panel = new QWidget(inner);
    panel->setObjectName(QString::fromLatin1(panelName));
    label = new QLabel(QString::fromUtf8(caption), panel);
    label->setObjectName(QString::fromLatin1(labelName));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  };
  half("Panel1", Panel1, Label1, "Label1", "Параметры для  ручного режима");
  half("Panel2", Panel2, Label2, "Label2", "Параметры для  автоматического режима");
  Panel7 = new QWidget(inner);
  Panel7->setObjectName(QStringLiteral("Panel7"));
  Panel7->setFixedWidth(8);

  GroupBox1 = NewGroup(Panel1, "GroupBox1", QStringLiteral("Название"), clbManualMask, "clbManualMask", DisplManualTexts());
  GroupBox3 = NewGroup(Panel1, "GroupBox3", QStringLiteral("Тарифы"), clbTarifMask, "clbTarifMask", DisplTarifTexts());
  GroupBox5 = NewGroup(Panel1, "GroupBox5", QStringLiteral("Направления"), clbDirectMask, "clbDirectMask", DisplDirectTexts());
  GroupBox2 = NewGroup(Panel2, "GroupBox2", QStringLiteral("Название"), clbManualMask2, "clbManualMask2", DisplAutoTexts());
  GroupBox4 = NewGroup(Panel2, "GroupBox4", QStringLiteral("Тарифы"), clbTarifMask2, "clbTarifMask2", DisplTarifTexts());
  GroupBox6 = NewGroup(Panel2, "GroupBox6", QStringLiteral("Направления"), clbDirectMask2, "clbDirectMask2", DisplDirectTexts());
  GroupBox7 = new QGroupBox(QStringLiteral("Длительность"), Panel2);
  GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
  auto* times = new QVBoxLayout(GroupBox7);
  leViewTime = NewTimeEdit(GroupBox7, times, "leViewTime", DisplViewTimeLabel, UpDownViewTime, "UpDownViewTime", 1, 255);
  leAutoTimeout = NewTimeEdit(GroupBox7, times, "leAutoTimeout", DisplAutoTimeoutLabel, UpDownAutoTimeout,
                              "UpDownAutoTimeout", 5, 255);

  for (auto [panel, label, names, tarifs, directs] :
       {std::tuple{Panel1, Label1, GroupBox1, GroupBox3, GroupBox5}, std::tuple{Panel2, Label2, GroupBox2, GroupBox4, GroupBox6}}) {
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    auto* lists = new QHBoxLayout;
    lists->addWidget(names, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(tarifs);
    side->addWidget(directs);
    lists->addLayout(side);
    l->addLayout(lists, 1);
  }
  // Only the automatic half has times. The cast holds because the loop above gave the panel a
  // QVBoxLayout.
  static_cast<QVBoxLayout*>(Panel2->layout())->addWidget(GroupBox7);
  auto* row = new QHBoxLayout(inner);
  row->addWidget(Panel1, 1);
  row->addWidget(Panel7);
  row->addWidget(Panel2, 1);
  // The resizable scroll area lets this widget follow the frame's size; below a height of 545 it
  // stops shrinking and the area scrolls instead.
  inner->setMinimumHeight(545);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox);

  // Version 0 lies outside 500..599, so before the first exchange all rows but the fixed ones can
  // be ticked.
  TDisplMaskState initial;
  ApplyDisplFixedItems(initial);
  ShowState(initial, 0);
}

// The times are taken as typed; DisplMaskTimes() judges them only on a write.
TDisplMaskState TFrameDisplMask_3::State() const {
  TDisplMaskState s;
  FromList(clbManualMask, s.Manual);
  FromList(clbTarifMask, s.ManualTarif);
  FromList(clbDirectMask, s.ManualDirect);
  FromList(clbManualMask2, s.Auto);
  FromList(clbTarifMask2, s.AutoTarif);
  FromList(clbDirectMask2, s.AutoDirect);
  s.ViewTime = leViewTime->text();
  s.AutoTimeout = leAutoTimeout->text();
  return s;
}

void TFrameDisplMask_3::ShowState(const TDisplMaskState& s, int version) {
  ToList(clbManualMask, s.Manual, TDisplList::Manual, version);
  ToList(clbTarifMask, s.ManualTarif, TDisplList::ManualTarif, version);
  ToList(clbDirectMask, s.ManualDirect, TDisplList::ManualDirect, version);
  ToList(clbManualMask2, s.Auto, TDisplList::Auto, version);
  ToList(clbTarifMask2, s.AutoTarif, TDisplList::AutoTarif, version);
  ToList(clbDirectMask2, s.AutoDirect, TDisplList::AutoDirect, version);
  leViewTime->setText(s.ViewTime);
  leAutoTimeout->setText(s.AutoTimeout);
}

void TFrameDisplMask_3::Warn(const QString& text) {
  // While a macro runs the warning is dropped and the action carries on.
  if (MainForm && MainForm->FMacroRunning) return;
  ShowWarning(text);
}

void TFrameDisplMask_3::Read() {
  if (Device.GetDeviceType() == 3 && Configurator) Configurator->CheckMeterKind();
  // The version is set before show exists, because the destructor of show passes it to
  // ShowState().
  FVersion = Device.GetVersion();
  TDisplMaskState s = State();
  struct TShow {
    TFrameDisplMask_3* Frame;
    TDisplMaskState& State;
    // Showing from a destructor covers exceptions too: if the meter fails after the manual record,
    // the ticks read so far still appear. s is declared before show, so it is still alive when
    // this runs.
    ~TShow() { Frame->ShowState(State, Frame->FVersion); }
  } show{this, s};
  ReadDisplMask(s, FVersion, [this](const QString& text) { Warn(text); });
}

void TFrameDisplMask_3::Write() {
  // Not a meter of this family: nothing is written, and the action must not count as done.
  if (Device.GetDeviceType() == 3)
    throw Exception(QStringLiteral("Эта программа предназначена для работы с 3-х фазными счетчиками\n"
                                   "Настройка индикатора не записана."));
  FVersion = Device.GetVersion();
  TDisplMaskState s = State();
  WriteDisplMask(s, FVersion, [this](const QString& text) { Warn(text); });
  // Reached only when the write did not throw. It brings back the times as encoded and, for
  // versions 350..362, the ticked module item; after an exception the widgets keep what the user
  // entered.
  ShowState(s, FVersion);
}

void TFrameDisplMask_3::SaveToFile(const QString& fileName) {
  // What is saved is the content of the widgets, whether or not it was ever written to the meter.
  const TDisplMaskState s = State();
  const auto manual = Copy(this, DisplManualTable(s));
  const auto automatic = Copy(this, DisplAutoTable(s));
  SaveGridsToText(fileName, manual.get(), automatic.get());
}

void TFrameDisplMask_3::PrintTable() {
  const TDisplMaskState s = State();
  const auto manual = Copy(this, DisplManualTable(s));
  const auto automatic = Copy(this, DisplAutoTable(s));
  PrintGrids(manual.get(), automatic.get());
}

void TFrameDisplMask_3::LoadFromFile(const QString& fileName) {
  QTableWidget manual, automatic;
  // A false result ends the load with the widgets unchanged.
  if (!LoadGridsFromText(fileName, &manual, &automatic)) return;
  const TStringTable autoTable = TableFromGrid(&automatic);
  TDisplMaskState s = State();
  // An exception here leaves the widgets alone, since ShowState() is not reached. The automatic
  // grid is passed in any case, and its size decides whether it is used.
  LoadDisplMaskTables(TableFromGrid(&manual), &autoTable, s);
  ShowState(s, FVersion);
}

QString TFrameDisplMask_3::GetReportTitle() { return QStringLiteral("Настройка индикатора электросчетчика"); }
