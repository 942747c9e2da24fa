// What the link controller puts out; the window implements it.
#pragma once

#include <string>

class TLinkOutputs {
 public:
  virtual ~TLinkOutputs() = default;
  // Texts are UTF-8.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowAngle(const std::string& text) = 0;
  // Repaints the travel-range display before it returns.
  virtual void RepaintBild() = 0;
  // Modal: returns once the user has closed the message.
  virtual void ShowError(const std::string& text) = 0;
};
