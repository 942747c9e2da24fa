// The tool's one window: the port controls, the travel-range display and the command buttons.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "link/LinkController.h"
#include "link/LinkOutputs.h"
#include "ui/PortFollowing.h"

namespace Ui {
class TMainForm;
}

class QLabel;
class QPainter;
class QResizeEvent;

class TMainForm : public QWidget, public TLinkOutputs {
  Q_OBJECT

 public:
  explicit TMainForm(TSerialPlatform& platform, QWidget* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  TLinkController& Controller() { return Link; }
  const TLinkController& Controller() const { return Link; }

  // The port list's following of the ports the system announces.
  TPortFollowing& PortFollowing() { return Following; }

  void ShowStatus(const std::string& text) override;
  void ShowAngle(const std::string& text) override;
  void RepaintBild() override;
  void ShowError(const std::string& text) override;

 public slots:
  void SearchBtnClick();
  void ConnectBtnClick();
  void DisconnectBtnClick();
  void Timer1Timer();
  void Init0212BtnClick();
  void Init2040BtnClick();
  void PlusBtnClick();
  void MinusBtnClick();
  void BildPaint(QPainter& painter);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TLinkController Link;
  std::unique_ptr<Ui::TMainForm> Form;
  // Bild as last drawn, for its size and angle: every reply repaints Bild, mostly with the same
  // angle, and drawing the captions' text would be most of that repaint's work.
  QImage BildPicture;
  int PicturedAngle = -1;
  // The angle that Bild's description for screen readers was last written for.
  int DescribedAngle = -1;
  // Made beside the form: Qt Designer keeps widgets only, and would lose a timer written into it.
  // It ticks the link controller at link/'s PollPeriod.
  QTimer* Timer1 = nullptr;
  TPortFollowing Following;

  void FormCreate();
  void FormDestroy();
  void ApplyDesignFonts();
  void BindKeys();
  void SendCommand(std::uint8_t command);
  void ShowPortHints(const TDiscoveryResult& found);
  void ShowFollowedPorts(const TDiscoveryResult& found);
  void SetLabelText(QLabel* label, const QString& text);
  void UpdateHints();
  void DescribeBild();
};
