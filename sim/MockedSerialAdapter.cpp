// Mocked serial devices: umockdev device records, a pty per node, and the ioctls a USB adapter answers.
#include "sim/MockedSerialAdapter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

constexpr const char* PreloadLibrary = "libumockdev-preload.so.0";

struct TKernelName {
  std::string Family;  // "ttyUSB"
  int Index = 0;       // 0
};

TKernelName SplitKernelName(const std::string& kernelName) {
  std::size_t digits = kernelName.size();
  while (digits > 0 && kernelName[digits - 1] >= '0' && kernelName[digits - 1] <= '9') --digits;
  TKernelName split{kernelName.substr(0, digits), 0};
  if (digits < kernelName.size()) split.Index = std::atoi(kernelName.c_str() + digits);
  return split;
}

// The record format keeps one value per line.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\n' || c == '\r') c = ' ';
  return value;
}

std::string Property(const char* name, const std::string& value) {
  return value.empty() ? "" : std::string("E: ") + name + "=" + OneLine(value) + "\n";
}

void Check(gboolean ok, GError* error, const std::string& what) {
  if (ok) return;
  const std::string message = what + ": " + (error ? error->message : "failed");
  g_clear_error(&error);
  throw std::runtime_error(message);
}

// The lines of one device. Set by the tool through ioctls that umockdev's worker thread answers,
// read by the test.
struct TLineState {
  // A connected device holds CTS, DSR and CD up; the kernel raises DTR and RTS when the port opens.
  std::atomic<int> ModemBits{TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR};
};

}  // namespace

struct TMockedTestbed::TTty {
  std::string KernelName;
  std::string DevicePath;  // "/dev/ttyUSB0"
  std::string UnplugPath;  // the topmost device that goes away with it, as umockdev names it
  UMockdevIoctlBase* Handler = nullptr;
  bool Removed = false;
  TLineState Lines;
};

namespace {

constexpr int SettableModemBits = TIOCM_DTR | TIOCM_RTS;

// A pty has no modem lines, so they are kept here; everything else runs on the pty itself.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& lines = *static_cast<TLineState*>(data);
  const gulong request = umockdev_ioctl_client_get_request(client);
  if (request != TIOCMGET && request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET) {
    int error = 0;
    GError* failure = nullptr;
    const int result = umockdev_ioctl_client_execute(client, &error, &failure);
    if (failure) {
      g_clear_error(&failure);
      umockdev_ioctl_client_complete(client, -1, EIO);
      return TRUE;
    }
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
  }

  GError* failure = nullptr;
  UMockdevIoctlData* bits = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(int), &failure);
  if (!bits) {
    g_clear_error(&failure);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return TRUE;
  }
  int value = 0;
  std::memcpy(&value, bits->data, sizeof value);
  const int asked = value & SettableModemBits;
  switch (request) {
    case TIOCMGET: value = lines.ModemBits.load(); break;
    case TIOCMBIS: lines.ModemBits.fetch_or(asked); break;
    case TIOCMBIC: lines.ModemBits.fetch_and(~asked); break;
    default: lines.ModemBits.store((lines.ModemBits.load() & ~SettableModemBits) | asked); break;
  }
  std::memcpy(bits->data, &value, sizeof value);
  umockdev_ioctl_client_complete(client, 0, 0);
  g_object_unref(bits);
  return TRUE;
}

}  // namespace

TMockedTestbed::TMockedTestbed() : Testbed(umockdev_testbed_new()) {}

TMockedTestbed::~TMockedTestbed() {
  for (auto& [name, tty] : Ttys) {
    if (tty->Handler && !tty->Removed) umockdev_testbed_detach_ioctl(Testbed, tty->DevicePath.c_str(), nullptr);
    if (tty->Handler) g_object_unref(tty->Handler);
  }
  g_object_unref(Testbed);
}

bool TMockedTestbed::IsPreloaded() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

std::string TMockedTestbed::RootDir() const {
  gchar* root = umockdev_testbed_get_root_dir(Testbed);
  std::string dir = root;
  g_free(root);
  return dir;
}

std::string TMockedTestbed::AddTty(const std::string& kernelName, const TMockedTtyDetails& details, bool withParent) {
  if (Ttys.contains(kernelName)) throw std::invalid_argument("mocked tty added twice: " + kernelName);
  const TKernelName split = SplitKernelName(kernelName);
  auto tty = std::make_unique<TTty>();
  tty->KernelName = kernelName;
  tty->DevicePath = "/dev/" + kernelName;

  std::string records;
  std::string parent;
  // libumockdev-preload answers isatty() with 1 only for a mocked node of major 4 (the serial
  // terminals' major), so every mocked port takes major 4 and a minor of its own.
  constexpr int major = 4;
  int minor = NextMinor++;
  if (!withParent) {
    parent = "/devices/virtual/tty";
  } else if (split.Family == "ttyUSB" || split.Family == "ttyACM") {
    const std::string port = "1-" + std::to_string(NextUsbPort++);
    const std::string usbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
    const bool acm = split.Family == "ttyACM";
    records += "P: " + usbDevice + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + Property("ID_VENDOR", details.Vendor) +
               Property("ID_MODEL", details.Model) + Property("ID_SERIAL_SHORT", details.Serial) + "\n";
    const std::string usbInterface = usbDevice + "/" + port + ":1.0";
    records += "P: " + usbInterface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=" +
               (acm ? "cdc_acm" : "ftdi_sio") + "\n\n";
    tty->UnplugPath = "/sys" + usbDevice;
    if (acm) {
      parent = usbInterface + "/tty";
    } else {
      const std::string usbSerialPort = usbInterface + "/" + kernelName;
      records += "P: " + usbSerialPort + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=ftdi_sio\n\n";
      parent = usbSerialPort + "/tty";
    }
  } else if (split.Family == "ttyS") {
    if (!HasSerial8250) {
      records += "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\nE: DRIVER=serial8250\n\n";
      HasSerial8250 = true;
    }
    parent = "/devices/platform/serial8250/tty";
    minor = 64 + split.Index;
  } else {
    const std::string platformDevice = "/devices/platform/" + kernelName + "-host";
    records += "P: " + platformDevice + "\nE: SUBSYSTEM=platform\n\n";
    tty->UnplugPath = "/sys" + platformDevice;
    parent = platformDevice + "/tty";
  }
  const std::string syspath = parent + "/" + kernelName;
  if (tty->UnplugPath.empty()) tty->UnplugPath = "/sys" + syspath;
  const std::string dev = std::to_string(major) + ":" + std::to_string(minor);
  records += "P: " + syspath + "\nN: " + kernelName + "\nE: DEVNAME=" + tty->DevicePath +
             "\nE: SUBSYSTEM=tty\nE: MAJOR=" + std::to_string(major) + "\nE: MINOR=" + std::to_string(minor) + "\n" +
             Property("ID_VENDOR", details.Vendor) + Property("ID_MODEL", details.Model) +
             Property("ID_SERIAL_SHORT", details.Serial) + "A: dev=" + dev + "\n\n";

  GError* error = nullptr;
  Check(umockdev_testbed_add_from_string(Testbed, records.c_str(), &error), error, "adding mocked " + kernelName);

  tty->Handler = umockdev_ioctl_base_new();
  g_signal_connect(tty->Handler, "handle-ioctl", G_CALLBACK(HandleIoctl), &tty->Lines);
  Check(umockdev_testbed_attach_ioctl(Testbed, tty->DevicePath.c_str(), tty->Handler, &error), error,
        "ioctl handler for mocked " + kernelName);

  const std::string path = tty->DevicePath;
  Ttys.emplace(kernelName, std::move(tty));
  return path;
}

TMockedTestbed::TTty& TMockedTestbed::TtyOf(const std::string& kernelName) const {
  const auto found = Ttys.find(kernelName);
  if (found == Ttys.end()) throw std::invalid_argument("no mocked tty " + kernelName);
  return *found->second;
}

int TMockedTestbed::MasterFd(const std::string& kernelName) const {
  return umockdev_testbed_get_dev_fd(Testbed, TtyOf(kernelName).DevicePath.c_str());
}

int TMockedTestbed::ModemLines(const std::string& kernelName) const { return TtyOf(kernelName).Lines.ModemBits.load(); }

std::string TMockedTestbed::NodeFile(const std::string& kernelName) const { return RootDir() + "/dev/" + kernelName; }

void TMockedTestbed::SetActiveConsole(const std::string& names) {
  // The console is a virtual tty without a node; only its "active" attribute matters.
  if (ConsolePath.empty()) {
    const char* attributes[] = {"active", names.c_str(), nullptr};
    const char* properties[] = {nullptr};
    gchar* path = umockdev_testbed_add_devicev(Testbed, "tty", "virtual/tty/console", nullptr,
                                               const_cast<gchar**>(attributes), const_cast<gchar**>(properties));
    if (!path) throw std::runtime_error("adding the mocked console failed");
    ConsolePath = path;
    g_free(path);
    return;
  }
  umockdev_testbed_set_attribute(Testbed, ConsolePath.c_str(), "active", names.c_str());
}

void TMockedTestbed::RemoveTty(const std::string& kernelName) {
  TTty& tty = TtyOf(kernelName);
  if (tty.Removed) return;
  tty.Removed = true;
  const int master = MasterFd(kernelName);
  umockdev_testbed_detach_ioctl(Testbed, tty.DevicePath.c_str(), nullptr);
  umockdev_testbed_remove_device(Testbed, tty.UnplugPath.c_str());
  // The testbed closes the master itself when it goes; until then /dev/null takes its number,
  // which closes the pty's master side and hangs the line up for whoever holds it.
  const int placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (placeholder >= 0) {
    ::dup3(placeholder, master, O_CLOEXEC);
    ::close(placeholder);
  }
}

std::vector<std::string> TMockedTestbed::ChildEnvironment() const {
  std::vector<std::string> environment;
  std::string preload = PreloadLibrary;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    if (variable.starts_with("UMOCKDEV_DIR=")) continue;
    if (variable.starts_with("LD_PRELOAD=")) {
      const std::string others = variable.substr(std::strlen("LD_PRELOAD="));
      if (others.find("libumockdev-preload") != std::string::npos)
        preload = others;
      else if (!others.empty())
        preload += ":" + others;
      continue;
    }
    environment.push_back(variable);
  }
  environment.push_back("LD_PRELOAD=" + preload);
  environment.push_back("UMOCKDEV_DIR=" + RootDir());
  return environment;
}
