// What a process does in the child after fork, on systems that fork.
#pragma once

namespace vormap {

// Registers `in_child` to run in the child of every later fork (which holds
// only the thread that forked). Where processes are never forked (Windows),
// nothing is registered.
void platform_after_fork_in_child(void (*in_child)());

}  // namespace vormap
