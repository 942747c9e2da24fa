// Serial ports coming and going as Windows announces them to the program's windows.
#include "system/windows/DeviceChangeWatcher.h"

#include <windows.h>

#include <QCoreApplication>
#include <utility>

#include "ports/windows/DeviceChangeMessage.h"
#include "ports/windows/SetupApiPortDetails.h"

TDeviceChangeWatcher::TDeviceChangeWatcher() { QCoreApplication::instance()->installNativeEventFilter(this); }

TDeviceChangeWatcher::~TDeviceChangeWatcher() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TDeviceChangeWatcher::CallOnChanges(std::function<void()> changesWaiting) {
  ChangesWaiting = std::move(changesWaiting);
  return true;
}

std::vector<TPortChange> TDeviceChangeWatcher::TakeChanges() { return std::exchange(Waiting, {}); }

bool TDeviceChangeWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "windows_generic_MSG") return false;
  const auto* msg = static_cast<const MSG*>(message);
  std::optional<TPortChange> change =
      PortChangeOf(msg->message, static_cast<std::uintptr_t>(msg->wParam), static_cast<std::intptr_t>(msg->lParam));
  if (!change) return false;
  if (change->Kind == TPortChange::TKind::Arrived) {
    // The adapter's maker, model and USB identity, so that a lost adapter is known again under a new number.
    std::vector<TPortInfo> arrived{change->Port};
    AddSetupApiDetails(arrived);
    change->Port = arrived.front();
  }
  Waiting.push_back(std::move(*change));
  if (ChangesWaiting) ChangesWaiting();
  return false;
}
