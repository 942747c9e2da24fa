// The tool's one window: the port controls, the travel-range display and the command buttons.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "link/LinkController.h"
#include "link/LinkOutputs.h"
#include "ports/PortWatcher.h"

namespace Ui {
class TMainForm;
}

class QLabel;
class QPainter;
class QResizeEvent;
class QSocketNotifier;

class TMainForm : public QWidget, public TLinkOutputs {
  Q_OBJECT

 public:
  explicit TMainForm(TSerialPlatform& platform, QWidget* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  TLinkController& Controller() { return Link; }
  const TLinkController& Controller() const { return Link; }

  // From now on the port list follows the ports the watcher reports, without the user's refresh.
  // Without a watcher the list changes only on "Aktualisieren".
  void WatchPorts(TPortWatcher& watcher);
  // Changes the system announced, from whichever watcher: they are taken in together
  // PortChangeSettleMs after the first of them. Later ones do not put that off, so that a steady
  // stream of announcements still reaches the list.
  void FollowPortChanges(const std::vector<TPortChange>& changes);

  static constexpr int PortChangeSettleMs = 200;
  // Timer1 polls the controller four times a second.
  static constexpr int PollIntervalMs = 250;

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

 private slots:
  void PortWatchActivated();
  void PortChangeTimerTimer();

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
  TPortWatcher* PortWatcher = nullptr;
  QSocketNotifier* PortWatch = nullptr;
  QTimer* PortChangeTimer = nullptr;
  // Made beside the form: Qt Designer keeps widgets only, and would lose a timer written into it.
  QTimer* Timer1 = nullptr;
  std::vector<TPortChange> PendingPortChanges;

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
