// An X server of the tests' own (Xvfb), and what they read from it: windows and their pixels.
#include "VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace {

Display* Dpy(void* connection) { return static_cast<Display*>(connection); }

// The tool's window may go away between two requests; that is an answer, not a reason to abort.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

int ChannelShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

TVirtualDisplay::TVirtualDisplay(int width, int height) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  // -displayfd: the server picks a free display number and writes it to descriptor 3 once it listens.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  Server = TChildProcess({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                         PlainEnvironment(), pipeFds[1]);
  ::close(pipeFds[1]);
  std::string number;
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    char c = 0;
    if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(pipeFds[0]);
  if (number.empty()) return;
  DisplayName = ":" + number;
  XSetErrorHandler(IgnoreXError);
  Connection = XOpenDisplay(DisplayName.c_str());
}

TVirtualDisplay::~TVirtualDisplay() {
  if (Connection != nullptr) XCloseDisplay(Dpy(Connection));
}

// The first viewable top-level window whose property (of the given type) satisfies matches, or 0.
unsigned long TVirtualDisplay::TopLevelWhere(const char* property, unsigned long type,
                                             const std::function<bool(const TProperty&, unsigned long)>& matches) {
  if (!IsUp()) return 0;
  Display* d = Dpy(Connection);
  const Atom propertyAtom = XInternAtom(d, property, True);
  if (propertyAtom == None || type == None) return 0;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom actualType = None;
    TProperty value;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], propertyAtom, 0, 1024, False, type, &actualType, &value.Format,
                           &value.Items, &after, &data) == Success &&
        data != nullptr) {
      value.Data = data;
      if (matches(value, children[i]) && IsMapped(children[i])) found = children[i];
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

unsigned long TVirtualDisplay::WindowOf(pid_t pid, unsigned long besides) {
  return TopLevelWhere("_NET_WM_PID", XA_CARDINAL, [&](const TProperty& value, unsigned long window) {
    return value.Format == 32 && value.Items == 1 &&
           static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(value.Data)) == pid && window != besides;
  });
}

unsigned long TVirtualDisplay::WindowNamed(const std::string& name) {
  if (!IsUp()) return 0;
  return TopLevelWhere("_NET_WM_NAME", XInternAtom(Dpy(Connection), "UTF8_STRING", True),
                       [&](const TProperty& value, unsigned long) {
                         return value.Format == 8 &&
                                std::string(reinterpret_cast<const char*>(value.Data), value.Items) == name;
                       });
}

bool TVirtualDisplay::IsMapped(unsigned long window) {
  if (!IsUp() || window == 0) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(Dpy(Connection), window, &attributes) == 0) return false;
  return attributes.map_state == IsViewable;
}

int TVirtualDisplay::HeightOf(unsigned long window) {
  if (!IsUp() || window == 0) return 0;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(Dpy(Connection), window, &attributes) == 0) return 0;
  return attributes.height;
}

std::string TVirtualDisplay::ClassOf(unsigned long window) {
  if (!IsUp() || window == 0) return {};
  XClassHint hint{};
  if (XGetClassHint(Dpy(Connection), window, &hint) == 0) return {};
  const std::string name = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return name;
}

std::vector<TPixels> TVirtualDisplay::IconsOf(unsigned long window) {
  std::vector<TPixels> icons;
  if (!IsUp() || window == 0) return icons;
  Display* d = Dpy(Connection);
  const Atom iconAtom = XInternAtom(d, "_NET_WM_ICON", True);
  if (iconAtom == None) return icons;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, iconAtom, 0, 1L << 24, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr)
    return icons;
  // Width, height, then the pixels row by row, for each picture; Xlib hands 32-bit items as longs.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long at = 0; format == 32 && at + 2 <= items;) {
    TPixels icon;
    icon.Width = static_cast<int>(values[at]);
    icon.Height = static_cast<int>(values[at + 1]);
    const unsigned long count = values[at] * values[at + 1];
    at += 2;
    if (count > items - at) break;
    for (unsigned long i = 0; i < count; ++i) icon.Rgb.push_back(static_cast<std::uint32_t>(values[at + i]));
    at += count;
    icons.push_back(std::move(icon));
  }
  XFree(data);
  return icons;
}

TPixels TVirtualDisplay::Grab(unsigned long window, int x, int y, int width, int height) {
  TPixels pixels;
  if (!IsUp() || window == 0) return pixels;
  Display* d = Dpy(Connection);
  XImage* image = XGetImage(d, window, x, y, static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  const int redShift = ChannelShift(image->red_mask);
  const int greenShift = ChannelShift(image->green_mask);
  const int blueShift = ChannelShift(image->blue_mask);
  pixels.Width = width;
  pixels.Height = height;
  pixels.Rgb.reserve(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, row);
      const auto red = static_cast<std::uint32_t>((p & image->red_mask) >> redShift);
      const auto green = static_cast<std::uint32_t>((p & image->green_mask) >> greenShift);
      const auto blue = static_cast<std::uint32_t>((p & image->blue_mask) >> blueShift);
      pixels.Rgb.push_back(red << 16 | green << 8 | blue);
    }
  }
  XDestroyImage(image);
  return pixels;
}

bool TVirtualDisplay::SaveWindow(unsigned long window, const std::string& path) {
  if (!IsUp() || window == 0) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(Dpy(Connection), window, &attributes) == 0) return false;
  const TPixels pixels = Grab(window, 0, 0, attributes.width, attributes.height);
  if (pixels.Empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", pixels.Width, pixels.Height);
  for (const std::uint32_t rgb : pixels.Rgb) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                    static_cast<unsigned char>(rgb)};
    std::fwrite(bytes, 1, 3, file);
  }
  return std::fclose(file) == 0;
}
