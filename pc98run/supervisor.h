// pc98run runs in two processes: a parent that only waits, and a child that
// does the work (a copy of the parent forked before anything else). Whatever
// kills the child (the CPU emulator aborting, or faulting inside itself, on
// a guest it cannot take) becomes one line of
// pc98run's and exit code 70, never a core dump; a terminal the child left
// raw is restored.
//
// The child inherits the standard streams, so the guest's output and its
// order reach the host as they would with no parent, and the child's exit
// code is pc98run's. A stop asked of pc98run (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) goes on to the child, and pc98run then ends by that signal as a
// program interrupted does.
//
//   int main(...) {
//       if (const std::optional<int> exit_code = pc98run::supervise()) return *exit_code;
//       ... the work, in the child ...
#pragma once

#include <optional>

namespace pc98run {

// In the parent: the exit code to end with, once the child has ended. In
// the child: nullopt, and the caller does the work. If no child can be
// started, nullopt too, and the work runs unsupervised.
//
// The child ends its own run at the wall-time bound (--max-seconds), with
// its line and its files. Should it not, stuck where it cannot look at the
// time, the parent ends it a few seconds after `max_seconds` (0: never).
std::optional<int> supervise(unsigned max_seconds = 0);

}  // namespace pc98run
