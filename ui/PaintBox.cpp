// The paint box under the top panel: it leaves its drawing to whoever handles Paint.
#include "ui/PaintBox.h"

#include <QPainter>

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  emit Paint(painter);
}
