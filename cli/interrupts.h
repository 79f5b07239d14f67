// What an interrupt (SIGINT, SIGTERM, SIGHUP) does to a run: it removes the temporary file
// being written, if there is one, and then ends the program as the signal would have, so that
// an interrupted run leaves nothing behind, as a failed one does. An interrupt that comes while
// a file takes its target's place waits for that to end: a copy over the old file in place is
// never cut short, and its complete new file is never removed before the copy is done.
#pragma once

#include <functional>
#include <string>

namespace dappleorb {
class ReplacingFile;
}

namespace dappleorb::cli {

// Ends the program by the signal itself, from this thread, whichever threads hold it back, so
// that whoever waits for the program sees how it ended; with status 128 + signal should the
// signal not end it.
[[noreturn]] void endBySignal(int signal);

// Installs the interrupt handling. Called once, at the start of main, before any other thread
// exists: on POSIX the signals are then taken by one thread of their own, which every later
// thread leaves them to. Throws std::system_error naming that thread when it cannot be
// started, and std::bad_alloc.
void handleInterrupts();

// The temporary file that an interrupt removes, from its creation until this is destroyed.
// Made before the file's owner, so that it lets go only after the file is gone.
class InterruptCleanup {
  public:
    InterruptCleanup() = default;
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // Runs `create`, which makes the temporary file and returns its path, with interrupts held
    // back until the path is known here: none can come between the two.
    void createWatched(const std::function<std::string()>& create);

    // Commits file with interrupts held back until the commit has ended. Afterwards no file is
    // watched any more: the temporary file has taken the target's place, or holds the only
    // complete copy of a failed copy in place, or is removed by the file's own failure.
    void commitWatched(ReplacingFile& file);
};

} // namespace dappleorb::cli
