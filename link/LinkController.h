// The link controller: the servo link as the window sees it. It owns the port connection and the
// frame decoder, polls the controller, keeps the status text and the last reported angle, and
// reaches the window only through TLinkOutputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "link/Frame.h"
#include "link/LinkOutputs.h"
#include "ports/PortConnection.h"
#include "ports/PortDiscovery.h"
#include "ports/SerialPlatform.h"

// The status text while no port is in use.
inline constexpr const char* NoPortStatusText = "Kein COM-Port belegt!";

class TLinkController {
 public:
  // A controller that answers no status request for this many ticks (2 s) no longer shows an angle.
  static constexpr int SilentTickLimit = 8;
  // Receive area of one read.
  static constexpr std::size_t ReadAreaSize = 65536;
  // A larger queue is read in pieces of this size.
  static constexpr std::size_t ReadChunkSize = 65520;

  TLinkController(TSerialPlatform& platform, TLinkOutputs& outputs);
  TLinkController(const TLinkController&) = delete;
  TLinkController& operator=(const TLinkController&) = delete;

  const std::string& Status() const { return StatusText; }
  // The last reported angle, -1 while there is none.
  int Angle() const { return ServoWinkel; }
  bool IsPortOpen() const { return Port.IsPortOpen(); }
  const TPortConnection& Connection() const { return Port; }
  const TFrameDecoder& Decoder() const { return Rx; }
  // The controller is open but has not answered for SilentTickLimit ticks.
  bool IsControllerSilent() const { return IsPortOpen() && TicksWithoutReply >= SilentTickLimit; }

  // Port connection: what the user chose, and what the window shows of it.
  void SelectPort(int n);
  void OpenComPort();
  void CloseComPort();
  // "Trennen": no port in use any more.
  void Disconnect();
  std::size_t QueuedBytes() { return Port.QueuedBytes(); }
  // The ports that can be used right now; the one this controller holds fails its probe.
  TDiscoveryResult FindComPorts() const;
  // The system's ports have changed. A port lost to an unplug that the system lists again is opened
  // again, once; then the ports that can be used now, the one in use among them (it is not probed)
  // as long as the system still lists it.
  TDiscoveryResult FollowPorts();
  // A port was lost to an unplug, and neither "Trennen" nor another connection has come since: the
  // controller opens it again when the system lists it again.
  bool AwaitsLostPort() const { return LostPortNr != 0; }

  // Commands and polling.
  void SendCommand(std::uint8_t command);
  void ReadResponses();
  void HandleFrame(std::span<const std::uint8_t> buffer);
  void PollTick();

 private:
  TSerialPlatform& Platform;
  TLinkOutputs& Outputs;
  TPortConnection Port;
  TFrameDecoder Rx;
  std::string StatusText = NoPortStatusText;
  int ServoWinkel = -1;
  int TicksWithoutReply = 0;
  // The port lost to an unplug that is to be opened again when it is back; 0 for none.
  int LostPortNr = 0;

  void ShowNoAngle();
  void LosePort();
  void ReopenLostPort();
};

std::string AngleText(int angle);
