// The paint box under the top panel: it leaves its drawing to whoever handles Paint.
#pragma once

#include <QWidget>

class QPainter;
class QPaintEvent;

class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 signals:
  // Emitted on every paint, with a painter on the box; the handler draws all of it.
  void Paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
