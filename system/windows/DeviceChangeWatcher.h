// Serial ports coming and going as Windows announces them: WM_DEVICECHANGE, which every top-level
// window gets, taken from Qt's event loop by a native event filter.
#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>
#include <vector>

#include "ports/PortWatcher.h"

class TDeviceChangeWatcher : public TPortWatcher, public QAbstractNativeEventFilter {
 public:
  // Listens from now on; the application object must exist.
  TDeviceChangeWatcher();
  ~TDeviceChangeWatcher() override;
  TDeviceChangeWatcher(const TDeviceChangeWatcher&) = delete;
  TDeviceChangeWatcher& operator=(const TDeviceChangeWatcher&) = delete;

  int Descriptor() const override { return -1; }
  bool CallOnChanges(std::function<void()> changesWaiting) override;
  std::vector<TPortChange> TakeChanges() override;

  // Every message passes, whatever it announced: other parts of Qt may want it too.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> ChangesWaiting;
  std::vector<TPortChange> Waiting;
};
