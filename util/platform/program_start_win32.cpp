/*
 * Rebuilds argc and argv as UTF-8 from the process's UTF-16 command line. When output or error is
 * a console, it switches the console's output code page to UTF-8 and restores the old page at
 * exit.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/platform/program_start.h"
#include "util/platform/win32_text.h"

namespace vormap {

namespace {

// The code page in force before the switch; it is set only when a switch is attempted.
UINT previous_output_page = 0;

void restore_console() { SetConsoleOutputCP(previous_output_page); }

}  // namespace

void platform_program_start(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    // Never freed: the arguments live as long as the process.
    auto* words = new std::vector<std::string>(static_cast<size_t>(count));
    // One more slot than count, left null, so that argv[argc] is null as C programs expect.
    auto* pointers = new std::vector<char*>(static_cast<size_t>(count) + 1, nullptr);
    bool ok = true;
    // The first failed conversion ends the loop, and the caller's original arguments stay in
    // place.
    for (int k = 0; k < count && ok; ++k) ok = win32::to_utf8(wide[k], &(*words)[static_cast<size_t>(k)]);
    LocalFree(wide);
    if (ok) {
      for (int k = 0; k < count; ++k) (*pointers)[static_cast<size_t>(k)] = (*words)[static_cast<size_t>(k)].data();
      *argc = count;
      *argv = pointers->data();
    }
  }
  DWORD mode;
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (console && GetConsoleOutputCP() != CP_UTF8) {
    previous_output_page = GetConsoleOutputCP();
    // The restore is registered only when the switch succeeded, so a failed switch leaves nothing
    // to undo.
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console);
  }
}

}  // namespace vormap
