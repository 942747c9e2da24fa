// The main window on a scripted platform: its controls, start-up, connect and disconnect, the commands,
// the poll, the error dialog and the refresh of the port list.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>

#include "captions/CaptionInk.h"
#include "captions/CaptionedButtons.h"
#include "fakes/FakeSerialPlatform.h"
#include "fixtures/AnnouncedPorts.h"
#include "fixtures/WaitUntil.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "sim/SimulatedController.h"
#include "ui/PaintBox.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/TravelRange.h"

namespace {

// Announces changes through a pipe, as the system's watcher does through its socket.
class TFakePortWatcher : public TPortWatcher {
 public:
  TFakePortWatcher() {
    if (::pipe2(Ends, O_NONBLOCK | O_CLOEXEC) != 0) Ends[0] = Ends[1] = -1;
  }
  ~TFakePortWatcher() override {
    for (const int end : Ends)
      if (end >= 0) ::close(end);
  }
  TFakePortWatcher(const TFakePortWatcher&) = delete;
  TFakePortWatcher& operator=(const TFakePortWatcher&) = delete;

  // The changes wait until the window takes them, woken by the descriptor; an empty announcement
  // is one of a device that is no port (it wakes the window all the same).
  void Announce(std::vector<TPortChange> changes) {
    Waiting.insert(Waiting.end(), changes.begin(), changes.end());
    if (::write(Ends[1], "+", 1) != 1) qWarning("announcement lost");
  }
  // The window has taken every change announced.
  bool Taken() const {
    pollfd p{Ends[0], POLLIN, 0};
    return ::poll(&p, 1, 0) == 0 && Waiting.empty();
  }
  int Descriptor() const override { return Ends[0]; }
  std::vector<TPortChange> TakeChanges() override {
    char byte;
    while (::read(Ends[0], &byte, 1) == 1) {
    }
    return std::exchange(Waiting, {});
  }

 private:
  int Ends[2];
  std::vector<TPortChange> Waiting;
};

// Announces changes by calling the window, as the system's window messages do on Windows; or, when
// it cannot, watches nothing at all.
class TCallingPortWatcher : public TPortWatcher {
 public:
  explicit TCallingPortWatcher(bool canCall) : CanCall(canCall) {}
  int Descriptor() const override { return -1; }
  bool CallOnChanges(std::function<void()> changesWaiting) override {
    if (CanCall) ChangesWaiting = std::move(changesWaiting);
    return CanCall;
  }
  std::vector<TPortChange> TakeChanges() override { return std::exchange(Waiting, {}); }
  void Announce(std::vector<TPortChange> changes) {
    Waiting.insert(Waiting.end(), changes.begin(), changes.end());
    if (ChangesWaiting) ChangesWaiting();
  }

 private:
  bool CanCall;
  std::function<void()> ChangesWaiting;
  std::vector<TPortChange> Waiting;
};

// A tooltip as Qt shows it: as rich text when it looks like markup, else as it is.
QString ShownTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

QStringList Items(QWidget& form) {
  auto* list = form.findChild<QComboBox*>(QStringLiteral("ComBox"));
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

TPortInfo Port(const char* name, const char* device = "", const char* vendor = "", const char* model = "",
               const char* serial = "") {
  return {name, device, vendor, model, serial};
}

std::unique_ptr<TMainForm> Build(TFakeSerialPlatform& fake) {
  // A handler misspelt in the form shows up as a failed connection while the form is set up.
  QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
  auto form = std::make_unique<TMainForm>(fake);
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
  return form;
}

template <class T>
T* Control(QWidget& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name));
}

QString Text(QWidget& form, const char* name) { return Control<QLabel>(form, name)->text(); }

void Click(QWidget& form, const char* name) { Control<QPushButton>(form, name)->click(); }

// One tick of Timer1, through its connection in the form.
void Tick(QWidget& form, int count = 1) {
  for (int i = 0; i < count; ++i) QMetaObject::invokeMethod(Control<QTimer>(form, "Timer1"), "timeout");
}

// The adapter of the port in use is pulled out: the next tick finds the port gone, and then the
// system announces it.
template <class Watcher>
void PullOut(QWidget& form, TFakeSerialPlatform& fake, Watcher& watcher, const char* name) {
  fake.Present.clear();
  fake.Names.clear();
  fake.QueuedStatus = TIoStatus::Gone;
  Tick(form);
  fake.QueuedStatus.reset();
  watcher.Announce({Gone(name)});
}

TBytes CommandFrame(std::uint8_t command) {
  const std::array<std::uint8_t, 1> payload{command};
  return EncodeFrame(payload);
}

int CountPaints(QWidget& form, int& paints) {
  QObject::connect(Control<TPaintBox>(form, "Bild"), &TPaintBox::Paint, [&paints](QPainter&) { ++paints; });
  return paints;
}

// What DrawTravelRange paints for Bild's present size and the angle, pixel for pixel.
QImage Drawing(QWidget& form, int servoWinkel) {
  const QWidget* bild = Control<QWidget>(form, "Bild");
  QImage image(bild->size(), QImage::Format_RGB32);
  QPainter p(&image);
  DrawTravelRange(p, bild->width(), bild->height(), servoWinkel);
  return image;
}

QImage Shown(QWidget& form) {
  return Control<TPaintBox>(form, "Bild")->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What a screen reader gets: Qt's accessibility interface of the control, which the AT-SPI bridge reads.
QString Spoken(QWidget& form, const QString& name, QAccessible::Text text = QAccessible::Name) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(name));
  return accessible ? accessible->text(text) : QStringLiteral("<not accessible>");
}

// The columns of a control's picture that hold its caption's ink: dark pixels away from its frame.
QPair<int, int> InkColumns(QWidget& control) {
  const QImage image = control.grab().toImage();
  const TInk ink =
      CaptionInk(image.width(), image.height(), 3, [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; });
  return {ink.Left, ink.Right};
}

bool ShowsTravelLines(QWidget& form) {
  const QImage image = Control<TPaintBox>(form, "Bild")->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == QColor(0, 255, 0) || c == QColor(255, 0, 0)) return true;
    }
  return false;
}

}  // namespace

class TMainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void controls_data();
  void controls();
  void window();
  void tabOrder();
  void screenReaderGets_data();
  void screenReaderGets();
  void screenReaderFollowsStatusAndAngle();
  void panelAndBildFollowTheWidth();
  void captionsFitTheirButtons_data();
  void captionsFitTheirButtons();
  void startUp_data();
  void startUp();
  void portHints();
  void outsideNamesInTooltipsAreText();
  void connect_data();
  void connect();
  void statusReplyShowsTheAngle();
  void bildShowsTheDrawingOfTheLatestAngle();
  void disconnect();
  void commands_data();
  void commands();
  void pollsEvery250ms();
  void silentController();
  void deviceGoneWhileOpen();
  void configurationErrorDialog();
  void refreshRestoresCursorAndButton();
  void refreshWhileConnected();
  void closingTheWindowReleasesThePort();
  void listFollowsThePorts_data();
  void listFollowsThePorts();
  void announcementsAreTakenInTogether();
  void steadyStreamStillReachesTheList();
  void lostTrackRefreshesEveryPort();
  void followingLeavesTheOpenPortAlone();
  void lostPortComesBackWhenPluggedIn();
  void givenUpElsewhereStatusAndHintTellOfOnePort();
  void reconnectIsPromisedOnlyWhereAWatcherRuns_data();
  void reconnectIsPromisedOnlyWhereAWatcherRuns();
  void keys_data();
  void keys();
  void f5RefreshesLikeTheButton();
};

void TMainFormTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("family");
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<bool>("autoSize");

  // "MS Sans Serif" and Arial in Liberation Sans, Courier New in Liberation Mono: faces of their metrics.
  const QString sans = QStringLiteral("Liberation Sans");
  const QString arial = sans;
  const QString courier = QStringLiteral("Liberation Mono");
  QTest::newRow("Panel1") << "Panel1" << "QFrame" << "TMainForm" << QRect(0, 0, 554, 81) << "" << sans << 11 << false
                          << false;
  QTest::newRow("ComBox") << "ComBox" << "QComboBox" << "Panel1" << QRect(16, 14, 89, 21) << "" << sans << 11
                          << false << false;
  QTest::newRow("ConnectBtn") << "ConnectBtn" << "QPushButton" << "Panel1" << QRect(120, 11, 97, 25) << "Verbinden"
                              << sans << 11 << true << false;
  QTest::newRow("DisconnectBtn") << "DisconnectBtn" << "QPushButton" << "Panel1" << QRect(224, 11, 97, 25)
                                 << "Trennen" << sans << 11 << false << false;
  QTest::newRow("SearchBtn") << "SearchBtn" << "QPushButton" << "Panel1" << QRect(16, 42, 86, 19) << "Aktualisieren"
                             << sans << 11 << false << false;
  QTest::newRow("StatusL") << "StatusL" << "QLabel" << "Panel1" << QRect(336, 14, 202, 19)
                           << "Kein Comport ausgewählt!" << arial << 16 << true << true;
  QTest::newRow("Bild") << "Bild" << "TPaintBox" << "TMainForm" << QRect(0, 81, 554, 70) << "" << sans << 11 << false
                        << false;
  QTest::newRow("ServoWinkelL") << "ServoWinkelL" << "QLabel" << "TMainForm" << QRect(16, 192, 134, 19)
                                << "Servowinkel: ???" << arial << 16 << true << true;
  QTest::newRow("PlusBtn") << "PlusBtn" << "QPushButton" << "TMainForm" << QRect(249, 176, 57, 57) << "+" << courier
                           << 64 << true << false;
  QTest::newRow("MinusBtn") << "MinusBtn" << "QPushButton" << "TMainForm" << QRect(319, 176, 57, 57) << "-"
                            << courier << 64 << true << false;
  QTest::newRow("Init0212Btn") << "Init0212Btn" << "QPushButton" << "TMainForm" << QRect(408, 176, 137, 25)
                               << "Default-Einstellung 0212" << sans << 11 << false << false;
  QTest::newRow("Init2040Btn") << "Init2040Btn" << "QPushButton" << "TMainForm" << QRect(408, 208, 137, 25)
                               << "Default-Einstellung 2040" << sans << 11 << false << false;
  QTest::newRow("Label2") << "Label2" << "QLabel" << "TMainForm" << QRect(456, 256, 91, 12) << "" << arial << 9
                          << false << true;
}

void TMainFormTest::controls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  QFETCH(QString, family);
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  QFETCH(bool, autoSize);

  TFakeSerialPlatform fake;
  const auto form = Build(fake);
  auto* control = form->findChild<QWidget*>(name);
  QVERIFY(control);
  QCOMPARE(control->metaObject()->className(), kind);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QVERIFY(control->isVisible());
  QVERIFY(control->isEnabled());
  if (autoSize) {
    // Labels fit their text; their place is the designed one.
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->size(), control->sizeHint());
  } else {
    QCOMPARE(control->geometry(), geometry);
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (caption.isEmpty()) QVERIFY(!label->text().isEmpty());
    else QCOMPARE(label->text(), caption);
    QCOMPARE(label->alignment() & (Qt::AlignLeft | Qt::AlignTop), Qt::AlignLeft | Qt::AlignTop);
  }
  if (auto* list = qobject_cast<QComboBox*>(control)) QVERIFY(!list->isEditable());
  QCOMPARE(control->font().family(), family);
  // The face itself is drawn, not one the system picks in its place.
  QCOMPARE(QFontInfo(control->font()).family(), family);
  QCOMPARE(control->font().pixelSize(), pixelSize);
  QCOMPARE(control->font().bold(), bold);
}

void TMainFormTest::window() {
  TFakeSerialPlatform fake;
  const auto form = Build(fake);
  QCOMPARE(form->windowTitle(), QStringLiteral("Schlüsselsperren-Servo-Konfiguration für Bauart Morvane"));
  QCOMPARE(form->size(), QSize(554, 273));
  QVERIFY(form->isWindow());
  auto* timer = Control<QTimer>(*form, "Timer1");
  QVERIFY(timer);
  QCOMPARE(timer->interval(), 250);
  QVERIFY(timer->isActive());
  QVERIFY(!timer->isSingleShot());
  // The label under the buttons is a single line inside the window.
  auto* credit = Control<QLabel>(*form, "Label2");
  QVERIFY(!credit->text().contains(QLatin1Char('\n')));
  QVERIFY(credit->geometry().right() < 554);
}

void TMainFormTest::tabOrder() {
  TFakeSerialPlatform fake;
  const auto form = Build(fake);
  const QStringList expected{"ComBox",  "ConnectBtn", "DisconnectBtn", "SearchBtn",
                             "PlusBtn", "MinusBtn",   "Init0212Btn",   "Init2040Btn"};
  QStringList order;
  QWidget* w = Control<QWidget>(*form, "ComBox");
  do {
    if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    w = w->nextInFocusChain();
  } while (w != Control<QWidget>(*form, "ComBox"));
  QCOMPARE(order, expected);
}

void TMainFormTest::screenReaderGets_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("description");
  // Labels are read by what they show; what they are for comes as their description.
  QTest::newRow("status label: its text") << "StatusL" << "Kein Comport ausgewählt!" << "Verbindungsstatus";
  QTest::newRow("angle label: its text") << "ServoWinkelL" << "Servowinkel: ???" << "Servowinkel";
  QTest::newRow("credit line: its text") << "Label2" << "@text" << "Hinweis zum Programm";
  // Named where the control's own text says too little; a tooltip comes as the description.
  QTest::newRow("+ named") << "PlusBtn" << "Servowinkel erhöhen" << "Servowinkel um 1° erhöhen (Taste +)";
  QTest::newRow("- named") << "MinusBtn" << "Servowinkel verringern" << "Servowinkel um 1° verringern (Taste -)";
  QTest::newRow("refresh named") << "SearchBtn" << "Port-Liste aktualisieren" << "Port-Liste aktualisieren (Taste F5)";
  QTest::newRow("drawing named, described in words")
      << "Bild" << "Servoweg und Schlossbereiche" << TravelRangeDescription(-1);
  // On Linux Qt gives a combo box its chosen entry as name, whatever its accessible name says; what the
  // list is for comes as its description.
  QTest::newRow("port list: its entry, and what it is") << "ComBox" << "COM3" << "COM-Port";
  QTest::newRow("button: its caption") << "ConnectBtn" << "Verbinden" << "";
}

void TMainFormTest::screenReaderGets() {
  QFETCH(QString, control);
  QFETCH(QString, name);
  QFETCH(QString, description);
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  if (name == QStringLiteral("@text")) name = Control<QLabel>(*form, qPrintable(control))->text();
  QVERIFY(!name.isEmpty());
  QCOMPARE(Spoken(*form, control), name);
  QCOMPARE(Spoken(*form, control, QAccessible::Description), description);
}

void TMainFormTest::screenReaderFollowsStatusAndAngle() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);

  Click(*form, "ConnectBtn");
  QCOMPARE(Spoken(*form, "StatusL"), QStringLiteral("COM3 bereit!"));
  fake.Receive(TSimulatedController::StatusReply(80));
  Tick(*form);
  QCOMPARE(Spoken(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: 80° - 130°"));
  QCOMPARE(Spoken(*form, "Bild", QAccessible::Description), TravelRangeDescription(80));
  Click(*form, "DisconnectBtn");
  QCOMPARE(Spoken(*form, "StatusL"), QStringLiteral("Kein COM-Port belegt!"));
  QCOMPARE(Spoken(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
}

void TMainFormTest::captionsFitTheirButtons_data() {
  AddCaptionedButtonRows();
}

void TMainFormTest::captionsFitTheirButtons() {
  QFETCH(QString, button);
  TFakeSerialPlatform fake;
  const auto form = Build(fake);
  QWidget& control = *Control<QPushButton>(*form, qPrintable(button));
  const auto [left, right] = InkColumns(control);
  QVERIFY2(right >= left, "no caption drawn");
  // As in the original, each caption stands clear of its button's edges, with room on both sides.
  const int room = 6;
  QVERIFY2(left >= room && right < control.width() - room,
           qPrintable(QStringLiteral("ink from x %1 to %2 in a button %3 wide (%4)")
                          .arg(left)
                          .arg(right)
                          .arg(control.width())
                          .arg(QFontInfo(control.font()).family())));
}

void TMainFormTest::panelAndBildFollowTheWidth() {
  TFakeSerialPlatform fake;
  const auto form = Build(fake);
  form->resize(700, 320);
  QCOMPARE(Control<QWidget>(*form, "Panel1")->geometry(), QRect(0, 0, 700, 81));
  QCOMPARE(Control<QWidget>(*form, "Bild")->geometry(), QRect(0, 81, 700, 70));
  QCOMPARE(Control<QWidget>(*form, "PlusBtn")->geometry(), QRect(249, 176, 57, 57));
  QCOMPARE(Control<QWidget>(*form, "Init2040Btn")->geometry(), QRect(408, 208, 137, 25));
  QCOMPARE(Control<QWidget>(*form, "SearchBtn")->geometry(), QRect(16, 42, 86, 19));
}

void TMainFormTest::startUp_data() {
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QList<int>>("present");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<QString>("listHint");

  QTest::newRow("no port: empty list, nothing selected")
      << QStringList{} << QList<int>{} << QStringList{} << "Keine serielle Schnittstelle gefunden.";
  QTest::newRow("ports in discovery order, first selected")
      << QStringList{"COM33", "COM3", "COM65"} << QList<int>{3, 33, 65} << QStringList{"COM33", "COM3", "COM65"}
      << "";
  QTest::newRow("a port that fails its probe is left out")
      << QStringList{"COM3", "COM4"} << QList<int>{4} << QStringList{"COM4"}
      << "Gefunden, aber nicht verwendbar:\nCOM3: kein Gerät vorhanden – Adapter einstecken und „Aktualisieren“ "
         "drücken";
}

void TMainFormTest::startUp() {
  QFETCH(QStringList, listed);
  QFETCH(QList<int>, present);
  QFETCH(QStringList, items);
  QFETCH(QString, listHint);

  TFakeSerialPlatform fake;
  for (const QString& name : listed) fake.Names.push_back(Port(qPrintable(name)));
  fake.Present.insert(present.begin(), present.end());
  const auto form = Build(fake);

  auto* list = Control<QComboBox>(*form, "ComBox");
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
  QCOMPARE(shown, items);
  QCOMPARE(list->currentIndex(), items.isEmpty() ? -1 : 0);
  QCOMPARE(ShownTip(list->toolTip()), listHint);
  // Start-up probes but connects nothing; the status label keeps its layout text.
  QVERIFY(!form->Controller().IsPortOpen());
  QCOMPARE(form->Controller().Angle(), -1);
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("Kein Comport ausgewählt!"));
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
  QVERIFY(Control<QPushButton>(*form, "SearchBtn")->isEnabled());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TMainFormTest::portHints() {
  TFakeSerialPlatform fake;
  TPortInfo noUart = Port("COM4", "/dev/ttyS3");
  noUart.KnownUnusable = TPortFailure::NoHardware;
  fake.Names = {Port("COM33", "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A50285BI"), Port("COM1", "/dev/ttyS0"),
                Port("COM34", "/dev/ttyUSB1"), noUart, Port("COM65", "/dev/ttyACM0")};
  fake.Present = {4, 33, 65};
  fake.OpenFailures = {{1, TPortFailure::NoPermission}, {34, TPortFailure::Busy}};
  const auto form = Build(fake);

  auto* list = Control<QComboBox>(*form, "ComBox");
  QCOMPARE(list->count(), 2);
  // Captions stay the plain port names; the details sit in the tooltips.
  QCOMPARE(list->itemText(0), QStringLiteral("COM33"));
  QCOMPARE(ShownTip(list->itemData(0, Qt::ToolTipRole).toString()),
           QStringLiteral("Gerät: /dev/ttyUSB0\nHersteller: FTDI\nModell: FT232R USB UART\nSeriennummer: A50285BI"));
  QCOMPARE(ShownTip(list->itemData(1, Qt::ToolTipRole).toString()), QStringLiteral("Gerät: /dev/ttyACM0"));
  QCOMPARE(ShownTip(list->toolTip()),
           QStringLiteral("Gefunden, aber nicht verwendbar:\n"
                          "COM1 (/dev/ttyS0): keine Berechtigung – Mitglied der Gruppe dialout werden und neu "
                          "anmelden\n"
                          "COM34 (/dev/ttyUSB1): von einem anderen Programm belegt (z. B. ModemManager oder brltty) "
                          "– dieses beenden oder entfernen\n"
                          "COM4 (/dev/ttyS3): keine Hardware hinter dem Namen – das System führt den Anschluss, aber "
                          "kein Baustein antwortet"));
}

void TMainFormTest::outsideNamesInTooltipsAreText() {
  TFakeSerialPlatform fake;
  // Names from outside the tool that look like markup, first in their tooltip where no device path
  // comes before them (a port the Windows spooler lists, described by SetupAPI).
  fake.Names = {Port("COM5", "", "<b>x</b>", "<b>x</b>", "&lt;1&gt;"), Port("COM6", "<i>dev</i> & co")};
  fake.Present = {5};
  const auto form = Build(fake);

  auto* list = Control<QComboBox>(*form, "ComBox");
  QCOMPARE(ShownTip(list->itemData(0, Qt::ToolTipRole).toString()),
           QStringLiteral("Hersteller: <b>x</b>\nModell: <b>x</b>\nSeriennummer: &lt;1&gt;"));
  const QString leftOut = QStringLiteral("Gefunden, aber nicht verwendbar:\nCOM6 (<i>dev</i> & co): kein Gerät "
                                         "vorhanden – Adapter einstecken und „Aktualisieren“ drücken");
  QCOMPARE(ShownTip(list->toolTip()), leftOut);
}

void TMainFormTest::connect_data() {
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QList<int>>("present");
  QTest::addColumn<bool>("unplugBeforeConnect");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("openPort");
  QTest::addColumn<QString>("statusHint");

  QTest::newRow("COM3 selected: bereit") << QStringList{"COM3"} << QList<int>{3} << false << "COM3 bereit!" << 3
                                         << "";
  QTest::newRow("second entry not selected: the first one opens")
      << QStringList{"COM5", "COM3"} << QList<int>{3, 5} << false << "COM5 bereit!" << 5 << "";
  QTest::newRow("nothing to select: Kein COM-Port belegt!")
      << QStringList{} << QList<int>{} << false << "Kein COM-Port belegt!" << 0 << "";
  QTest::newRow("COM256 listed but not accepted")
      << QStringList{"COM256"} << QList<int>{256} << false << "Kein COM-Port belegt!" << 0 << "";
  QTest::newRow("COM3 unplugged since the refresh: nicht verfügbar")
      << QStringList{"COM3"} << QList<int>{3} << true << "COM3 nicht verfügbar!" << 0
      << "Letzter Verbindungsfehler: kein Gerät vorhanden – Adapter einstecken und „Aktualisieren“ drücken";
}

void TMainFormTest::connect() {
  QFETCH(QStringList, listed);
  QFETCH(QList<int>, present);
  QFETCH(bool, unplugBeforeConnect);
  QFETCH(QString, status);
  QFETCH(int, openPort);
  QFETCH(QString, statusHint);

  TFakeSerialPlatform fake;
  for (const QString& name : listed) fake.Names.push_back(Port(qPrintable(name)));
  fake.Present.insert(present.begin(), present.end());
  const auto form = Build(fake);
  if (unplugBeforeConnect) fake.Present.clear();

  Click(*form, "ConnectBtn");
  QCOMPARE(Text(*form, "StatusL"), status);
  QCOMPARE(Control<QLabel>(*form, "StatusL")->size(), Control<QLabel>(*form, "StatusL")->sizeHint());
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
  QCOMPARE(form->Controller().IsPortOpen(), openPort != 0);
  QCOMPARE(form->Controller().PortNumber(), unplugBeforeConnect ? 3 : openPort);
  QCOMPARE(Control<QLabel>(*form, "StatusL")->toolTip(), statusHint);
}

void TMainFormTest::statusReplyShowsTheAngle() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  int paints = 0;
  CountPaints(*form, paints);
  Click(*form, "ConnectBtn");

  Tick(*form);
  QCOMPARE(fake.Written.back(), CommandFrame(CmdStatus));
  fake.Receive(TSimulatedController::StatusReply(80));
  const int before = paints;
  Tick(*form);
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: 80° - 130°"));
  QCOMPARE(Control<QLabel>(*form, "ServoWinkelL")->size(), Control<QLabel>(*form, "ServoWinkelL")->sizeHint());
  // The reply repaints Bild before the tick returns.
  QCOMPARE(paints, before + 1);
  QVERIFY(ShowsTravelLines(*form));
  QVERIFY(Control<QWidget>(*form, "Bild")->accessibleDescription().contains(QStringLiteral("Servoweg 80° – 130°")));

  // The same angle again still repaints.
  const int again = paints;
  fake.Receive(TSimulatedController::StatusReply(80));
  Tick(*form);
  QCOMPARE(paints, again + 1);
}

void TMainFormTest::bildShowsTheDrawingOfTheLatestAngle() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  QCOMPARE(Shown(*form), Drawing(*form, -1));
  Click(*form, "ConnectBtn");

  // Each reply is shown as DrawTravelRange paints it, also when the angle is unchanged and after
  // the box has been widened.
  struct TStep {
    int Angle;
    int WindowWidth;
  };
  for (const TStep step : {TStep{80, 554}, TStep{80, 554}, TStep{81, 554}, TStep{81, 700}, TStep{65, 700},
                           TStep{101, 700}, TStep{100, 700}}) {
    form->resize(step.WindowWidth, form->height());
    fake.Receive(TSimulatedController::StatusReply(step.Angle));
    Tick(*form);
    QCOMPARE(Shown(*form), Drawing(*form, step.Angle));
  }
  // A silent controller takes the lines away.
  Tick(*form, TLinkController::SilentTickLimit);
  QCOMPARE(Shown(*form), Drawing(*form, -1));
}

void TMainFormTest::disconnect() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  int paints = 0;
  CountPaints(*form, paints);
  Click(*form, "ConnectBtn");
  fake.Receive(TSimulatedController::StatusReply(75));
  Tick(*form);
  QVERIFY(ShowsTravelLines(*form));

  const int before = paints;
  Click(*form, "DisconnectBtn");
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("Kein COM-Port belegt!"));
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
  QVERIFY(!form->Controller().IsPortOpen());
  QCOMPARE(fake.Calls.back(), std::string("close 3"));
  QCOMPARE(paints, before + 1);
  QVERIFY(!ShowsTravelLines(*form));
  QVERIFY(Control<QWidget>(*form, "Bild")->accessibleDescription().contains(QStringLiteral("Kein Servowinkel")));
}

void TMainFormTest::commands_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("command");
  QTest::newRow("+ sends 0x2B") << "PlusBtn" << int{CmdPlus};
  QTest::newRow("- sends 0x2C, not the minus sign") << "MinusBtn" << int{CmdMinus};
  QTest::newRow("Default-Einstellung 0212 sends (") << "Init0212Btn" << int{CmdDefault0212};
  QTest::newRow("Default-Einstellung 2040 sends )") << "Init2040Btn" << int{CmdDefault2040};
}

void TMainFormTest::commands() {
  QFETCH(QString, button);
  QFETCH(int, command);

  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  // Without a port the buttons send nothing.
  Click(*form, qPrintable(button));
  QVERIFY(fake.Written.empty());

  Click(*form, "ConnectBtn");
  const std::size_t before = fake.Written.size();
  Click(*form, qPrintable(button));
  QCOMPARE(fake.Written.size(), before + 1);
  QCOMPARE(fake.Written.back(), CommandFrame(static_cast<std::uint8_t>(command)));
}

void TMainFormTest::pollsEvery250ms() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  Click(*form, "ConnectBtn");
  QVERIFY(fake.Written.empty());
  // The timer itself drives the poll, one status request per tick and no faster than every 250 ms:
  // three ticks span at least two intervals (a coarse timer may fire up to 5 % early).
  QElapsedTimer clock;
  clock.start();
  WaitUntil([&] { return fake.Written.size() >= 3; });
  QVERIFY2(clock.elapsed() >= 2 * 237, qPrintable(QString::number(clock.elapsed())));
  for (const TBytes& frame : fake.Written) QCOMPARE(frame, CommandFrame(CmdStatus));
}

void TMainFormTest::silentController() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  Click(*form, "ConnectBtn");
  fake.Receive(TSimulatedController::StatusReply(90));
  Tick(*form);
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: 90° - 140°"));
  QVERIFY(Control<QLabel>(*form, "StatusL")->toolTip().isEmpty());

  Tick(*form, TLinkController::SilentTickLimit);
  QVERIFY(form->Controller().IsControllerSilent());
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
  QVERIFY(!ShowsTravelLines(*form));
  QCOMPARE(Control<QLabel>(*form, "StatusL")->toolTip(),
           QStringLiteral("Die Servosteuerung antwortet nicht mehr – Kabel und Stromversorgung prüfen."));
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 bereit!"));

  fake.Receive(TSimulatedController::StatusReply(91));
  Tick(*form);
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: 91° - 141°"));
  QVERIFY(Control<QLabel>(*form, "StatusL")->toolTip().isEmpty());
}

void TMainFormTest::deviceGoneWhileOpen() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  Click(*form, "ConnectBtn");
  fake.Receive(TSimulatedController::StatusReply(80));
  Tick(*form);
  fake.QueuedStatus = TIoStatus::Gone;
  Tick(*form);
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 nicht verfügbar!"));
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: ???"));
  QVERIFY(!form->Controller().IsPortOpen());
  QVERIFY(Control<QLabel>(*form, "StatusL")->toolTip().contains(QStringLiteral("entfernt")));
}

void TMainFormTest::reconnectIsPromisedOnlyWhereAWatcherRuns_data() {
  QTest::addColumn<int>("watching");
  QTest::addColumn<bool>("follows");
  QTest::newRow("no watcher") << 0 << false;
  QTest::newRow("a watcher that hears nothing (no udev)") << 1 << false;
  QTest::newRow("a watcher fed by window messages") << 2 << true;
}

void TMainFormTest::reconnectIsPromisedOnlyWhereAWatcherRuns() {
  QFETCH(int, watching);
  QFETCH(bool, follows);
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  TCallingPortWatcher watcher(watching == 2);
  if (watching > 0) form->WatchPorts(watcher);
  Click(*form, "ConnectBtn");
  PullOut(*form, fake, watcher, "COM3");
  const QString tip = Control<QLabel>(*form, "StatusL")->toolTip();
  QCOMPARE(tip.contains(QStringLiteral("verbindet sich dann von selbst")), follows);
  QCOMPARE(tip.contains(QStringLiteral("„Aktualisieren“ und „Verbinden“ drücken")), !follows);

  // Plugged in again: connected by itself where the tooltip said so; elsewhere the user's refresh
  // lists the port, and connecting is left to the user.
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  watcher.Announce({Arrived(Port("COM3"))});
  if (follows) {
    WaitUntil([&] { return Text(*form, "StatusL") == QStringLiteral("COM3 bereit!"); });
  } else {
    Click(*form, "SearchBtn");
    QCOMPARE(Items(*form), QStringList{"COM3"});
    QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 nicht verfügbar!"));
  }
}

void TMainFormTest::configurationErrorDialog() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  fake.FailLineSettings = true;

  struct TSeen {
    bool Found = false;
    QString Title, Text, StatusDuring;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QPoint Offset;
    std::size_t WrittenAtOpen = 0, WrittenLater = 0;
  } seen;

  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || seen.Found) return;
    seen.Found = true;
    watcher.stop();
    seen.Title = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.Buttons << b->text();
    seen.Offset = box->frameGeometry().center() - box->screen()->geometry().center();
    seen.StatusDuring = Text(*form, "StatusL");
    // The dialog's own loop goes on polling the port that is already open.
    seen.WrittenAtOpen = fake.Written.size();
    (void)QTest::qWaitFor([&] { return fake.Written.size() >= seen.WrittenAtOpen + 2; }, 3000);
    seen.WrittenLater = fake.Written.size();
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start();
  // A second guard closes a dialog the watcher failed on, so that the test cannot hang.
  QTimer::singleShot(10000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });

  Click(*form, "ConnectBtn");

  QVERIFY(seen.Found);
  QCOMPARE(seen.Title, QStringLiteral("Fehler"));
  QCOMPARE(seen.Text, QStringLiteral("Initialisierungsfehler an COM3!"));
  QCOMPARE(seen.Icon, QMessageBox::Critical);
  QCOMPARE(seen.Buttons, QStringList{QStringLiteral("OK")});
  QVERIFY2(std::abs(seen.Offset.x()) <= 2 && std::abs(seen.Offset.y()) <= 2,
           qPrintable(QStringLiteral("%1,%2").arg(seen.Offset.x()).arg(seen.Offset.y())));
  QCOMPARE(seen.StatusDuring, QStringLiteral("Kein COM-Port belegt!"));
  QVERIFY2(seen.WrittenLater >= seen.WrittenAtOpen + 2, qPrintable(QString::number(seen.WrittenLater)));
  for (const TBytes& frame : fake.Written) QCOMPARE(frame, CommandFrame(CmdStatus));
  // Closed: the port stays open with whatever took effect, and the status says so.
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 bereit!"));
  QVERIFY(form->Controller().IsPortOpen());
}

void TMainFormTest::refreshRestoresCursorAndButton() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  auto* search = Control<QPushButton>(*form, "SearchBtn");

  bool enabledDuring = true;
  Qt::CursorShape cursorDuring = Qt::ArrowCursor;
  fake.DuringList = [&] {
    enabledDuring = search->isEnabled();
    cursorDuring = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
  };
  fake.FailList = true;
  // The refresh shows the error itself, after it has given the cursor and the button back.
  QString shown;
  bool enabledWhileShown = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = box->text();
    enabledWhileShown = search->isEnabled() && !QApplication::overrideCursor();
    box->accept();
  });
  form->SearchBtnClick();
  QCOMPARE(shown, QStringLiteral("port list unavailable"));
  QVERIFY(enabledWhileShown);
  QVERIFY(!enabledDuring);
  QCOMPARE(cursorDuring, Qt::WaitCursor);
  QVERIFY(search->isEnabled());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  // The list keeps what it held when the refresh broke off.
  QCOMPARE(Control<QComboBox>(*form, "ComBox")->count(), 1);

  fake.FailList = false;
  fake.Names = {Port("COM3"), Port("COM4")};
  fake.Present = {3, 4};
  search->click();
  QVERIFY(!enabledDuring);
  QVERIFY(search->isEnabled());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QCOMPARE(Control<QComboBox>(*form, "ComBox")->count(), 2);
}

void TMainFormTest::refreshWhileConnected() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3", "/dev/ttyUSB0")};
  fake.Present = {3};
  const auto form = Build(fake);
  Click(*form, "ConnectBtn");

  Click(*form, "SearchBtn");
  // The tool's own port fails the probe; the connection stays.
  auto* list = Control<QComboBox>(*form, "ComBox");
  QCOMPARE(list->count(), 0);
  QCOMPARE(list->currentIndex(), -1);
  QCOMPARE(ShownTip(list->toolTip()), QStringLiteral("Gefunden, aber nicht verwendbar:\n"
                                           "COM3 (/dev/ttyUSB0): mit diesem Programm verbunden – „Trennen“ gibt ihn "
                                           "frei"));
  QVERIFY(form->Controller().IsPortOpen());
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 bereit!"));

  Click(*form, "ConnectBtn");
  QVERIFY(!form->Controller().IsPortOpen());
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("Kein COM-Port belegt!"));
}

void TMainFormTest::closingTheWindowReleasesThePort() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  auto form = Build(fake);
  Click(*form, "ConnectBtn");
  QVERIFY(form->Controller().IsPortOpen());
  form.reset();
  QCOMPARE(fake.Calls.back(), std::string("close 3"));
  QCOMPARE(fake.OpenCount(), 0);
}

void TMainFormTest::listFollowsThePorts_data() {
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<QString>("selectedAfter");

  QTest::newRow("a port appears before the selected one: the selection stays")
      << QStringList{"COM3", "COM5"} << "COM5" << QStringList{"COM1", "COM3", "COM5"} << "COM5";
  QTest::newRow("a port appears after it") << QStringList{"COM3"} << "COM3" << QStringList{"COM3", "COM34"} << "COM3";
  QTest::newRow("another port goes") << QStringList{"COM3", "COM5"} << "COM3" << QStringList{"COM3"} << "COM3";
  QTest::newRow("the selected port goes: the first is selected")
      << QStringList{"COM3", "COM5", "COM7"} << "COM5" << QStringList{"COM3", "COM7"} << "COM3";
  QTest::newRow("the last port goes: nothing is selected") << QStringList{"COM3"} << "COM3" << QStringList{} << "";
  QTest::newRow("ports appear in an empty list: the first is selected")
      << QStringList{} << "" << QStringList{"COM4", "COM7"} << "COM4";
  QTest::newRow("one goes, another comes in its place")
      << QStringList{"COM3", "COM33"} << "COM33" << QStringList{"COM3", "COM34"} << "COM3";
}

void TMainFormTest::listFollowsThePorts() {
  QFETCH(QStringList, before);
  QFETCH(QString, selected);
  QFETCH(QStringList, after);
  QFETCH(QString, selectedAfter);

  TFakeSerialPlatform fake;
  const auto setPorts = [&](const QStringList& names) {
    fake.Names.clear();
    fake.Present.clear();
    for (const QString& name : names) {
      fake.Names.push_back(Port(qPrintable(name)));
      fake.Present.insert(name.mid(3).toInt());
    }
  };
  setPorts(before);
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  auto* list = Control<QComboBox>(*form, "ComBox");
  list->setCurrentIndex(list->findText(selected));
  bool listed = false;
  fake.DuringList = [&] { listed = true; };
  bool quietDuring = true;
  const std::size_t mark = fake.Calls.size();
  QObject::connect(list, &QComboBox::currentIndexChanged, [&] {
    quietDuring = quietDuring && QApplication::overrideCursor() == nullptr &&
                  Control<QPushButton>(*form, "SearchBtn")->isEnabled();
  });

  setPorts(after);
  std::vector<TPortChange> changes;
  for (const QString& name : before)
    if (!after.contains(name)) changes.push_back(Gone(name.toStdString()));
  for (const QString& name : after)
    if (!before.contains(name)) changes.push_back(Arrived(Port(qPrintable(name))));
  watcher.Announce(changes);
  WaitUntil([&] { return Items(*form) == after; });
  QCOMPARE(list->currentText(), selectedAfter);
  QCOMPARE(list->currentIndex(), after.isEmpty() ? -1 : list->findText(selectedAfter));
  // The user did not ask for it: no hourglass, no button switched off, no list read from the system,
  // and only the ports that came were opened.
  QVERIFY(quietDuring);
  QVERIFY(!listed);
  for (std::size_t i = mark; i < fake.Calls.size(); ++i) {
    const QString port = QString::fromStdString(fake.Calls[i]).section(QLatin1Char(' '), 1);
    QVERIFY2(after.contains("COM" + port) && !before.contains("COM" + port), fake.Calls[i].c_str());
  }
  QVERIFY(!form->Controller().IsPortOpen());
}

void TMainFormTest::announcementsAreTakenInTogether() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3, 4, 5, 6};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  // Long enough that nothing but this test's hand ends the wait.
  auto* settle = form->findChild<QTimer*>(QStringLiteral("PortChangeTimer"));
  QVERIFY(settle);
  settle->setInterval(3600 * 1000);
  const std::size_t mark = fake.Calls.size();

  // Each announcement is taken on its own, as a hub's ports come one after the other.
  for (const char* name : {"COM4", "COM5", "COM6"}) {
    watcher.Announce({Arrived(Port(name))});
    WaitUntil([&] { return watcher.Taken(); });
    QVERIFY(settle->isActive());
    QCOMPARE(fake.Calls.size(), mark);
  }
  // A device that is no port wakes the window and changes nothing.
  watcher.Announce({});
  WaitUntil([&] { return watcher.Taken(); });
  QCOMPARE(Items(*form), QStringList{"COM3"});

  settle->setInterval(0);
  WaitUntil([&] { return Items(*form) == QStringList{"COM3", "COM4", "COM5", "COM6"}; });
  QVERIFY(!settle->isActive());
}

void TMainFormTest::steadyStreamStillReachesTheList() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3, 4};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  // Announcements of devices that are no port, faster than the list settles, for as long as the
  // list has not changed (a generous bound only ends a test that fails).
  watcher.Announce({Arrived(Port("COM4"))});
  QElapsedTimer streaming;
  streaming.start();
  while (Items(*form) != QStringList{"COM3", "COM4"} && streaming.elapsed() < 20000) {
    watcher.Announce({});
    QTest::qWait(TMainForm::PortChangeSettleMs / 10);
  }
  QCOMPARE(Items(*form), (QStringList{"COM3", "COM4"}));
  qInfo("the list changed %lld ms into the stream", static_cast<long long>(streaming.elapsed()));
}

void TMainFormTest::lostTrackRefreshesEveryPort() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3"), Port("COM4")};
  fake.Present = {3, 4};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  int lists = 0;
  fake.DuringList = [&] { ++lists; };

  fake.Names = {Port("COM4"), Port("COM5")};
  fake.Present = {4, 5};
  watcher.Announce({{TPortChange::TKind::Unknown, {}}});
  WaitUntil([&] { return Items(*form) == QStringList{"COM4", "COM5"}; });
  QCOMPARE(lists, 1);
}

void TMainFormTest::followingLeavesTheOpenPortAlone() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3", "/dev/ttyUSB0"), Port("COM4")};
  fake.Present = {3, 4, 5};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  Click(*form, "ConnectBtn");
  QVERIFY(form->Controller().IsPortOpen());
  const std::size_t mark = fake.Calls.size();

  fake.Names = {Port("COM3", "/dev/ttyUSB0"), Port("COM4"), Port("COM5")};
  watcher.Announce({Arrived(Port("COM5")), {TPortChange::TKind::Unknown, {}}});
  // The port in use is left out, as the user's refresh leaves it out, and the list says why.
  WaitUntil([&] { return Items(*form) == QStringList{"COM4", "COM5"}; });
  auto* list = Control<QComboBox>(*form, "ComBox");
  QCOMPARE(list->currentText(), QStringLiteral("COM4"));
  QCOMPARE(ShownTip(list->toolTip()), QStringLiteral("Gefunden, aber nicht verwendbar:\n"
                                                     "COM3 (/dev/ttyUSB0): mit diesem Programm verbunden – „Trennen“ "
                                                     "gibt ihn frei"));
  QVERIFY(ShownTip(list->itemData(0, Qt::ToolTipRole).toString()).isEmpty());
  // Only the other ports were probed; the open one was neither probed, closed nor opened again.
  for (std::size_t i = mark; i < fake.Calls.size(); ++i)
    QVERIFY2(!fake.Calls[i].ends_with(" 3"), fake.Calls[i].c_str());
  QVERIFY(form->Controller().IsPortOpen());
  QCOMPARE(Text(*form, "StatusL"), QStringLiteral("COM3 bereit!"));
}

void TMainFormTest::lostPortComesBackWhenPluggedIn() {
  TFakeSerialPlatform fake;
  const TPortInfo adapter = Port("COM3", "/dev/ttyUSB0", "FTDI", "FT232R", "A1");
  fake.Names = {adapter};
  fake.Present = {3};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  Click(*form, "ConnectBtn");
  fake.Receive(TSimulatedController::StatusReply(80));
  Tick(*form);
  auto* status = Control<QLabel>(*form, "StatusL");

  // Pulled out: the tick finds it gone, and the list follows.
  PullOut(*form, fake, watcher, "COM3");
  WaitUntil([&] { return Items(*form) == QStringList{}; });
  QCOMPARE(status->text(), QStringLiteral("COM3 nicht verfügbar!"));
  QVERIFY2(status->toolTip().contains(QStringLiteral("wartet darauf, dass er wieder eingesteckt wird")),
           qPrintable(status->toolTip()));

  // Plugged in again, and held by another program for a moment: tried again on the ticks, then
  // connected by itself, and the poll brings the angle back.
  fake.Present = {3};
  fake.Names = {adapter};
  fake.OpenFailures[3] = TPortFailure::Busy;
  watcher.Announce({Arrived(adapter)});
  WaitUntil([&] { return form->Controller().RetriesLostPort(); });
  Tick(*form, 3);
  QCOMPARE(status->text(), QStringLiteral("COM3 nicht verfügbar!"));
  // The hint no longer asks for the adapter: another program holds its port, and the tool keeps trying.
  QVERIFY2(status->toolTip().contains(QStringLiteral("ein anderes Programm")) &&
               status->toolTip().contains(QStringLiteral("versucht es weiter")) &&
               !status->toolTip().contains(QStringLiteral("eingesteckt wird")),
           qPrintable(status->toolTip()));
  QCOMPARE(Items(*form), QStringList{});
  fake.OpenFailures.clear();
  Tick(*form);
  QCOMPARE(status->text(), QStringLiteral("COM3 bereit!"));
  QVERIFY(status->toolTip().isEmpty());
  // Connected again: the port is in use, and left out of the list as such.
  QCOMPARE(Items(*form), QStringList{});
  QVERIFY(ShownTip(Control<QComboBox>(*form, "ComBox")->toolTip())
              .contains(QStringLiteral("COM3 (/dev/ttyUSB0): mit diesem Programm verbunden")));
  Tick(*form);
  fake.Receive(TSimulatedController::StatusReply(81));
  Tick(*form);
  QCOMPARE(Text(*form, "ServoWinkelL"), QStringLiteral("Servowinkel: 81° - 131°"));
}

void TMainFormTest::givenUpElsewhereStatusAndHintTellOfOnePort() {
  TFakeSerialPlatform fake;
  TPortInfo adapter = Port("COM3", "/dev/ttyUSB0", "FTDI", "FT232R", "A1");
  adapter.VendorId = "0403";
  adapter.ProductId = "6001";
  fake.Names = {adapter};
  fake.Present = {3};
  const auto form = Build(fake);
  TFakePortWatcher watcher;
  form->WatchPorts(watcher);
  Click(*form, "ConnectBtn");
  PullOut(*form, fake, watcher, "COM3");
  WaitUntil([&] { return Items(*form) == QStringList{}; });

  // Back under another number, and held by another program for longer than the tool tries.
  adapter.Name = "COM4";
  adapter.DevicePath = "/dev/ttyUSB1";
  fake.Present = {4};
  fake.Names = {adapter};
  fake.OpenFailures[4] = TPortFailure::Busy;
  watcher.Announce({Arrived(adapter)});
  WaitUntil([&] { return form->Controller().RetriesLostPort(); });
  auto* status = Control<QLabel>(*form, "StatusL");
  QCOMPARE(status->text(), QStringLiteral("COM3 nicht verfügbar!"));
  Tick(*form, TAdapterFollower::LostPortTries);
  QVERIFY(!form->Controller().AwaitsLostPort());

  // The status names the port whose failure the hint gives.
  QCOMPARE(status->text(), QStringLiteral("COM4 nicht verfügbar!"));
  QCOMPARE(status->toolTip(), QStringLiteral("Letzter Verbindungsfehler: von einem anderen Programm belegt (z. B. "
                                             "ModemManager oder brltty) – dieses beenden oder entfernen"));
}

void TMainFormTest::keys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("command");

  QTest::newRow("+ on the list") << int{Qt::Key_Plus} << int{Qt::NoModifier} << "ComBox" << int{CmdPlus};
  QTest::newRow("keypad + on a button") << int{Qt::Key_Plus} << int{Qt::KeypadModifier} << "Init0212Btn"
                                        << int{CmdPlus};
  QTest::newRow("- on the list") << int{Qt::Key_Minus} << int{Qt::NoModifier} << "ComBox" << int{CmdMinus};
  QTest::newRow("keypad - on the + button") << int{Qt::Key_Minus} << int{Qt::KeypadModifier} << "PlusBtn"
                                            << int{CmdMinus};
}

void TMainFormTest::keys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, focus);
  QFETCH(int, command);

  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3")};
  fake.Present = {3};
  const auto form = Build(fake);
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  auto* target = Control<QWidget>(*form, qPrintable(focus));
  target->setFocus();
  const auto press = [&] {
    QTest::keyClick(target, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
  };
  // Without a port the keys send nothing, like the buttons.
  press();
  QVERIFY(fake.Written.empty());

  Click(*form, "ConnectBtn");
  target->setFocus();
  const std::size_t before = fake.Written.size();
  press();
  QCOMPARE(fake.Written.size(), before + 1);
  QCOMPARE(fake.Written.back(), CommandFrame(static_cast<std::uint8_t>(command)));
  // Captions stay; the tooltips name the keys.
  QCOMPARE(Control<QPushButton>(*form, "PlusBtn")->text(), QStringLiteral("+"));
  QVERIFY(Control<QPushButton>(*form, "PlusBtn")->toolTip().contains(QStringLiteral("(Taste +)")));
  QVERIFY(Control<QPushButton>(*form, "MinusBtn")->toolTip().contains(QStringLiteral("(Taste -)")));
  QVERIFY(Control<QPushButton>(*form, "SearchBtn")->toolTip().contains(QStringLiteral("(Taste F5)")));
}

void TMainFormTest::f5RefreshesLikeTheButton() {
  TFakeSerialPlatform fake;
  fake.Names = {Port("COM3"), Port("COM5")};
  fake.Present = {3, 4, 5};
  const auto form = Build(fake);
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  auto* list = Control<QComboBox>(*form, "ComBox");
  list->setCurrentIndex(1);
  list->setFocus();
  bool busyDuring = false;
  fake.DuringList = [&] { busyDuring = !Control<QPushButton>(*form, "SearchBtn")->isEnabled(); };

  fake.Names = {Port("COM3"), Port("COM4"), Port("COM5")};
  QTest::keyClick(list, Qt::Key_F5);
  QCOMPARE(Items(*form), (QStringList{"COM3", "COM4", "COM5"}));
  // The user's refresh, as designed: the selection moves to the first entry.
  QCOMPARE(list->currentIndex(), 0);
  QVERIFY(busyDuring);
}

QTEST_MAIN(TMainFormTest)
#include "tst_mainform.moc"
