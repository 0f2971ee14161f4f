#pragma once
// The texts a widget paints, in painting order, with where each was drawn: the widget is
// rendered into a device whose paint engine keeps every text item and draws nothing.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <vector>

struct TPaintedText {
  QString Text;
  QPointF At;  // the baseline origin, in the widget's coordinates
};

class TTextRecorder : public QPaintDevice {
 public:
  explicit TTextRecorder(QSize size) : FSize(size), FEngine(this) {}
  QPaintEngine* paintEngine() const override { return &FEngine; }
  std::vector<TPaintedText> Texts;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return FSize.width();
      case PdmHeight: return FSize.height();
      case PdmWidthMM: return FSize.width() * 254 / 960;
      case PdmHeightMM: return FSize.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TTextRecorder* owner) : QPaintEngine(QPaintEngine::AllFeatures), FOwner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & QPaintEngine::DirtyTransform) FTransform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      FOwner->Texts.push_back({item.text(), FTransform.map(p)});
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TTextRecorder* FOwner;
    QTransform FTransform;
  };
  QSize FSize;
  mutable TEngine FEngine;
};

// Every text `widget` paints when it is drawn now.
inline std::vector<TPaintedText> PaintedTexts(QWidget* widget) {
  TTextRecorder device(widget->size());
  widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return device.Texts;
}
