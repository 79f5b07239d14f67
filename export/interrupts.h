// What a signal that ends the process does to a file being written: it removes the temporary
// file, if there is one, and then ends the program as the signal would have, so that an
// interrupted program leaves nothing behind, as a failed one does. A signal that comes while a
// file takes its target's place waits for that to end: a copy over the old file in place is
// never cut short, and its complete new file is never removed before the copy is done. One that
// comes while the copy still waits for another writer's lock ends the wait at once, with the
// old file untouched.
//
// The signals are every one whose default action ends the process and that another process or
// the system sends (an interrupt, a hang-up, a quit, a limit on processor time, timers, the
// user's own signals, the real-time ones), not those a fault of the program raises itself. A
// limit on the size of a file is no signal at all here: the write fails with EFBIG instead.
//
// The renderer and the window program call handleInterrupts() at the start of main and write
// their files through WatchedReplacingFile:
//
//     WatchedReplacingFile out(name);
//     writeBmp(out.file(), picture, depth);
//     out.commit();
#pragma once

#include "export/replacing_file.h"

#include <optional>
#include <string>

namespace dappleorb {

// Ends the program by the signal itself, from this thread, whichever threads hold it back, so
// that whoever waits for the program sees how it ended; with status 128 + signal should the
// signal not end it.
[[noreturn]] void endBySignal(int signal);

// Installs the signal handling. Called once, at the start of main, before any other thread
// exists: on POSIX the signals are then taken by one thread of their own, which every later
// thread leaves them to. Throws std::system_error naming that thread when it cannot be
// started, and std::bad_alloc.
void handleInterrupts();

// A ReplacingFile whose temporary file a signal removes, from its creation until this is
// destroyed. Without handleInterrupts() it is an ordinary ReplacingFile.
class WatchedReplacingFile {
  public:
    // Makes the ReplacingFile with signals held back until its temporary file is known here:
    // none can come between the two. Throws what ReplacingFile throws.
    explicit WatchedReplacingFile(const std::string& path);
    ~WatchedReplacingFile();
    WatchedReplacingFile(const WatchedReplacingFile&) = delete;
    WatchedReplacingFile& operator=(const WatchedReplacingFile&) = delete;

    ReplacingFile& file() { return *file_; }

    // Commits the file with signals held back until the commit has ended, and then ends the
    // program by a signal taken meanwhile, never returning; a signal that comes while the
    // commit waits for the target's lock ends the program at once instead, the temporary file
    // removed. Afterwards no file is watched any more: the temporary file has
    // taken the target's place, or holds the only complete copy after a failed copy in place
    // (file().temporaryKept()), or is removed by the file's own failure.
    void commit();

  private:
    std::optional<ReplacingFile> file_;
};

} // namespace dappleorb
