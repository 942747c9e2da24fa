// The travel-range display: a bar per lock type on a degree scale and the servo's travel over them.
#pragma once

#include <QString>

class QPainter;

// Paints the whole box of width × height from the last reported angle (-1: none).
void DrawTravelRange(QPainter& p, int width, int height, int servoWinkel);

// What the drawing shows, in words, for screen readers.
QString TravelRangeDescription(int servoWinkel);
