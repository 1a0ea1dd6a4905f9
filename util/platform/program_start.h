// What a program does first, so that its arguments and messages are UTF-8
// on every system.
#pragma once

namespace vormap {

// On Windows, replaces the arguments with the command line's UTF-8 form
// (from its UTF-16 form, whatever the code page) and, when standard output
// or error is a console, has the console show UTF-8 until the program ends.
// Elsewhere the arguments already are the bytes the user gave: nothing
// changes. The new arguments live until the process ends.
void platform_program_start(int* argc, char*** argv);

}  // namespace vormap
