/*
 * Shows the rows of FRows in a two-column grid, takes edits back into them, and runs reading,
 * writing, printing and file exchange for the tab. FRows holds the values and the grid is a
 * picture of them: ShowRows redraws it after a change made by the program, while a user's edit
 * goes from the delegate's editor through itemChanged to vleConfigValidate. Grid row 0 is the
 * title, so grid row r stands for row r - 1 of FRows. FShowing separates the two directions. The
 * three-phase frame adds a button that calculates the display format and a check that uses the
 * rated values.
 */
#include "frame_config.h"

#include "capacity_check.h"
#include "device.h"
#include "exception.h"
#include "grid_text.h"
#include "main.h"
#include "tab_meter.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const TFrameActionEntry ConfigActions[] = {
    {"SaveToFile", "Сохранить конфигурацию в файле"},
    {"PrintTable", "Печать конфигурации"},
    {"LoadFromFile", "Загрузить конфигурацию из файла"},
    {nullptr, nullptr},
};

// An edit mask as a pattern: "c" any character and "9" a digit, both optional; "0" a digit.
QString MaskPattern(const char* mask) {
  // Copying stops at the first ';', and a character other than c, 9 and 0 adds nothing. "900;1"
  // gives "\d?\d\d", which accepts two or three digits.
  QString pattern;
  for (const char* p = mask; *p && *p != ';'; ++p) {
    if (*p == 'c') pattern += QStringLiteral(".?");
    else if (*p == '9') pattern += QStringLiteral("\\d?");
    else if (*p == '0') pattern += QStringLiteral("\\d");
  }
  return pattern;
}

class TConfigDelegate : public QStyledItemDelegate {
 public:
  TConfigDelegate(TFrameConfigBase* frame) : QStyledItemDelegate(frame), FFrame(frame) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int r = index.row() - 1;
    // The title row gives r = -1 here, and it and the name column get no editor.
    if (r < 0 || r >= int(FFrame->FRows.Rows().size()) || index.column() != 1) return nullptr;
    const TConfigRowList::TRow& row = FFrame->FRows.Rows()[size_t(r)];
    // Tested before ReadOnly, so a read-only row with the pick style can still be changed, but
    // only through its list.
    if (row.PickStyle) {
      auto* box = new QComboBox(parent);
      box->addItems(TConfigRowList::PickList(row));
      return box;
    }
    if (row.Def->ReadOnly) return nullptr;
    auto* edit = new QLineEdit(parent);
    if (row.Def->EditMask)
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression(MaskPattern(row.Def->EditMask)), edit));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The box is not editable, so this selects the item with the same text; when no item matches,
    // the selection stays on the first one.
    if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(index.data().toString());
    else QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Setting the model data raises itemChanged, so a picked value passes through
    // vleConfigValidate just as a typed one does.
    if (auto* box = qobject_cast<QComboBox*>(editor)) model->setData(index, box->currentText());
    else QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  TFrameConfigBase* FFrame;
};

// The list as a plain two-column grid, title row included, as wide as the frame.
std::unique_ptr<QTableWidget> Copy(QWidget* frame, const QTableWidget* list) {
  // The frame is the copy's parent, but the caller's unique_ptr deletes it first, which also takes
  // it off the frame's child list.
  auto copy = std::make_unique<QTableWidget>(frame);
  copy->hide();
  copy->resize(frame->width(), copy->height());
  TableToGrid(TableFromGrid(list), copy.get());
  copy->setColumnWidth(0, frame->width() / 2);
  copy->setColumnWidth(1, frame->width() / 2);
  return copy;
}

}  // namespace

TFrameConfigBase::TFrameConfigBase(QWidget* owner, const TConfigParamDef* table, int initialRows)
    : TFrameBase(owner, ConfigActions), FRows(table, initialRows) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("CFG");
  NameTable = new QLabel(QStringLiteral("Конфигурация электросчетчика"), this);
  NameTable->setObjectName(QStringLiteral("NameTable"));
  NameTable->setAlignment(Qt::AlignCenter);
  QFont bold = NameTable->font();
  bold.setBold(true);
  NameTable->setFont(bold);
  vleConfig = new QTableWidget(this);
  vleConfig->setObjectName(QStringLiteral("vleConfig"));
  vleConfig->setColumnCount(2);
  vleConfig->horizontalHeader()->hide();
  vleConfig->verticalHeader()->hide();
  vleConfig->verticalHeader()->setDefaultSectionSize(20);
  vleConfig->horizontalHeader()->setStretchLastSection(true);
  vleConfig->setItemDelegate(new TConfigDelegate(this));
  vleConfig->setEditTriggers(QAbstractItemView::AllEditTriggers);
  vleConfig->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vleConfig, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { vleConfigValidate(item); });
  connect(vleConfig, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { vleConfigContextPopup(at); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(NameTable);
  layout->addWidget(vleConfig, 1);
  // The change signal is already connected, so this first fill relies on FShowing to keep its own
  // cells from being validated.
  ShowRows();
}

void TFrameConfigBase::ShowRows() {
  // Filling cells raises itemChanged; without the flag each one would be taken for a user's edit
  // and written back to FRows.
  FShowing = true;
  const auto& rows = FRows.Rows();
  vleConfig->setRowCount(int(rows.size()) + 1);
  const auto put = [this](int r, int c, const QString& text, Qt::ItemFlags flags, bool boldText) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(flags);
    QFont f = vleConfig->font();
    f.setBold(boldText);
    item->setFont(f);
    if (r == 0) item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(r == 0 ? palette().button() : r % 2 ? palette().base() : palette().toolTipBase());
    vleConfig->setItem(r, c, item);
    return item;
  };
  put(0, 0, QStringLiteral("Параметр"), Qt::ItemIsEnabled, true);
  put(0, 1, QStringLiteral("Значение"), Qt::ItemIsEnabled, true);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = int(i) + 1;
    // A bold name marks a row whose Changed flag is set.
    put(r, 0, QString::fromUtf8(rows[i].Def->Name), Qt::ItemIsEnabled, rows[i].Changed);
    const bool displayOnly = TConfigRowList::DisplayOnly(rows[i]);
    // The item flags decide what the edit triggers can open: a display-only value is merely
    // enabled and drawn in the disabled text colour.
    auto* value = put(r, 1, rows[i].Value,
                      displayOnly ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable, false);
    if (displayOnly) value->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
  }
  // The key column as wide as its longest key, bold as a changed key is drawn, so no key is
  // cut; the value column takes the rest.
  QFont bold = vleConfig->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // Room for the style's text margin on both sides. With a style margin of 2 this is 2 * (2 + 1) =
  // 6, and the column becomes 8 wider than the longest key.
  const int margin = 2 * (vleConfig->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vleConfig) + 1);
  int keyWidth = 0;
  for (int r = 0; r < vleConfig->rowCount(); ++r)
    if (const QTableWidgetItem* key = vleConfig->item(r, 0))
      keyWidth = std::max(keyWidth, metrics.horizontalAdvance(key->text()));
  vleConfig->setColumnWidth(0, keyWidth + margin + 2);
  FShowing = false;
}

void TFrameConfigBase::vleConfigValidate(QTableWidgetItem* item) {
  // Changes made by the program, to the name column or to the title row end here, which also keeps
  // the row index below from going to -1.
  if (FShowing || item->column() != 1 || item->row() < 1) return;
  const QString name = QString::fromUtf8(FRows.Rows()[size_t(item->row() - 1)].Def->Name);
  QString value = item->text();
  QString error;
  // A bad KI or KU arrives as an exception and is turned into the same kind of error text as a
  // returned one, so nothing escapes into Qt's signal handling from this call.
  try {
    error = FRows.ValidateEdit(name, value);
  } catch (const Exception& e) {
    error = e.Message();
  }
  // The value is stored even when there is an error, so FRows and the grid keep agreeing on what
  // the user sees.
  FRows.SetRowValue(name, value);
  // The item is inside its own change signal: updated in place, not replaced.
  FShowing = true;
  // setText raises itemChanged again, and the flag stops that nested call at the first test.
  item->setText(value);
  if (QTableWidgetItem* key = vleConfig->item(item->row(), 0)) {
    QFont f = key->font();
    // The name loses its bold in place, because ShowRows would delete the item whose signal is
    // being handled.
    f.setBold(false);
    key->setFont(f);
  }
  FShowing = false;
  // Shown last, when the row, the cell and the flag are all settled again.
  if (!error.isEmpty()) ShowError(error);
}

void TFrameConfigBase::vleConfigContextPopup(const QPoint& at) {
  const QModelIndex index = vleConfig->indexAt(at);
  const int r = index.row() - 1;
  // A click below the rows gives an invalid index with row -1, which counts as the frame's own
  // area like the title and the names. A value cell opens the frame's menu only when it is
  // read-only or has a pick list; a plain text value does not.
  bool own = index.row() <= 0 || index.column() == 0;
  if (!own && r < int(FRows.Rows().size())) {
    const auto& row = FRows.Rows()[size_t(r)];
    own = row.Def->ReadOnly || row.PickStyle;
  }
  if (own && PopupMenu) PopupMenu->popup(vleConfig->viewport()->mapToGlobal(at));
}

void TFrameConfigBase::Read() {
  // The destructor redraws the list on every way out, so when the exchange throws halfway the grid
  // still shows what FRows holds by then. Write and Special use the same device.
  struct TShow {
    TFrameConfigBase* Frame;
    ~TShow() { Frame->ShowRows(); }
  } show{this};
  config::ReadConfig(FRows, TabMeter());
}

void TFrameConfigBase::Write() {
  struct TShow {
    TFrameConfigBase* Frame;
    ~TShow() { Frame->ShowRows(); }
  } show{this};
  // CheckDisplayFormat is virtual, so the reason given for a refused format is the derived frame's
  // when it overrides the method.
  config::WriteConfig(FRows, TabMeter(), [this](const TDisplayFormat& f) { CheckDisplayFormat(f); });
}

void TFrameConfigBase::CheckDisplayFormat(const TDisplayFormat&) {
  // This general reason needs no data from the meter; TFrameConfig_3 replaces it with a check
  // against the rated values.
  throw Exception(QStringLiteral("Неправильно задан формат отображения"));
}

QString TFrameConfigBase::GetReportTitle() { return QStringLiteral("Конфигурация электросчетчика"); }

void TFrameConfigBase::SaveToFile(const QString& fileName) {
  // The copy carries the title row as an ordinary row, and it is gone again when the function
  // returns.
  const auto copy = Copy(this, vleConfig);
  SaveGridsToText(fileName, copy.get(), nullptr);
}

// Leading blanks of a value (the user ID may have them) go into the file.
void TFrameConfigBase::WriteGridText(QIODevice& stream, QTableWidget* grid) { ::WriteGridText(stream, grid, true); }

void TFrameConfigBase::PrintTable() {
  const auto copy = Copy(this, vleConfig);
  PrintGrids(copy.get(), nullptr);
}

void TFrameConfigBase::LoadFromFile(const QString& fileName) {
  QTableWidget grid;
  // When nothing was loaded the rows stay as they were. LoadTable throws on a foreign table, and
  // then the redraw is not reached.
  if (!LoadGridsFromText(fileName, &grid, nullptr)) return;
  FRows.LoadTable(TableFromGrid(&grid), GetFileRowCount());
  ShowRows();
}

// ---- three-phase family

TFrameConfig_3::TFrameConfig_3(QWidget* owner) : TFrameConfigBase(owner, config::Rows_3, config::FixedRowCount) {
  Panel = new QWidget(this);
  Panel->setObjectName(QStringLiteral("Panel"));
  btnDefault = new QPushButton(QStringLiteral("Рассчитать формат отображения с учетом KI и KU"), Panel);
  btnDefault->setObjectName(QStringLiteral("btnDefault"));
  auto* row = new QHBoxLayout(Panel);
  row->addStretch(1);
  row->addWidget(btnDefault);
  row->addStretch(1);
  // The cast depends on the base constructor having installed a QVBoxLayout; the panel goes below
  // the list.
  static_cast<QVBoxLayout*>(layout())->addWidget(Panel);
  connect(btnDefault, &QPushButton::clicked, this, [] { ExecuteAction(QStringLiteral("Special")); });
}

void TFrameConfig_3::ClickButton(const QString& caption) {
  // An empty caption counts as a press of the frame's only button.
  if (caption.isEmpty() || caption == btnDefault->text()) ExecuteAction(QStringLiteral("Special"));
}

void TFrameConfig_3::CheckDisplayFormat(const TDisplayFormat& format) {
  // The rated values and the two ratios are checked before the format, which is judged with them.
  // If none of these calls throws, WriteConfig raises the refusal itself.
  const capacity::TRatedValues rated = capacity::RequestRatedValues();
  capacity::RequireUsableValues(rated, format.KI, format.KU);
  capacity::CheckDisplayFormat(format, rated);
}

void TFrameConfig_3::Special() {
  struct TShow {
    TFrameConfigBase* Frame;
    ~TShow() { Frame->ShowRows(); }
  } show{this};
  // Reading comes first because it may resolve a fraction in the KI or KU row; the redraw on exit
  // shows that result even when the request after it fails.
  const TDisplayFormat format = FRows.ReadDisplayFormat();
  const capacity::TRatedValues rated = capacity::RequestRatedValues();
  const TDisplayFormat chosen = capacity::DefaultDisplayFormat(format, rated);
  // The flag is on only while the calculated format is put into the rows, so that values from
  // other sources are not marked by it.
  FRows.FMarkChanges = true;
  FRows.ShowDisplayFormat(chosen);
  FRows.FMarkChanges = false;
}
