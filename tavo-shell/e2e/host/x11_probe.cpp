// What an end-to-end test needs of the X server beyond the web views: the titles of the
// top-level windows, and a key typed into the window of a title (as a user would answer a
// native dialog).
//
//   x11_probe titles            one title a line
//   x11_probe icons             a line per titled window: the title, a tab, and the sizes
//                               of its _NET_WM_ICON images ("48x48", comma-separated)
//   x11_probe key TITLE KEYSYM  focuses the window titled TITLE and types the key; exit 1
//                               when no window has that title; "Control_L+a" holds the
//                               keys before the last while it is typed
//   x11_probe type TITLE TEXT   likewise types the text (printable ASCII), with Shift where
//                               the keyboard map puts a character on the shifted level
//   x11_probe shot FILE         writes the whole screen as a PNG file (native dialogs that
//                               WebDriver cannot picture included)

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::string> title_of(Display* display, Window window) {
  // GTK sets the UTF-8 name; WM_NAME may hold only a Latin-1 form of it.
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (type == utf8) return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return std::nullopt;
}

// The sizes of the images in a window's _NET_WM_ICON (width, height, then the pixels, each
// as one long, image after image).
std::string icon_sizes(Display* display, Window window) {
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(display, window, net_wm_icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      !data)
    return out;
  const auto* longs = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long i = 0; i + 2 <= count;) {
    const unsigned long w = longs[i], h = longs[i + 1];
    if (!out.empty()) out += ',';
    out += std::to_string(w) + "x" + std::to_string(h);
    i += 2 + w * h;
  }
  XFree(data);
  return out;
}

// Top-level windows that are mapped, with their titles, in stacking order.
std::vector<std::pair<Window, std::string>> titled_windows(Display* display) {
  std::vector<std::pair<Window, std::string>> out;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (auto title = title_of(display, children[i])) out.emplace_back(children[i], *title);
  }
  if (children) XFree(children);
  return out;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The root window's pixels (a true-colour screen of 8 bits a channel, as Xvfb's 24-bit one)
// as an 8-bit RGB PNG: each row behind a filter byte of 0, the rows
// deflated in one IDAT chunk.
bool write_screen_png(Display* display, const char* file) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return false;
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  const auto width = static_cast<std::uint32_t>(attributes.width);
  const auto height = static_cast<std::uint32_t>(attributes.height);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      for (const unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask})
        raw.push_back(static_cast<char>((pixel & mask) >> __builtin_ctzl(mask)));
    }
  }
  XDestroyImage(image);
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
               raw.size()) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  std::FILE* out = std::fopen(file, "wb");
  if (!out) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  return std::fclose(out) == 0 && written;
}

std::optional<Window> window_titled(Display* display, const char* wanted) {
  for (const auto& [window, title] : titled_windows(display)) {
    if (title == wanted) return window;
  }
  return std::nullopt;
}

// The keys of "Control_L+a": every part but the last is held while the last is typed. Empty
// when a part names no key.
std::vector<KeyCode> key_chord(Display* display, const std::string& chord) {
  std::vector<KeyCode> keys;
  std::size_t from = 0;
  for (;;) {
    const std::size_t plus = chord.find('+', from);
    const KeySym keysym = XStringToKeysym(chord.substr(from, plus - from).c_str());
    const KeyCode key = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (key == 0) return {};
    keys.push_back(key);
    if (plus == std::string::npos) return keys;
    from = plus + 1;
  }
}

void press_and_release(Display* display, KeyCode key) {
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
}

// One key per character: its keysym is its Latin-1 code. A character on the key's second
// level (capitals, "_", ":") is typed with Shift held. False for a character the map lacks.
bool type_text(Display* display, Window window, const char* text) {
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (const char* c = text; *c; ++c) {
    const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(*c));
    if (keysym < 0x20 || keysym > 0x7e) return false;
    const KeyCode key = XKeysymToKeycode(display, keysym);
    if (key == 0) return false;
    const bool shifted = XkbKeycodeToKeysym(display, key, 0, 0) != keysym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    press_and_release(display, key);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_probe: no display\n");
    return 2;
  }
  int code = 2;
  if (argc == 2 && std::strcmp(argv[1], "titles") == 0) {
    for (const auto& [window, title] : titled_windows(display)) std::printf("%s\n", title.c_str());
    code = 0;
  } else if (argc == 2 && std::strcmp(argv[1], "icons") == 0) {
    for (const auto& [window, title] : titled_windows(display))
      std::printf("%s\t%s\n", title.c_str(), icon_sizes(display, window).c_str());
    code = 0;
  } else if (argc == 4 && std::strcmp(argv[1], "key") == 0) {
    code = 1;
    const auto keys = key_chord(display, argv[3]);
    if (const auto window = window_titled(display, argv[2]); window && !keys.empty()) {
      XSetInputFocus(display, *window, RevertToPointerRoot, CurrentTime);
      XSync(display, False);
      for (const KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
      for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, CurrentTime);
      XSync(display, False);
      code = 0;
    }
  } else if (argc == 4 && std::strcmp(argv[1], "type") == 0) {
    code = 1;
    if (const auto window = window_titled(display, argv[2])) code = type_text(display, *window, argv[3]) ? 0 : 2;
  } else if (argc == 3 && std::strcmp(argv[1], "shot") == 0) {
    code = write_screen_png(display, argv[2]) ? 0 : 1;
    if (code != 0) std::fprintf(stderr, "x11_probe: could not write %s\n", argv[2]);
  } else {
    std::fprintf(stderr, "usage: x11_probe titles | x11_probe icons | x11_probe key TITLE KEYSYM | x11_probe type TITLE TEXT | "
                         "x11_probe shot FILE\n");
  }
  XCloseDisplay(display);
  return code;
}
