#include "plugins/autostart/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "shell/base/executable.h"

namespace plugins {

using shell::CommandArgs;
using shell::Error;
using shell::PackageInfo;
using shell::Responder;

namespace {

namespace fs = std::filesystem;

// Where the entry lives: machine-wide and for the current user, under one file name.
struct EntryPaths {
  fs::path machine_folder;
  fs::path user_folder;
  std::string file_name;

  [[nodiscard]] fs::path machine() const { return machine_folder / file_name; }
  [[nodiscard]] fs::path user() const { return user_folder / file_name; }
};

// A temporary file next to the entry, so that the entry itself appears only complete.
struct TempFile {
  int fd = -1;
  fs::path path;
};

std::string system_text(int error) { return std::system_category().message(error); }

Error path_error(std::string_view what, const fs::path& path, std::string_view reason) {
  return Error{std::string(what) + ": " + path.string() + ": " + std::string(reason)};
}

// XDG Base Directory: a relative path in these variables is invalid and ignored.
std::optional<fs::path> absolute_from(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

fs::path machine_config_folder() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string_view rest = dirs == nullptr ? "" : dirs;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string entry(rest.substr(0, colon));
    if (auto path = absolute_from(entry.c_str())) return *path;
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return "/etc/xdg";
}

std::expected<EntryPaths, Error> entry_paths(const std::string& name) {
  if (name.empty()) return std::unexpected(Error{"Autostart ist nicht eingerichtet"});
  fs::path user;
  if (auto config_home = absolute_from(std::getenv("XDG_CONFIG_HOME"))) {
    user = *config_home;
  } else if (auto home = absolute_from(std::getenv("HOME"))) {
    user = *home / ".config";
  } else {
    return std::unexpected(
        Error{"Autostart: weder XDG_CONFIG_HOME noch HOME nennt einen absoluten Ordner"});
  }
  return EntryPaths{machine_config_folder() / "autostart", user / "autostart", name + ".desktop"};
}

// Desktop Entry, the Exec key: "Literal percentage characters must be escaped as %%." An
// argument with a reserved character is quoted in whole; inside the quotes '"', '`', '$'
// and '\' are escaped by a preceding backslash.
std::string exec_argument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quoted =
      argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// The general escape rule for string values, applied on top of the quoting above.
std::string string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string entry_text(std::string_view name, const fs::path& executable,
                       const std::vector<std::string>& extra_args) {
  std::string exec = exec_argument(executable.native());
  for (const auto& argument : extra_args) exec += ' ' + exec_argument(argument);
  // TryExec: once the program is gone, the desktop skips the entry instead of failing to start it.
  return "[Desktop Entry]\nType=Application\nName=" + string_value(name) +
         "\nExec=" + string_value(exec) + "\nTryExec=" + string_value(executable.native()) + "\n";
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Off when the desktop would skip the entry: hidden, switched off, or no desktop entry at all.
bool entry_is_on(std::string_view text) {
  bool in_entry_group = false;
  bool has_entry_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? "" : text.substr(end + 1);
    if (line.starts_with('[')) {
      in_entry_group = line == "[Desktop Entry]";
      has_entry_group = has_entry_group || in_entry_group;
      continue;
    }
    const auto equals = line.find('=');
    if (!in_entry_group || line.starts_with('#') || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return has_entry_group;
}

// Creates the folder and a temporary file in it; fails when this process may not write there.
std::expected<TempFile, Error> open_temp(const fs::path& folder, std::string_view file_name) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected(
        path_error("Autostart-Ordner konnte nicht angelegt werden", folder, error.message()));
  }
  // Not named *.desktop, so a leftover after a crash is never taken for an entry.
  std::string pattern = (folder / ("." + std::string(file_name) + ".XXXXXX")).native();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(
        path_error("Autostart-Ordner ist nicht beschreibbar", folder, system_text(errno)));
  }
  return TempFile{fd, pattern};
}

std::expected<void, Error> fill(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(Error{system_text(errno)});
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // Readable for every user: the machine-wide entry serves all of them.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
    return std::unexpected(Error{system_text(errno)});
  }
  return {};
}

// Fills the temporary file and renames it over `target`; on any failure it is removed.
std::expected<void, Error> finish(TempFile temp, std::string_view text, const fs::path& target) {
  auto filled = fill(temp.fd, text);
  const int close_result = ::close(temp.fd);
  if (filled && close_result != 0) filled = std::unexpected(Error{system_text(errno)});
  if (filled && ::rename(temp.path.c_str(), target.c_str()) != 0) {
    filled = std::unexpected(Error{system_text(errno)});
  }
  if (filled) return {};
  ::unlink(temp.path.c_str());
  return std::unexpected(
      path_error("Autostart-Eintrag konnte nicht geschrieben werden", target, filled.error().text));
}

bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Nothing to remove is success, also where the system refuses before it looks, as a read-only
// file system does.
std::expected<void, Error> remove_entry(const fs::path& entry) {
  if (::unlink(entry.c_str()) == 0 || is_missing(errno)) return {};
  const int error = errno;
  struct stat info;
  if (::lstat(entry.c_str(), &info) != 0 && is_missing(errno)) return {};
  return std::unexpected(
      path_error("Autostart-Eintrag konnte nicht entfernt werden", entry, system_text(error)));
}

// The entry's text, or nothing when there is no entry.
std::expected<std::optional<std::string>, Error> read_entry(const fs::path& entry) {
  const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && is_missing(errno)) return std::nullopt;
  if (fd < 0) {
    return std::unexpected(
        path_error("Autostart-Eintrag konnte nicht gelesen werden", entry, system_text(errno)));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          path_error("Autostart-Eintrag konnte nicht gelesen werden", entry, system_text(error)));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// The text of the entry in force: the user's, which overrides the machine-wide one of the same
// name, else the machine-wide one; nothing when there is neither.
std::expected<std::optional<std::string>, Error> entry_in_force(const EntryPaths& paths) {
  for (const auto& entry : {paths.user(), paths.machine()}) {
    auto text = read_entry(entry);
    if (!text || *text) return text;
  }
  return std::nullopt;
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

AutostartPlugin::AutostartPlugin(LauncherKind kind, std::vector<std::string> extra_args)
    : AutostartPlugin(kind, std::move(extra_args), fs::path()) {}

AutostartPlugin::AutostartPlugin(LauncherKind /*kind*/, std::vector<std::string> extra_args,
                                 fs::path executable)
    : extra_args_(std::move(extra_args)), executable_(std::move(executable)) {}

std::expected<void, Error> AutostartPlugin::setup(const PackageInfo& package) {
  // The name becomes a file name inside the autostart folders.
  if (!is_plain_file_name(package.name)) {
    return std::unexpected(
        Error{"Autostart: ungültiger Name für den Eintrag: \"" + package.name + "\""});
  }
  if (executable_.empty()) {
    auto running = shell::running_executable();
    if (!running) {
      return std::unexpected(Error{"Autostart: Programmpfad nicht lesbar: " + running.error().text});
    }
    executable_ = std::move(*running);
  }
  entry_name_ = package.name;
  return {};
}

std::expected<void, Error> AutostartPlugin::enable() const {
  auto paths = entry_paths(entry_name_);
  if (!paths) return std::unexpected(paths.error());
  const std::string text = entry_text(entry_name_, executable_, extra_args_);
  // Nothing to write: a home that cannot be written must not stop a screen that starts by itself.
  if (auto in_force = entry_in_force(*paths); in_force && *in_force == text) return {};

  bool machine_wide = true;
  fs::path folder = paths->machine_folder;
  auto temp = open_temp(folder, paths->file_name);
  if (!temp) {
    machine_wide = false;
    folder = paths->user_folder;
    temp = open_temp(folder, paths->file_name);
    if (!temp) return std::unexpected(temp.error());
  }
  if (auto written = finish(std::move(*temp), text, folder / paths->file_name); !written) {
    return written;
  }
  // The user's entry of the same name overrides the machine-wide one; it would hide it.
  if (machine_wide) return remove_entry(paths->user());
  return {};
}

std::expected<void, Error> AutostartPlugin::disable() const {
  auto paths = entry_paths(entry_name_);
  if (!paths) return std::unexpected(paths.error());
  auto machine = remove_entry(paths->machine());
  auto user = remove_entry(paths->user());
  return machine ? user : machine;
}

std::expected<bool, Error> AutostartPlugin::is_enabled() const {
  auto paths = entry_paths(entry_name_);
  if (!paths) return std::unexpected(paths.error());
  auto text = entry_in_force(*paths);
  if (!text) return std::unexpected(text.error());
  return *text && entry_is_on(**text);
}

bool AutostartPlugin::handle(std::string_view command, const CommandArgs& /*args*/,
                             Responder& responder) {
  if (command == "enable") {
    respond(responder, enable());
  } else if (command == "disable") {
    respond(responder, disable());
  } else if (command == "is_enabled") {
    respond(responder, is_enabled());
  } else {
    return false;
  }
  return true;
}

std::string_view AutostartPlugin::page_script() {
  return R"js((function () {
  "use strict";
  var bridge = window.vantoma;
  if (!bridge) return;
  function command(name) {
    return function () {
      return bridge.invoke("plugin:autostart|" + name, {});
    };
  }
  bridge.autostart = {
    enable: command("enable"),
    disable: command("disable"),
    isEnabled: command("is_enabled")
  };
})();
)js";
}

}  // namespace plugins
