// Pings a window as a window manager does: a _NET_WM_PING client message every 20 ms, its
// answer awaited on the root window. Runs until standard input closes; then sends no more and
// waits up to DRAIN seconds (0 if not given) for the pings still unanswered. Prints one line of
// JSON: how many pings went out, how many came back, the longest wait for an answer, counting a
// ping still unanswered at the end as waiting until then, and the wait for each answered ping
// in the order they were sent.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW [DRAIN]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const auto drain = std::chrono::duration<double>(argc == 3 ? std::strtod(argv[2], nullptr) : 0.0);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XFlush(display);

  std::map<long, Clock::time_point> waiting;  // by the number each ping carries
  std::map<long, double> waits;               // of the answered ones, by number
  long sent = 0, answered = 0;
  double longest = 0;
  auto next = Clock::now();
  std::optional<Clock::time_point> drain_end;  // set once standard input closes
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    const auto now = Clock::now();
    if (drain_end && (waiting.empty() || now >= *drain_end)) break;
    if (!drain_end && now >= next) {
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
      const double wait = milliseconds(Clock::now() - found->second);
      longest = std::max(longest, wait);
      waits[found->first] = wait;
      waiting.erase(found);
      ++answered;
    }
    if (drain_end && waiting.empty()) continue;
    const auto until = drain_end ? *drain_end : next;
    const int timeout = static_cast<int>(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1));
    if (poll(fds, drain_end ? 1 : 2, timeout) < 0) return 1;
    if (!drain_end && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
        drain_end = Clock::now() + std::chrono::duration_cast<Clock::duration>(drain);
      }
    }
  }
  const auto end = Clock::now();
  for (const auto& [number, at] : waiting) longest = std::max(longest, milliseconds(end - at));
  std::string list;
  for (const auto& [number, wait] : waits) {
    if (!list.empty()) list += ", ";
    char item[32];
    std::snprintf(item, sizeof item, "%.1f", wait);
    list += item;
  }
  std::printf("{\"sent\": %ld, \"answered\": %ld, \"longest_ms\": %.1f, \"waits_ms\": [%s]}\n", sent, answered,
              longest, list.c_str());
  XCloseDisplay(display);
  return 0;
}
