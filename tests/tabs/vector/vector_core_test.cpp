/*
 * Checks the geometry, legend and saving of the vector diagram without comparing whole images. The
 * drawing tests build a display list from a TVectorState with a fixed centre and text size, pick
 * the shafts or arcs out of it and compare their coordinates. The widget tests render, click and
 * save a TVectorDiagram, then look at its state or at the bytes of the file. Expected lengths
 * follow from the centre at 200: the largest voltage is 160 long and the largest current 0.8 of
 * that, 128.
 */
#include "vector_core.h"
#include "vector_diagram.h"

#include "prompter.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "small_disk.h"
#include "unprivileged.h"
#include "exception.h"
#include "file_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QPoint C(200, 200);

// Stands in for font metrics, so the layout does not depend on the fonts installed where the tests
// run.
TMeasure Fixed() {
  return [](const QString& text) { return QSize(8 * int(text.size()), 12); };
}

// Arrows come as a shaft followed by two head strokes; the shafts start at the centre.
std::vector<TDrawOp> Shafts(const TDisplayList& list) {
  // The order of the display list is kept, which lets tests address shafts by index: voltages
  // first, then currents.
  std::vector<TDrawOp> out;
  for (const TDrawOp& op : list)
    if (op.Kind == TDrawOp::Line && op.A == C) out.push_back(op);
  return out;
}

std::vector<TDrawOp> Arcs(const TDisplayList& list) {
  std::vector<TDrawOp> out;
  for (const TDrawOp& op : list)
    if (op.Kind == TDrawOp::Arc) out.push_back(op);
  return out;
}

TVectorState ThreePhases() {
  TVectorState s;
  s.PhaseCount = 3;
  s.U = {230, 230, 230};
  s.I = {5, 5, 5};
  s.P = {1000, 1000, 1000};
  return s;
}

TEST(VectorDiagram, ScreenPointsFollowDirectionAndZero) {
  TVectorState s;
  // Clockwise with 0° at the top: 120° lies to the lower right, 90° to the right.
  const QPoint p120 = DiagramPoint(s, C, 120, 100);
  EXPECT_GT(p120.x(), C.x());
  EXPECT_GT(p120.y(), C.y());
  EXPECT_EQ(DiagramPoint(s, C, 90, 100), QPoint(300, 200));
  EXPECT_EQ(DiagramPoint(s, C, 0, 100), QPoint(200, 100));
  // Turning the other way from a zero on the right puts 90° at the top, where 0° was before.
  s.CounterClockwise = true;
  s.ZeroAngle = 0;
  EXPECT_EQ(DiagramPoint(s, C, 90, 100), QPoint(200, 100));
}

TEST(VectorDiagram, VectorEndsAndScales) {
  TVectorState s = ThreePhases();
  s.U = {230, 115, 230};
  const auto shafts = Shafts(BuildVectorDiagram(s, 1, C, Fixed()));
  ASSERT_EQ(shafts.size(), 6u);  // three voltages, three currents
  // The largest voltage reaches cx - 40; phase B is half as long at 120°.
  EXPECT_EQ(shafts[0].B, QPoint(200, 40));
  EXPECT_EQ(shafts[1].B, DiagramPoint(s, C, 120, 80));
  EXPECT_EQ(shafts[2].B, DiagramPoint(s, C, 240, 160));
  // Currents at 0.8 of that with P only: along their voltages.
  EXPECT_EQ(shafts[3].B, DiagramPoint(s, C, 0, 128));
}

TEST(VectorDiagram, PhaseAnglesAndTheirArcs) {
  EXPECT_NEAR(PhaseAngle(1, 1), 45, 1e-9);
  EXPECT_EQ(PhaseAngle(0, 1), 90);
  // The angle runs from 0 to 360, so a negative second argument gives 270 and not -90.
  EXPECT_EQ(PhaseAngle(0, -1), 270);
  EXPECT_EQ(PhaseAngle(0, 0), 0);

  TVectorState s;
  s.U[0] = 230, s.I[0] = 5, s.P[0] = 1000, s.Q[0] = 1000;  // inductive: lags by 45°
  auto arcs = Arcs(BuildVectorDiagram(s, 1, C, Fixed()));
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_NEAR(arcs[0].SpanDeg, 45, 1e-9);
  EXPECT_NEAR(arcs[0].StartDeg, 45, 1e-9);  // from the current at 45° on screen up to the voltage at 90°
  // The radius is half the current's drawn length: 5 at a scale of 25.6 is 128 long, so the radius
  // is 64 and the box 128 wide.
  EXPECT_EQ(arcs[0].Box.width(), 2 * int(5 * (0.8 * 160 / 5) * 0.5));

  s.P[0] = 0, s.Q[0] = -1000;  // the long way round
  arcs = Arcs(BuildVectorDiagram(s, 1, C, Fixed()));
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_NEAR(arcs[0].SpanDeg, 270, 1e-9);

  // Without power the angle is 0, and no arc is drawn although voltage and current are both
  // present.
  s.Q[0] = 0;
  EXPECT_TRUE(Arcs(BuildVectorDiagram(s, 1, C, Fixed())).empty());
}

TEST(VectorDiagram, WithoutPhaseAVoltageTheAnglesAreNominal) {
  TVectorState s = ThreePhases();
  s.AngleAB = 100, s.AngleAC = 200, s.AngleBC = 110;
  EXPECT_EQ(VoltageAngles(s), (std::array<double, 3>{0, 100, 200}));
  // With phase A gone, B falls back to 120 and C is measured from B: 120 + 110 = 230. Once B is
  // gone too, C takes the nominal 240.
  s.U[0] = 0;
  EXPECT_EQ(VoltageAngles(s), (std::array<double, 3>{0, 120, 230}));
  s.U[1] = 0;
  EXPECT_EQ(VoltageAngles(s), (std::array<double, 3>{0, 120, 240}));
}

TEST(VectorDiagram, ZeroValuesGiveStrokesWithoutHeads) {
  TVectorState s;
  s.PhaseCount = 3;
  const auto shafts = Shafts(BuildVectorDiagram(s, 1, C, Fixed()));
  // A head would begin at the tip, which is the centre here, and be counted as a further shaft;
  // six therefore also proves that no heads were drawn.
  ASSERT_EQ(shafts.size(), 6u);
  for (const auto& op : shafts) EXPECT_EQ(op.B, C);
}

TEST(VectorDiagram, LegendEntriesAndCtrlDoubleClickRestoresTheColour) {
  TVectorDiagram diagram(nullptr);
  diagram.resize(600, 400);
  diagram.SetPhaseCount(3);
  diagram.State().Colors[4] = qRgb(1, 2, 3);
  QImage image(600, 400, QImage::Format_RGB32);
  diagram.render(&image);  // paints and records the legend
  const QRect ib = diagram.LegendRects()[4];
  ASSERT_GT(ib.width(), 0);
  // The double click carries no position, so the legend entry is the one under the last mouse
  // move.
  diagram.ImageMouseMove(ib.center());
  diagram.ImageDblClick(true);
  EXPECT_EQ(diagram.State().Colors[4], qRgb(0, 128, 0));
}

TEST(VectorDiagram, SavedAsTheChosenFilterNames) {
  QTemporaryDir dir;
  TVectorDiagram diagram(nullptr);
  diagram.SetPhaseCount(3);
  diagram.SetPhaseValues(0, 230, 5, 1000, 200);
  platform::ScriptedPrompter prompter;
  // The extensions bmp and xls decide the format whatever the letter case and the chosen filter;
  // with txt the filter decides, so d.txt becomes a workbook and c.txt a picture.
  const struct {
    const char* name;
    int filter;
    bool workbook;
  } cases[] = {{"a.bmp", 1, false}, {"b.BMP", 2, false}, {"c.txt", 1, false}, {"d.txt", 2, true}, {"e.xls", 1, true}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    prompter.fileAnswers.push_back(path);
    prompter.chosenFilter = c.filter;
    diagram.SaveToFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
    // A workbook is a ZIP container and starts with PK; a bitmap starts with BM.
    EXPECT_EQ(f.read(2), c.workbook ? QByteArray("PK") : QByteArray("BM")) << c.name;
  }
  // openpyxl refuses the .xls extension when given a path, so the script passes it an open file.
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\nwb=openpyxl.load_workbook(open(sys.argv[1],'rb'))\n"
                           "print(wb.sheetnames[0], len(wb.worksheets[0]._images))"),
            dir.filePath(QStringLiteral("e.xls"))});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), "Векторная диаграмма 1")
      << py.readAllStandardError().toStdString();
}

// The picture and its workbook are saved as every file is: a full disk or a write-protected file
// leaves the old file and names it; through a symbolic link the target is written.
TEST(VectorDiagram, FailedSaveKeepsTheOldFileAndALinkIsFollowed) {
  TVectorDiagram diagram(nullptr);
  diagram.SetPhaseCount(3);
  diagram.SetPhaseValues(0, 230, 5, 1000, 200);
  const QByteArray old = "old picture";
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto everyone = readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther |
                        QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  const auto errorOf = [&](const QString& path, bool workbook) {
    try {
      diagram.SavePicture(path, workbook);
      return QString();
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "workbook" : "picture");
    {
      TSmallDisk disk;
      REQUIRE_SMALL_DISK(disk);
      const QString path = disk.FilePath(QStringLiteral("d.dat"));
      WriteAll(path, old);
      disk.Fill();
      const QString error = errorOf(path, workbook);
      EXPECT_TRUE(error.startsWith(QStringLiteral("Не удается записать файл \"%1\".").arg(path))) << error.toStdString();
      EXPECT_EQ(ReadAll(path), old);
      EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("d.dat")});
    }
    {
      QTemporaryDir dir;
      // The directory is open to everyone, so the file's own read-only mode is the sole reason for
      // the save to fail.
      ASSERT_TRUE(QFile::setPermissions(dir.path(), everyone));
      const QString path = dir.filePath(QStringLiteral("d.dat"));
      WriteAll(path, old);
      ASSERT_TRUE(QFile::setPermissions(path, readOnly));
      // Root ignores permission bits, so the save has to run without its rights.
      EXPECT_TRUE(AsUnprivileged([&] {
        return errorOf(path, workbook).startsWith(QStringLiteral("Не удается записать файл \"%1\".").arg(path));
      }));
      EXPECT_EQ(ReadAll(path), old);
    }
    {
      QTemporaryDir dir;
      const QString target = dir.filePath(QStringLiteral("target.dat"));
      const QString link = dir.filePath(QStringLiteral("link.dat"));
      WriteAll(target, old);
      ASSERT_TRUE(QFile::link(target, link));
      EXPECT_EQ(errorOf(link, workbook), QString());
      // Replacing the link itself by a new file would leave target.dat with the old bytes.
      EXPECT_TRUE(QFileInfo(link).isSymLink());
      EXPECT_EQ(ReadAll(target).left(2), workbook ? QByteArray("PK") : QByteArray("BM"));
    }
  }
}

}  // namespace
