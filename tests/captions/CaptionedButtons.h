// The window's buttons whose captions must fit them, as a Qt Test data table: a row per caption,
// and the button's object name in the column "button".
#pragma once

#include <QString>
#include <QtTest>

inline void AddCaptionedButtonRows() {
  QTest::addColumn<QString>("button");
  QTest::newRow("Default-Einstellung 0212") << "Init0212Btn";
  QTest::newRow("Default-Einstellung 2040") << "Init2040Btn";
  QTest::newRow("Aktualisieren") << "SearchBtn";
  QTest::newRow("Verbinden, bold") << "ConnectBtn";
  QTest::newRow("Trennen") << "DisconnectBtn";
}
