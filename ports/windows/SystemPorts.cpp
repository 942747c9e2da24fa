// On Windows: the Win32 communications API for the port; the port list changes on refresh only.
#include "ports/SystemPorts.h"

#include "ports/windows/WindowsSerialPlatform.h"

namespace {

// Windows tells of arriving and departing ports by window messages (WM_DEVICECHANGE), not by a
// descriptor that the window could watch.
class TNoPortWatcher : public TPortWatcher {
 public:
  int Descriptor() const override { return -1; }
  std::vector<TPortChange> TakeChanges() override { return {}; }
};

}  // namespace

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform() { return std::make_unique<TWindowsSerialPlatform>(); }

std::unique_ptr<TPortWatcher> MakeSystemPortWatcher() { return std::make_unique<TNoPortWatcher>(); }
