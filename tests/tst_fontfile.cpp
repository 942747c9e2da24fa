// A face's file is taken only as a whole font: its table directory, and every table the directory
// lists, inside the file.
#include <QtTest>
#include <cstdint>
#include <vector>

#include "ui/FontFile.h"

namespace {

using TBytes = std::vector<std::byte>;

void PutBigEndian(TBytes& bytes, std::uint32_t value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(std::byte((value >> shift) & 0xff));
}

struct TTable {
  std::uint32_t Offset;
  std::uint32_t Length;
};

// An sfnt file: its header, one directory record per table, then `body` bytes of table data.
TBytes Font(std::uint32_t version, std::uint16_t tableCount, const std::vector<TTable>& tables, std::size_t body) {
  TBytes bytes;
  PutBigEndian(bytes, version, 4);
  PutBigEndian(bytes, tableCount, 2);
  for (int field = 0; field < 3; ++field) PutBigEndian(bytes, 0, 2);  // the search fields, which nothing reads
  for (const TTable& table : tables) {
    PutBigEndian(bytes, 0x676c7966, 4);  // 'glyf'
    PutBigEndian(bytes, 0, 4);
    PutBigEndian(bytes, table.Offset, 4);
    PutBigEndian(bytes, table.Length, 4);
  }
  bytes.resize(bytes.size() + body, std::byte{0x55});
  return bytes;
}

constexpr std::uint32_t TrueType = 0x00010000;
// Two tables after a directory of two records (12 + 2 * 16 = 44 bytes), 20 bytes of data in all.
const std::vector<TTable> TwoTables{{44, 8}, {52, 12}};

}  // namespace

Q_DECLARE_METATYPE(TBytes)

class TFontFileTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyAWholeFontIsTaken_data();
  void onlyAWholeFontIsTaken();
};

void TFontFileTest::onlyAWholeFontIsTaken_data() {
  QTest::addColumn<TBytes>("file");
  QTest::addColumn<bool>("whole");
  const TBytes whole = Font(TrueType, 2, TwoTables, 20);
  QTest::newRow("TrueType, whole") << whole << true;
  QTest::newRow("OpenType with CFF outlines") << Font(0x4F54544F, 2, TwoTables, 20) << true;
  QTest::newRow("Apple's TrueType tag") << Font(0x74727565, 2, TwoTables, 20) << true;
  QTest::newRow("a table of no bytes at the very end") << Font(TrueType, 1, {{28, 0}}, 0) << true;
  QTest::newRow("no bytes") << TBytes{} << false;
  QTest::newRow("cut inside the header") << TBytes(whole.begin(), whole.begin() + 8) << false;
  QTest::newRow("cut inside the directory") << TBytes(whole.begin(), whole.begin() + 30) << false;
  QTest::newRow("cut inside the last table") << TBytes(whole.begin(), whole.end() - 1) << false;
  QTest::newRow("cut to a third") << TBytes(whole.begin(), whole.begin() + whole.size() / 3) << false;
  QTest::newRow("zero bytes, as long as the font") << TBytes(whole.size(), std::byte{0}) << false;
  QTest::newRow("no tables") << Font(TrueType, 0, {}, 20) << false;
  QTest::newRow("a table starting past the end") << Font(TrueType, 2, {{44, 8}, {65, 0}}, 20) << false;
  QTest::newRow("a table ending one byte past the end") << Font(TrueType, 2, {{44, 8}, {52, 13}}, 20) << false;
  QTest::newRow("a length that wraps around") << Font(TrueType, 2, {{44, 8}, {52, 0xFFFFFFF0}}, 20) << false;
  QTest::newRow("an offset at the top of the range") << Font(TrueType, 2, {{44, 8}, {0xFFFFFFFF, 1}}, 20) << false;
  QTest::newRow("a font collection, not one font") << Font(0x74746366, 2, TwoTables, 20) << false;
}

void TFontFileTest::onlyAWholeFontIsTaken() {
  QFETCH(TBytes, file);
  QFETCH(bool, whole);
  QCOMPARE(IsWholeFont(file), whole);
}

QTEST_APPLESS_MAIN(TFontFileTest)
#include "tst_fontfile.moc"
