// Records what the link controller puts out, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/LinkOutputs.h"

class TRecordingOutputs : public TLinkOutputs {
 public:
  std::vector<std::string> Statuses;
  std::vector<std::string> Angles;
  std::vector<std::string> Errors;
  int Repaints = 0;
  // Everything in order: "status: ...", "angle: ...", "repaint", "error: ...".
  std::vector<std::string> Log;
  // Runs while the error message is "open", as the dialog's own loop would run ticks.
  std::function<void()> DuringError;

  void ShowStatus(const std::string& text) override;
  void ShowAngle(const std::string& text) override;
  void RepaintBild() override;
  void ShowError(const std::string& text) override;
  void Clear();
};
