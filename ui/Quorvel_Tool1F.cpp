// The tool's one window: the port controls, the travel-range display and the command buttons.
#include "ui/Quorvel_Tool1F.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QtMath>

#include "link/Commands.h"
#include "ui/FailureTexts.h"
#include "ui/HandlerErrors.h"
#include "ui/PortDropDown.h"
#include "ui/TravelRange.h"
#include "ui/WindowFont.h"
#include "ui_Quorvel_Tool1F.h"

namespace {

// Holds the port list's refresh button off and the hourglass up until the refresh is left, on every path.
class TRefreshGuard {
 public:
  // The refresh while the window is made comes before it shows, with nothing to hold the hourglass:
  // setting one would only read the cursor theme's pictures first.
  explicit TRefreshGuard(QPushButton& button) : Button(button), Hourglass(button.window()->isVisible()) {
    Button.setEnabled(false);
    if (Hourglass) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TRefreshGuard() {
    if (Hourglass) QApplication::restoreOverrideCursor();
    Button.setEnabled(true);
  }
  TRefreshGuard(const TRefreshGuard&) = delete;
  TRefreshGuard& operator=(const TRefreshGuard&) = delete;

 private:
  QPushButton& Button;
  const bool Hourglass;
};

}  // namespace

TMainForm::TMainForm(TSerialPlatform& platform, QWidget* parent)
    : QWidget(parent),
      Link(platform, *this),
      Form(std::make_unique<Ui::TMainForm>()),
      Following(Link, [this](const TDiscoveryResult& found) { ShowFollowedPorts(found); }, this) {
  // The form's font before its controls exist: they are made in it, instead of each being told of a
  // change of font, which a drop-down list answers with a new layout.
  setFont(DesignFont(TDesignFamily::MsSansSerif, 11, false));
  Form->setupUi(this);
  ApplyDesignFonts();
  BindKeys();
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(PollPeriod);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// The design gives fonts in pixels, which a form file cannot hold: it knows point sizes only.
void TMainForm::ApplyDesignFonts() {
  Form->ConnectBtn->setFont(DesignFont(TDesignFamily::MsSansSerif, 11, true));
  Form->DisconnectBtn->setFont(DesignFont(TDesignFamily::MsSansSerif, 11, false));
  Form->StatusL->setFont(DesignFont(TDesignFamily::Arial, 16, true));
  Form->ServoWinkelL->setFont(DesignFont(TDesignFamily::Arial, 16, true));
  Form->PlusBtn->setFont(DesignFont(TDesignFamily::CourierNew, 64, true));
  Form->MinusBtn->setFont(DesignFont(TDesignFamily::CourierNew, 64, true));
  Form->Label2->setFont(DesignFont(TDesignFamily::Arial, 9, false));
}

// Keys work wherever the focus is while the window is active; the captions stay as designed, so the
// tooltips name the keys. "+" and "-" are also the keypad's: a shortcut without the keypad modifier
// takes both.
void TMainForm::BindKeys() {
  new QShortcut(QKeySequence(Qt::Key_Plus), this, this, &TMainForm::PlusBtnClick);
  new QShortcut(QKeySequence(Qt::Key_Minus), this, this, &TMainForm::MinusBtnClick);
  new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TMainForm::SearchBtnClick);
  Form->PlusBtn->setToolTip(QStringLiteral("Servowinkel um 1° erhöhen (Taste +)"));
  Form->MinusBtn->setToolTip(QStringLiteral("Servowinkel um 1° verringern (Taste -)"));
  Form->SearchBtn->setToolTip(QStringLiteral("Port-Liste aktualisieren (Taste F5)"));
}

void TMainForm::FormCreate() {
  for (QLabel* label : {Form->StatusL, Form->ServoWinkelL, Form->Label2}) label->adjustSize();
  // BildPaint covers every pixel of Bild, so the form's background need not be painted under it first.
  Form->Bild->setAttribute(Qt::WA_OpaquePaintEvent);
  DescribedAngle = Link.Angle();
  Form->Bild->setAccessibleDescription(TravelRangeDescription(DescribedAngle));
  Timer1->start();
  SearchBtnClick();
}

void TMainForm::FormDestroy() { Link.CloseComPort(); }

void TMainForm::resizeEvent(QResizeEvent* event) {
  // Panel and paint box are aligned to the top: they take the window's width, every other control stays put.
  Form->Panel1->resize(event->size().width(), Form->Panel1->height());
  Form->Bild->resize(event->size().width(), Form->Bild->height());
  QWidget::resizeEvent(event);
}

// The controller reports the angle on every poll tick, mostly unchanged.
void TMainForm::SetLabelText(QLabel* label, const QString& text) {
  if (label->text() == text) return;
  label->setText(text);
  label->adjustSize();
}

void TMainForm::UpdateHints() {
  const QString hint = StatusHint(Link);
  if (Form->StatusL->toolTip() != hint) Form->StatusL->setToolTip(hint);
}

void TMainForm::DescribeBild() {
  if (Link.Angle() == DescribedAngle) return;
  DescribedAngle = Link.Angle();
  Form->Bild->setAccessibleDescription(TravelRangeDescription(DescribedAngle));
}

void TMainForm::ShowStatus(const std::string& text) {
  SetLabelText(Form->StatusL, QString::fromStdString(text));
  UpdateHints();
}

void TMainForm::ShowAngle(const std::string& text) {
  SetLabelText(Form->ServoWinkelL, QString::fromStdString(text));
  UpdateHints();
}

void TMainForm::RepaintBild() {
  DescribeBild();
  Form->Bild->repaint();
}

void TMainForm::ShowError(const std::string& text) {
  // Without a parent the dialog centres itself on the screen; its own loop keeps the poll timer running.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"), QString::fromStdString(text), QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.exec();
}

// The list keeps what it held when a platform call raises an error in the refresh; the guard gives
// the cursor and the button back before the error is shown.
void TMainForm::SearchBtnClick() {
  RunHandler([this] {
    const TRefreshGuard busy(*Form->SearchBtn);
    const TDiscoveryResult& found = Link.FindComPorts();
    Form->ComBox->clear();
    for (const TFoundPort& port : found.Listed) AddPortEntry(*Form->ComBox, Form->ComBox->count(), port.Port);
    Form->ComBox->setCurrentIndex(Form->ComBox->count() > 0 ? 0 : -1);
    ShowPortHints(found);
  });
}

// Each entry's hint comes from the record of the port it names.
void TMainForm::ShowPortHints(const TDiscoveryResult& found) {
  for (int i = 0; i < Form->ComBox->count(); ++i) {
    const TFoundPort* port = found.Find(Form->ComBox->itemText(i).toStdString());
    Form->ComBox->setItemData(i, ToolTipOf(port ? PortDetailsHint(port->Port) : QString()), Qt::ToolTipRole);
  }
  Form->ComBox->setToolTip(ToolTipOf(LeftOutHint(found)));
}

// Not the user's refresh: no hourglass, no disabled button, and the selection stays.
void TMainForm::ShowFollowedPorts(const TDiscoveryResult& found) {
  UpdatePortDropDown(*Form->ComBox, found.Listed);
  ShowPortHints(found);
  // Whether a lost adapter is waited for or tried changes without a new status text.
  UpdateHints();
}

void TMainForm::ConnectBtnClick() {
  RunHandler([this] {
    if (Form->ComBox->currentIndex() < 0) {
      Link.SelectPort(0);
      return;
    }
    Link.SelectPort(Form->ComBox->currentData().toInt());
  });
}

void TMainForm::DisconnectBtnClick() {
  RunHandler([this] { Link.Disconnect(); });
}

void TMainForm::Timer1Timer() {
  RunHandler([this] {
    Link.PollTick();
    // A lost adapter is back but its port would not open yet: one more try each tick.
    if (Link.RetriesLostPort()) ShowFollowedPorts(Link.FollowPorts({}));
  });
}

void TMainForm::Init0212BtnClick() { SendCommand(CmdDefault0212); }

void TMainForm::Init2040BtnClick() { SendCommand(CmdDefault2040); }

void TMainForm::PlusBtnClick() { SendCommand(CmdPlus); }

void TMainForm::MinusBtnClick() { SendCommand(CmdMinus); }

void TMainForm::SendCommand(std::uint8_t command) {
  RunHandler([this, command] { Link.SendCommand(command); });
}

void TMainForm::BildPaint(QPainter& painter) {
  const int width = Form->Bild->width();
  const int height = Form->Bild->height();
  // In device pixels, so that the copy is the drawing itself, also on a scaled screen.
  const qreal scale = painter.device()->devicePixelRatio();
  const QSize pixels(qCeil(width * scale), qCeil(height * scale));
  if (BildPicture.size() != pixels || BildPicture.devicePixelRatio() != scale || PicturedAngle != Link.Angle()) {
    BildPicture = QImage(pixels, QImage::Format_RGB32);
    BildPicture.setDevicePixelRatio(scale);
    PicturedAngle = Link.Angle();
    QPainter picture(&BildPicture);
    DrawTravelRange(picture, width, height, PicturedAngle);
  }
  painter.drawImage(QPoint(0, 0), BildPicture);
}
