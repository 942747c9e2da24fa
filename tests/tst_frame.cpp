// The frame format: encoding, the byte-by-byte decoder, the checksum check and the buffer bound.
#include <QtTest>

#include "link/Frame.h"

// Holds the codec to exact bytes in both directions. Encoding is compared with frames written out
// by hand; decoding goes through Decode, which feeds one byte at a time and gathers what the
// decoder hands over, the checksum byte still at its end. CheckFrame then tells whether that byte
// matches and yields the payload without it. The decoder keeps its buffer and escape flag from
// call to call, so tests of split or dropped input pass the same decoder twice.
Q_DECLARE_METATYPE(TBytes)

namespace {

// The caller's decoder keeps its state, so one frame may be spread over several calls. The span is
// copied inside the callback, so the result stays valid however the decoder reuses its buffer.
std::vector<TBytes> Decode(TFrameDecoder& decoder, const TBytes& bytes) {
  std::vector<TBytes> frames;
  for (std::uint8_t b : bytes)
    decoder.DecodeByte(b, [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
  return frames;
}

std::vector<TBytes> Decode(const TBytes& bytes) {
  TFrameDecoder decoder;
  return Decode(decoder, bytes);
}

}  // namespace

class TFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void encodes_data();
  void encodes();
  void everyOneBytePayloadRoundTrips();
  void decodes_data();
  void decodes();
  void splitAtEveryOffsetIsHandedOverOnce();
  void checks_data();
  void checks();
  void endlessFrameIsDroppedAndTheNextDecodes();
  void frameAtTheBoundStillDecodes();
};

void TFrameTest::encodes_data() {
  QTest::addColumn<TBytes>("payload");
  QTest::addColumn<TBytes>("frame");
  QTest::newRow("status request") << TBytes{0x2A} << TBytes{0xC0, 0x2A, 0x2A, 0xC0};
  QTest::newRow("minus is 2C") << TBytes{0x2C} << TBytes{0xC0, 0x2C, 0x2C, 0xC0};
  QTest::newRow("payload C0 -> DB DC, checksum too") << TBytes{0xC0} << TBytes{0xC0, 0xDB, 0xDC, 0xDB, 0xDC, 0xC0};
  QTest::newRow("payload DB -> DB DD, checksum too") << TBytes{0xDB} << TBytes{0xC0, 0xDB, 0xDD, 0xDB, 0xDD, 0xC0};
  // 0xFF + 0x02 = 0x101, of which only 0x01 is sent.
  QTest::newRow("checksum wraps to its low 8 bits") << TBytes{0xFF, 0x02} << TBytes{0xC0, 0xFF, 0x02, 0x01, 0xC0};
  // 0x60 + 0x60 = 0xC0, which would end the frame early if sent bare, so it goes out as DB DC.
  QTest::newRow("checksum that is C0 is stuffed") << TBytes{0x60, 0x60} << TBytes{0xC0, 0x60, 0x60, 0xDB, 0xDC, 0xC0};
}

void TFrameTest::encodes() {
  QFETCH(TBytes, payload);
  QFETCH(TBytes, frame);
  QCOMPARE(EncodeFrame(payload), frame);
}

void TFrameTest::everyOneBytePayloadRoundTrips() {
  for (int v = 0; v < 256; ++v) {
    const TBytes payload{static_cast<std::uint8_t>(v)};
    const auto frames = Decode(EncodeFrame(payload));
    QCOMPARE(frames.size(), std::size_t{1});
    const auto checked = CheckFrame(frames[0]);
    QVERIFY(checked);
    QCOMPARE(TBytes(checked->begin(), checked->end()), payload);
  }
}

void TFrameTest::decodes_data() {
  QTest::addColumn<TBytes>("wire");
  QTest::addColumn<std::vector<TBytes>>("frames");
  QTest::newRow("END END: no frame") << TBytes{0xC0, 0xC0} << std::vector<TBytes>{};
  QTest::newRow("closing END opens the next") << TBytes{0xC0, 1, 0xC0, 2, 0xC0} << std::vector<TBytes>{{1}, {2}};
  QTest::newRow("bytes before the first END form a frame") << TBytes{7, 8, 0xC0} << std::vector<TBytes>{{7, 8}};
  QTest::newRow("ESC ESC_END -> C0") << TBytes{0xC0, 0xDB, 0xDC, 0xC0} << std::vector<TBytes>{{0xC0}};
  QTest::newRow("ESC ESC_ESC -> DB") << TBytes{0xC0, 0xDB, 0xDD, 0xC0} << std::vector<TBytes>{{0xDB}};
  QTest::newRow("ESC other keeps the byte, loses the ESC") << TBytes{0xC0, 0xDB, 0x41, 0xC0} << std::vector<TBytes>{{0x41}};
  QTest::newRow("ESC then END completes") << TBytes{0xC0, 5, 0xDB, 0xC0, 6, 0xC0} << std::vector<TBytes>{{5}, {6}};
  // The second DB is not stored but leaves the escape pending, so the DC after it still becomes
  // C0.
  QTest::newRow("ESC ESC drops both, flag stays") << TBytes{0xC0, 0xDB, 0xDB, 0xDC, 0xC0} << std::vector<TBytes>{{0xC0}};
  // The middle END has no bytes to hand over, yet it cancels the escape, so DC is then taken
  // literally.
  QTest::newRow("ESC then END clears the flag") << TBytes{0xC0, 0xDB, 0xC0, 0xDC, 0xC0} << std::vector<TBytes>{{0xDC}};
}

void TFrameTest::decodes() {
  QFETCH(TBytes, wire);
  QFETCH(std::vector<TBytes>, frames);
  QCOMPARE(Decode(wire), frames);
}

void TFrameTest::splitAtEveryOffsetIsHandedOverOnce() {
  const TBytes wire = EncodeFrame(TBytes{0x2A, 0xC0, 0xDB, 80});
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    TFrameDecoder decoder;
    auto frames = Decode(decoder, TBytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(cut)));
    const auto rest = Decode(decoder, TBytes(wire.begin() + static_cast<std::ptrdiff_t>(cut), wire.end()));
    frames.insert(frames.end(), rest.begin(), rest.end());
    QCOMPARE(frames.size(), std::size_t{1});
    QVERIFY(CheckFrame(frames[0]));
  }
}

void TFrameTest::checks_data() {
  QTest::addColumn<TBytes>("buffer");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<TBytes>("payload");
  QTest::newRow("status reply 80") << TBytes{0x2A, 80, 0x7A} << true << TBytes{0x2A, 80};
  QTest::newRow("wrong checksum") << TBytes{0x2A, 80, 0x7B} << false << TBytes{};
  // The only byte is the checksum, and the sum over no payload is 0.
  QTest::newRow("one byte 00: empty payload") << TBytes{0x00} << true << TBytes{};
  QTest::newRow("one byte 01 fails") << TBytes{0x01} << false << TBytes{};
  QTest::newRow("sum wraps") << TBytes{0xFF, 0xFF, 0xFE} << true << TBytes{0xFF, 0xFF};
  // Without even a checksum byte there is nothing to verify, so this differs from a valid empty
  // payload.
  QTest::newRow("empty buffer") << TBytes{} << false << TBytes{};
}

void TFrameTest::checks() {
  QFETCH(TBytes, buffer);
  QFETCH(bool, valid);
  QFETCH(TBytes, payload);
  const auto checked = CheckFrame(buffer);
  QCOMPARE(checked.has_value(), valid);
  if (checked) QCOMPARE(TBytes(checked->begin(), checked->end()), payload);
}

void TFrameTest::endlessFrameIsDroppedAndTheNextDecodes() {
  TFrameDecoder decoder;
  TBytes flood(200 * 1024 + 1, 0x55);
  flood[0] = 0xC0;
  QVERIFY(Decode(decoder, flood).empty());
  QVERIFY(decoder.RxBuffer.size() <= RxBufferLimit);
  // The END that ends the flood only resets; the reply after it is whole.
  const auto frames = Decode(decoder, EncodeFrame(TBytes{0x2A, 80}));
  QCOMPARE(frames, (std::vector<TBytes>{{0x2A, 80, 0x7A}}));
  QVERIFY(decoder.RxBuffer.capacity() <= 2 * RxBufferLimit);
}

void TFrameTest::frameAtTheBoundStillDecodes() {
  TBytes wire(RxBufferLimit + 2, 0x01);
  wire.front() = 0xC0;
  wire.back() = 0xC0;
  const auto frames = Decode(wire);
  QCOMPARE(frames.size(), std::size_t{1});
  QCOMPARE(frames[0].size(), RxBufferLimit);
}

QTEST_APPLESS_MAIN(TFrameTest)
#include "tst_frame.moc"
