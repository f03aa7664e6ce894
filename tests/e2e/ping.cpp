// Pings a window as a window manager does: a _NET_WM_PING client message every 20 ms, its
// answer awaited on the root window. Runs until standard input closes, then prints one line of
// JSON: how many pings went out, how many came back, and the longest wait for an answer,
// counting a ping still unanswered at the end as waiting until then.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOW\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XFlush(display);

  std::map<long, Clock::time_point> waiting;  // by the number each ping carries
  long sent = 0, answered = 0;
  double longest = 0;
  auto next = Clock::now();
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    const auto now = Clock::now();
    if (now >= next) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = ++sent;  // stands for the timestamp, which the window echoes
      event.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      waiting[sent] = now;
      next = now + std::chrono::milliseconds(20);
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != ping) {
        continue;
      }
      auto found = waiting.find(event.xclient.data.l[1]);
      if (found == waiting.end()) continue;
      longest = std::max(longest, milliseconds(Clock::now() - found->second));
      waiting.erase(found);
      ++answered;
    }
    const int timeout = static_cast<int>(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
    if (poll(fds, 2, timeout) < 0) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  const auto end = Clock::now();
  for (const auto& [number, at] : waiting) longest = std::max(longest, milliseconds(end - at));
  std::printf("{\"sent\": %ld, \"answered\": %ld, \"longest_ms\": %.1f}\n", sent, answered, longest);
  XCloseDisplay(display);
  return 0;
}
