#pragma once
// The desktop's file and folder pickers and the error box through zenity, started with
// posix_spawnp (no shell). SIGTERM or SIGINT while a dialog is up ends the dialog and then
// reaches the program as it would have without it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/shell/file_dialog.hpp"

namespace yvex {

class ZenityDialogs final : public DialogService {
 public:
  std::optional<std::filesystem::path> open_file(const FileDialog& dialog) override;
  std::vector<std::filesystem::path> open_files(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> pick_folder(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> save_file(const FileDialog& dialog) override;
  std::optional<std::string> unavailable() const override;
};

// The file a program name would start as from the search path (PATH, or the default path when
// it is unset), as posix_spawnp finds it; none when there is no such executable file.
std::optional<std::filesystem::path> find_program(std::string_view name, const char* search_path);

enum class DialogKind : std::uint8_t { Open, Folder, Save, OpenMany };

// The dialog's answer from its standard output: one path and its line break. An empty answer,
// several lines or a relative path are refused.
std::optional<std::filesystem::path> dialog_answer(const std::string& output);
// The answer of a dialog for several files: one absolute path a line (zenity's separator is a
// line break here). Nothing when any line is not an absolute path: a name holding a line break
// would come apart into pieces.
std::vector<std::filesystem::path> dialog_answers(const std::string& output);
// The zenity arguments of a dialog (after the program name).
std::vector<std::string> zenity_arguments(const FileDialog& dialog, DialogKind kind);
struct ChildRun {
  bool started = false;
  bool stopped = false;  // SIGTERM or SIGINT came while it ran: it was ended, the signal raised again
  int status = 0;        // as waitpid reports it
  std::string output;    // at most the cap
};
// What becomes of a child's standard error: ours, or nothing (a dialog program's own warnings).
enum class ChildStderr : std::uint8_t { Inherit, Drop };
// Runs a program to its end and collects at most `cap` bytes of its standard output. A SIGTERM
// or SIGINT meanwhile ends the program, and the signal is raised again once it is gone. The
// child gets `environment` ("NAME=value" entries) when given, ours otherwise.
ChildRun run_child(const std::vector<std::string>& argv, std::size_t cap, ChildStderr err = ChildStderr::Inherit,
                   const std::vector<std::string>* environment = nullptr);
// The output of a program that exited with status 0; none otherwise.
std::optional<std::string> run_for_output(const std::vector<std::string>& argv, std::size_t cap,
                                          ChildStderr err = ChildStderr::Inherit);

// The environment a dialog program is started with: `env` itself (none returned) when its
// locale's character set `codeset` is UTF-8, otherwise its entries with LC_ALL set to C.UTF-8.
// zenity refuses arguments that are not text in its locale's character set, and our titles and
// texts are UTF-8 ("Export video…"): under the C locale, or a UTF-8 locale that is not
// installed, every such dialog would end at once with nothing shown.
std::optional<std::vector<std::string>> dialog_environment(char* const* env, std::string_view codeset);
// The character set of the locale the environment names for a child (LC_ALL, LC_CTYPE, LANG),
// as the C library resolves it; that of the C locale when it names none that is installed.
std::string environment_codeset();

// An error box titled "yvex" (it waits until the user closes it); standard error when no box
// can be shown.
void show_error_box(const std::string& text);

}  // namespace yvex
