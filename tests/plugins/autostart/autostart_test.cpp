/*
 * Exercises AutostartPlugin's enable, disable and is_enabled commands on desktop-entry files in
 * temporary XDG folders. SetUp points HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS at those folders.
 * call() sends a command through handle() with empty arguments and captures the answer the
 * Responder receives. Helpers read an entry back, undo its value escapes and split its Exec line
 * into arguments, so paths with quotes, spaces and shell characters can be checked for surviving
 * the round trip. The tests cover the choice between the first machine-wide folder and the user's,
 * Hidden and X-GNOME-Autostart-enabled switching an entry off, and failures on unreadable or
 * read-only entries. Read-only cases use ReadOnlyMount; the bridge's page script is checked under
 * Node.js.
 */
#include "plugins/autostart/autostart.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The package name gives both the entry's file name (machine_entry, user_entry) and its Name=
// line, as the enable test's expected text shows.
shell::PackageInfo vantoma_package() {
  return {"Vantoma", shell::SemVer{0, 2, 4, "", ""}, "",
          "Vantoma für Windows – Verwaltung und Player", "vantoma-desktop"};
}

// Unlike assets_test::read_file it does not throw; a file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates missing parent folders first, so entries can be placed in autostart folders that do not
// exist yet.
void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing folder gives an empty set, so "nothing written" can be checked without checking
// existence first.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& item : fs::directory_iterator(folder))
    names.insert(item.path().filename().string());
  return names;
}

// Undoes the string escapes of a desktop entry value.
std::optional<std::string> unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Splits an unescaped Exec value into arguments: unquote, then expand "%%".
std::optional<std::vector<std::string>> exec_arguments(std::string_view exec) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ') {
      // std::exchange hands over the finished argument and leaves current empty. Repeated spaces
      // add no empty arguments.
      if (in_argument) arguments.push_back(std::exchange(current, {}));
      in_argument = false;
      continue;
    }
    if (c == '"') {
      if (in_argument) return std::nullopt;  // quotes must hold the argument in whole
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\') {
          if (++i == exec.size() ||
              std::string_view("\"`$\\").find(exec[i]) == std::string_view::npos) {
            return std::nullopt;
          }
        } else if (exec[i] == '`' || exec[i] == '$') {
          return std::nullopt;  // must be escaped inside quotes
        }
        current += exec[i];
      }
      // The closing quote must end the value or be followed by a space. Setting in_argument lets
      // an empty "" still produce an empty argument.
      if (i == exec.size() || (i + 1 < exec.size() && exec[i + 1] != ' ')) return std::nullopt;
      in_argument = true;
      continue;
    }
    if (reserved.find(c) != std::string_view::npos) return std::nullopt;  // should have been quoted
    in_argument = true;
    current += c;
  }
  // The last argument has no space after it, so it is added here.
  if (in_argument) arguments.push_back(current);

  // Expansion runs after unquoting, so it applies to quoted and unquoted arguments alike.
  for (auto& argument : arguments) {
    std::string expanded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '%') {
        if (i + 1 == argument.size() || argument[i + 1] != '%')
          return std::nullopt;  // a field code
        ++i;
      }
      expanded += argument[i];
    }
    argument = expanded;
  }
  return arguments;
}

// The unescaped string value of `key`, from the first line that sets it.
std::optional<std::string> value_of_entry(const fs::path& entry, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  std::istringstream lines(read_file(entry));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) return unescape_value(std::string_view(line).substr(prefix.size()));
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> exec_of_entry(const fs::path& entry) {
  auto value = value_of_entry(entry, "Exec");
  if (!value) return std::nullopt;
  return exec_arguments(*value);
}

// The answer counts only if the responder ran before handle() returned; otherwise the result is a
// "no answer" error. handle() must also return true, meaning it took the command.
shell::CommandResult call(plugins::AutostartPlugin& plugin, std::string_view command) {
  std::optional<shell::CommandResult> result;
  shell::Responder responder([&](shell::CommandResult answer) { result = std::move(answer); });
  EXPECT_TRUE(plugin.handle(command, shell::CommandArgs(nlohmann::json::object()), responder));
  if (!result) return std::unexpected(nlohmann::json("no answer"));
  return *result;
}

// True only for an error that is a JSON string naming the given path.
bool rejected_naming(const shell::CommandResult& result, const fs::path& path) {
  return !result && result.error().is_string() &&
         result.error().get<std::string>().find(path.string()) != std::string::npos;
}

// Every test works in fresh temporary XDG folders and never in the real ones.
class AutostartTest : public testing::Test {
 protected:
  // mkdtemp fills in XXXXXX within the buffer and creates the folder. The final check stops the
  // test unless all three variables point below the temporary root, so the real configuration
  // folders are never touched.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantoma-autostart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(::setenv("HOME", (root_ / "home").c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1), 0);
    set_machine_dirs({"xdg"});
    ASSERT_TRUE(points_inside_root("HOME") && points_inside_root("XDG_CONFIG_HOME") &&
                points_inside_root("XDG_CONFIG_DIRS"))
        << "refusing to run outside the temporary folder " << root_;
  }

  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Each folder is taken inside the temporary root.
  void set_machine_dirs(const std::vector<std::string>& folders) {
    std::string value;
    for (const auto& folder : folders)
      value += (value.empty() ? "" : ":") + (root_ / folder).string();
    ASSERT_EQ(::setenv("XDG_CONFIG_DIRS", value.c_str(), 1), 0);
  }

  // A first machine-wide folder below a regular file cannot be written, not even by root.
  void block_machine_folder() {
    write_file(root_ / "blocker", "a file, not a folder");
    // "xdg" stays second, so a test can show that only the first machine-wide folder is ever
    // written.
    set_machine_dirs({"blocker/xdg", "xdg"});
  }

  // The trailing "/" keeps a sibling path that merely starts with the root's name from passing.
  bool points_inside_root(const char* variable) const {
    const char* value = std::getenv(variable);
    return value != nullptr && std::string_view(value).starts_with(root_.string() + "/");
  }

  // setup() must succeed before commands can write anything, as RejectsNamesThatAreNoPlainFileName
  // shows.
  plugins::AutostartPlugin plugin_for(const fs::path& executable,
                                      std::vector<std::string> args = {}) {
    plugins::AutostartPlugin plugin(plugins::LauncherKind::standard, std::move(args), executable);
    EXPECT_TRUE(plugin.setup(vantoma_package()).has_value());
    return plugin;
  }

  // The machine folder sits under the first XDG_CONFIG_DIRS entry, the user folder under
  // XDG_CONFIG_HOME.
  fs::path machine_folder() const { return root_ / "xdg/autostart"; }
  fs::path user_folder() const { return root_ / "config/autostart"; }
  fs::path machine_entry() const { return machine_folder() / "Vantoma.desktop"; }
  fs::path user_entry() const { return user_folder() / "Vantoma.desktop"; }

  fs::path root_;
};

TEST_F(AutostartTest, EnablesMachineWideWhenWritableAndDisablesAgain) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  // Results are compared as JSON values: is_enabled answers a boolean, while enable and disable
  // answer null.
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(false));

  EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  ASSERT_TRUE(fs::exists(machine_entry()));
  EXPECT_FALSE(fs::exists(user_entry()));
  // Exactly five lines; Exec and TryExec both name the executable, with no arguments given.
  EXPECT_EQ(read_file(machine_entry()),
            "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/opt/vantoma/vantoma\n"
            "TryExec=/opt/vantoma/vantoma\n");
  // Mode 0644: the owner may write, everyone else may only read.
  EXPECT_EQ(fs::status(machine_entry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // The entry is the folder's only file, so no temporary file may be left next to it.
  EXPECT_EQ(names_in(machine_folder()), std::set<std::string>{"Vantoma.desktop"});
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(true));

  EXPECT_EQ(call(plugin, "disable"), shell::CommandResult(nullptr));
  EXPECT_FALSE(fs::exists(machine_entry()));
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(false));
  EXPECT_EQ(call(plugin, "disable"), shell::CommandResult(nullptr))
      << "nothing to remove is no failure";
}

TEST_F(AutostartTest, EnablesForTheUserWhenTheMachineFolderIsNotWritable) {
  block_machine_folder();
  auto plugin = plugin_for("/opt/vantoma/vantoma");

  EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  EXPECT_TRUE(fs::exists(user_entry()));
  EXPECT_FALSE(fs::exists(machine_entry())) << "only the first machine-wide folder counts";
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(true));

  EXPECT_EQ(call(plugin, "disable"), shell::CommandResult(nullptr));
  EXPECT_FALSE(fs::exists(user_entry()));
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(false));
}

TEST_F(AutostartTest, DisableRemovesBothEntries) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  write_file(machine_entry(), "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/x\n");
  write_file(user_entry(), "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/x\n");

  EXPECT_EQ(call(plugin, "disable"), shell::CommandResult(nullptr));
  EXPECT_FALSE(fs::exists(machine_entry()));
  EXPECT_FALSE(fs::exists(user_entry()));
}

TEST_F(AutostartTest, MachineWideEnableRemovesAUserEntryThatWouldHideIt) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  // A user entry with Hidden=true hides the machine-wide one of the same name, so is_enabled is
  // false until enable removes it.
  write_file(user_entry(),
             "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/x\nHidden=true\n");
  ASSERT_EQ(call(plugin, "is_enabled"), shell::CommandResult(false));

  EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  EXPECT_TRUE(fs::exists(machine_entry()));
  EXPECT_FALSE(fs::exists(user_entry()));
  EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(true));
}

TEST_F(AutostartTest, ExecSurvivesQuoting) {
  // Covers spaces, quotes, backslashes, $, % and field codes, shell characters, a tab, a newline
  // and non-ASCII text. Each path must come back unchanged through Exec unescaping and argument
  // splitting, and through TryExec unescaping alone.
  const std::vector<std::string> paths = {
      "/usr/bin/vantoma",
      "/opt/Vantoma Desktop/vantoma",
      "/opt/say \"hi\" it's/vantoma",
      "/opt/back\\slash\\\\twice/vantoma",
      "/opt/$HOME/${X}/vantoma",
      "/opt/100%/%u %%/vantoma",
      "/opt/`id`/~a(b);c|d&e<f>g*h?i#j/vantoma",
      "/opt/tab\there/new\nline/vantoma",
      "/opt/ä ö ü – €/vantoma",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto plugin = plugin_for(path);
    ASSERT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
    const std::string text = read_file(machine_entry());
    // Five newlines means the tab and newline in a path were escaped rather than written raw.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "one entry line per key:\n" << text;
    EXPECT_EQ(exec_of_entry(machine_entry()), std::vector<std::string>{path}) << text;
    EXPECT_EQ(value_of_entry(machine_entry(), "TryExec"), path) << text;
  }
}

TEST_F(AutostartTest, ExtraArgumentsAreQuotedOneByOne) {
  // The empty string must survive as its own quoted argument, and "50%" must be written doubled so
  // it is not read as a field code.
  const std::vector<std::string> args = {"--kiosk", "two words", "", "50%", "a\"b\\c$d"};
  auto plugin = plugin_for("/opt/Vantoma Desktop/vantoma", args);
  ASSERT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));

  std::vector<std::string> expected = {"/opt/Vantoma Desktop/vantoma"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(exec_of_entry(machine_entry()), expected) << read_file(machine_entry());
}

TEST_F(AutostartTest, TheProgramsEntryStartsTheRunningExecutable) {
  // Without an executable path the plugin uses the running program, read here from /proc/self/exe.
  plugins::AutostartPlugin plugin(plugins::LauncherKind::standard, {});
  ASSERT_TRUE(plugin.setup(vantoma_package()).has_value());
  ASSERT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  const std::string running = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(exec_of_entry(machine_entry()), std::vector<std::string>{running});
  EXPECT_EQ(value_of_entry(machine_entry(), "TryExec"), running);
}

TEST_F(AutostartTest, EntriesSwitchedOffCountAsOff) {
  struct Case {
    std::string_view what;
    std::string machine;  // entry text; empty for no entry
    std::string user;
    bool on;
  };
  const std::string on = "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/x\n";
  // Hidden is still read with blanks around '=', but only in the [Desktop Entry] group, and a file
  // without that group counts as off. A user entry decides over a machine entry either way.
  const std::vector<Case> cases = {
      {"machine entry", on, "", true},
      {"user entry", "", on, true},
      {"hidden", on + "Hidden=true\n", "", false},
      {"hidden with blanks", on + "Hidden = true\n", "", false},
      {"GNOME switched off", on + "X-GNOME-Autostart-enabled=false\n", "", false},
      {"explicitly on", on + "Hidden=false\nX-GNOME-Autostart-enabled=true\n", "", true},
      {"hidden in another group", on + "[Desktop Action x]\nHidden=true\n", "", true},
      {"no desktop entry group", "Hidden=false\n", "", false},
      {"user hides machine entry", on, on + "Hidden=true\n", false},
      {"user on over hidden machine entry", on + "Hidden=true\n", on, true},
      {"user switched off by GNOME", "", on + "X-GNOME-Autostart-enabled=false\n", false},
  };
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // fs::remove on a missing file returns false and does not throw, so each case starts from no
    // entries.
    fs::remove(machine_entry());
    fs::remove(user_entry());
    if (!c.machine.empty()) write_file(machine_entry(), c.machine);
    if (!c.user.empty()) write_file(user_entry(), c.user);
    EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(c.on));
  }
}

TEST_F(AutostartTest, AnUnreadableEntryRejectsIsEnabled) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  // A folder in the entry's place cannot be read, not even by root.
  fs::create_directories(machine_entry());
  EXPECT_TRUE(rejected_naming(call(plugin, "is_enabled"), machine_entry()));

  fs::remove(machine_entry());
  fs::create_directories(user_entry());
  EXPECT_TRUE(rejected_naming(call(plugin, "is_enabled"), user_entry()));
}

TEST_F(AutostartTest, AFailedWriteLeavesNothingBehind) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");

  // Writable machine-wide folder, but the entry cannot be replaced.
  fs::create_directories(machine_entry() / "occupied");
  EXPECT_TRUE(rejected_naming(call(plugin, "enable"), machine_entry()));
  EXPECT_EQ(names_in(machine_folder()), std::set<std::string>{"Vantoma.desktop"});
  EXPECT_TRUE(fs::is_directory(machine_entry()));
  EXPECT_FALSE(fs::exists(user_entry()));

  // Not writable machine-wide, and the user's entry cannot be replaced.
  block_machine_folder();
  // With the machine folder blocked, the user's entry is the target, and the error must name it.
  fs::create_directories(user_entry() / "occupied");
  EXPECT_TRUE(rejected_naming(call(plugin, "enable"), user_entry()));
  EXPECT_EQ(names_in(user_folder()), std::set<std::string>{"Vantoma.desktop"});

  // Not writable anywhere.
  fs::remove_all(root_ / "config");
  // With config a regular file, the user's autostart folder cannot be created, and the error names
  // that folder.
  write_file(root_ / "config", "a file, not a folder");
  EXPECT_TRUE(rejected_naming(call(plugin, "enable"), user_folder()));
}

TEST_F(AutostartTest, CreatesMissingFoldersAndFallsBackToHome) {
  // Without XDG_CONFIG_HOME the user folder is taken from HOME/.config. Enable must create the
  // missing folders on the way.
  ASSERT_EQ(::unsetenv("XDG_CONFIG_HOME"), 0);
  block_machine_folder();
  auto plugin = plugin_for("/opt/vantoma/vantoma");

  EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  EXPECT_TRUE(fs::exists(root_ / "home/.config/autostart/Vantoma.desktop"));
}

// A file system mounted read-only on `folder`, in a mount namespace of this process's own, so
// that nothing is left mounted should the test die; unmounted again when it goes.
class ReadOnlyMount {
 public:
  // Empty, or holding `entries` (name and text).
  static std::expected<ReadOnlyMount, std::string> create(
      const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& entries) {
    const auto failed = [](std::string_view what) {
      return std::unexpected(std::string(what) + ": " + std::strerror(errno));
    };
    // Steps in order: a new mount namespace, making every mount private so that nothing done here
    // reaches the host, a 64 KiB tmpfs over the folder, the entries, then a read-only remount.
    // This needs privileges; any failed step returns the call's name and the errno text.
    if (::unshare(CLONE_NEWNS) != 0) return failed("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("mount --make-rprivate /");
    if (::mount("vantoma-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0) {
      return failed("mount tmpfs");
    }
    // Built before the entries are written, so a failed remount still unmounts the tmpfs when
    // `mounted` goes out of scope.
    ReadOnlyMount mounted(folder);
    for (const auto& [name, text] : entries) write_file(folder / name, text);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr) != 0) {
      return failed("remount read-only");
    }
    return mounted;
  }

  // The moved-from object keeps an empty path, so only one of the two unmounts. Move assignment is
  // deleted, so an object can never be overwritten while it holds a mount.
  ReadOnlyMount(ReadOnlyMount&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  ReadOnlyMount& operator=(ReadOnlyMount&&) = delete;
  ~ReadOnlyMount() {
    // MNT_DETACH unmounts even while files under the folder are still open.
    if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }

 private:
  explicit ReadOnlyMount(fs::path folder) : folder_(std::move(folder)) {}
  fs::path folder_;
};

// As on a machine whose /etc is mounted read-only: the system refuses even to remove what is
// not there. Permissions alone do not show it, since "no such file" comes first there.
TEST_F(AutostartTest, DisableOnAReadOnlyMachineFolderFailsOnlyForAnEntryThatIsThere) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/x\n";
  fs::create_directories(machine_folder());
  {
    // An empty read-only machine folder: removing the absent entry fails there, yet disable must
    // still succeed and remove the user's entry.
    auto mounted = ReadOnlyMount::create(machine_folder(), {});
    if (!mounted) GTEST_SKIP() << "this machine cannot make a read-only mount: " << mounted.error();
    write_file(user_entry(), entry);
    EXPECT_EQ(call(plugin, "disable"), shell::CommandResult(nullptr));
    EXPECT_FALSE(fs::exists(user_entry()));
    EXPECT_EQ(call(plugin, "is_enabled"), shell::CommandResult(false));
  }
  {
    auto mounted = ReadOnlyMount::create(machine_folder(), {{"Vantoma.desktop", entry}});
    // The first mount worked, so a failure now is a test failure rather than a reason to skip.
    ASSERT_TRUE(mounted) << mounted.error();
    const auto result = call(plugin, "disable");
    EXPECT_TRUE(rejected_naming(result, machine_entry()));
    // The error must carry the system's message for the read-only file system, as well as the
    // entry's path.
    EXPECT_NE(result.error().dump().find("Read-only file system"), std::string::npos) << result.error();
    EXPECT_TRUE(fs::exists(machine_entry()));
  }
}

// Enable on a screen whose home cannot be written (a full disk, a read-only home) while the entry
// in force already says what enable would write: nothing to do, so no failure either.
TEST_F(AutostartTest, EnableWritesNothingWhereTheEntryInForceIsTheSame) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  ASSERT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  const std::string entry = read_file(machine_entry());

  // Left as it is, down to its time stamp.
  const auto old_time = fs::last_write_time(machine_entry()) - std::chrono::hours(24);
  fs::last_write_time(machine_entry(), old_time);
  EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  EXPECT_EQ(fs::last_write_time(machine_entry()), old_time);

  // Machine-wide, read-only, and no user folder that could be written.
  fs::remove(machine_entry());
  write_file(root_ / "config", "a file, not a folder");
  {
    auto mounted = ReadOnlyMount::create(machine_folder(), {{"Vantoma.desktop", entry}});
    if (!mounted) GTEST_SKIP() << "this machine cannot make a read-only mount: " << mounted.error();
    EXPECT_EQ(call(plugin, "enable"), shell::CommandResult(nullptr));
  }

  // The user's entry, read-only: the same passes; another one in force must be written and cannot.
  fs::remove(root_ / "config");
  fs::create_directories(user_folder());
  // With the machine folder blocked, the user's entry is the one in force. The same text passes;
  // the Hidden variant needs rewriting and must fail, naming the user folder.
  block_machine_folder();
  for (const auto& [user_text, same] : {std::pair{entry, true}, std::pair{entry + "Hidden=true\n", false}}) {
    auto mounted = ReadOnlyMount::create(user_folder(), {{"Vantoma.desktop", user_text}});
    ASSERT_TRUE(mounted) << mounted.error();
    const auto result = call(plugin, "enable");
    if (same) {
      EXPECT_EQ(result, shell::CommandResult(nullptr));
    } else {
      EXPECT_TRUE(rejected_naming(result, user_folder())) << result.error();
    }
  }
}

TEST_F(AutostartTest, RejectsNamesThatAreNoPlainFileName) {
  // Names with a slash, dot names and the empty name are refused at setup. Enable must fail
  // afterwards, and no machine folder may be created.
  for (const std::string name : {"", ".", "..", "../Vantoma", "a/b"}) {
    SCOPED_TRACE(name);
    auto package = vantoma_package();
    package.name = name;
    plugins::AutostartPlugin plugin(plugins::LauncherKind::standard, {}, "/opt/vantoma/vantoma");
    EXPECT_FALSE(plugin.setup(package).has_value());
    EXPECT_FALSE(call(plugin, "enable").has_value()) << "nothing is written before set-up";
  }
  EXPECT_FALSE(fs::exists(machine_folder()));
}

TEST_F(AutostartTest, LeavesOtherCommandsAlone) {
  auto plugin = plugin_for("/opt/vantoma/vantoma");
  bool answered = false;
  shell::Responder responder([&](shell::CommandResult) { answered = true; });
  // A permission identifier is not a command name, so handle() must return false without calling
  // the responder.
  EXPECT_FALSE(
      plugin.handle("allow-enable", shell::CommandArgs(nlohmann::json::object()), responder));
  EXPECT_FALSE(answered);
}

// Runs the page script in a fresh vm context with a stub bridge. Each function must return
// invoke's promise unchanged and call "plugin:autostart|<command>" with {}. The JSON round trip
// turns values from the other context into plain data for deepStrictEqual. Without a bridge the
// script must add nothing to window.
constexpr std::string_view page_script_check = R"js(
const fs = require("fs");
const vm = require("vm");
const assert = require("assert");
const script = fs.readFileSync(process.argv[2], "utf8");

const calls = [];
const answer = Promise.resolve(true);
const bridge = { invoke(command, args) { calls.push([command, args]); return answer; } };
vm.runInNewContext(script, { window: { vantoma: bridge } });
assert.strictEqual(bridge.autostart.enable(), answer);
assert.strictEqual(bridge.autostart.isEnabled(), answer);
assert.strictEqual(bridge.autostart.disable(), answer);
assert.deepStrictEqual(JSON.parse(JSON.stringify(calls)), [
  ["plugin:autostart|enable", {}],
  ["plugin:autostart|is_enabled", {}],
  ["plugin:autostart|disable", {}],
]);

const bare = { window: {} };
vm.runInNewContext(script, bare);
assert.deepStrictEqual(Object.keys(bare.window), []);
)js";

TEST_F(AutostartTest, PageScriptAddsTheFunctionsOnlyToTheBridge) {
  // VANTOMA_NODE_EXECUTABLE is empty when no Node.js was found at build time, and the test is
  // skipped then.
  const std::string node = VANTOMA_NODE_EXECUTABLE;
  if (node.empty()) GTEST_SKIP() << "Node.js not found";
  write_file(root_ / "check.js", page_script_check);
  write_file(root_ / "page_script.js", plugins::AutostartPlugin::page_script());
  const std::string command =
      node + " " + (root_ / "check.js").string() + " " + (root_ / "page_script.js").string();
  // std::system returns 0 only when node exits 0, which it does only if every assert in the check
  // passed.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
