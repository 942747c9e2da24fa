// Records what the link controller puts out, in order.
#include "fakes/RecordingOutputs.h"

void TRecordingOutputs::ShowStatus(const std::string& text) {
  Statuses.push_back(text);
  Log.push_back("status: " + text);
}

void TRecordingOutputs::ShowAngle(const std::string& text) {
  Angles.push_back(text);
  Log.push_back("angle: " + text);
}

void TRecordingOutputs::RepaintBild() {
  ++Repaints;
  Log.push_back("repaint");
}

void TRecordingOutputs::ShowError(const std::string& text) {
  Errors.push_back(text);
  Log.push_back("error: " + text);
  if (DuringError) DuringError();
}

void TRecordingOutputs::Clear() {
  Statuses.clear();
  Angles.clear();
  Errors.clear();
  Repaints = 0;
  Log.clear();
}
