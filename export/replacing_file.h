// Writing a file so that a failure never costs the old one: the bytes go to a temporary file
// beside the target, which replaces the target only once it is completely written and flushed.
// A failure before that point leaves the target as it was and no temporary file behind.
//
// The complete file takes the target's place in one of two ways. Usually it is renamed over the
// target, which no failure can leave half done. Where a renamed file could not keep what the old
// one has (its owner and group, its other hard links, its permissions, its extended attributes
// and access lists), where the name is a symbolic link, where the folder does not let the old
// file be replaced (as a sticky folder does with another user's file) or no file can be made in
// it at all, the complete contents are copied over the old file in place instead. The old file
// then keeps its identity. The copy starts only once the target has room for the new length,
// holds an exclusive advisory lock on the target, so that two writers never mix their bytes,
// and the complete new file stays where it was written until the copy is done: in the target's
// folder, or in the system's temporary folder when the target's folder takes no new file.
//
// The lock is waited for within a bound, and a caller may end the wait sooner: the old file is
// then untouched. The copy is made only while the name still reaches the file opened at the
// start; otherwise it fails, with the complete new contents kept.
//
// Names are used as given: the system follows links by its own rules, and only a file that an
// open of the name reaches is ever written. A name that held no file at the start is only ever
// given the new file by a rename, never written through whatever has come to stand there.
//
// The temporary file is made readable and writable by its owner alone; a new target gets the
// permissions a file made there would have had only once it is complete.
#pragma once

#include "export/output_stream.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb {

// The target cannot be opened for writing: a missing folder or one without the right to write,
// a read-only file, a folder of that name, a name the file system refuses, a file that cannot be
// replaced.
class CannotOpenForWriting : public std::runtime_error {
  public:
    CannotOpenForWriting(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

// A commit that gave up waiting for the target's lock because its caller asked it to; the old
// file is as it was.
class LockWaitAbandoned : public std::runtime_error {
  public:
    explicit LockWaitAbandoned(const std::string& path)
        : std::runtime_error("gave up waiting for the lock on " + path) {}
};

// How long a copy in place waits for another program's lock on the target (a reader's, or
// another writer's copy); giveUp, when given, is asked now and then meanwhile, and true ends
// the wait at once.
inline constexpr std::chrono::milliseconds kLockWaitLimit{10'000};
struct LockWait {
    std::chrono::milliseconds limit = kLockWaitLimit;
    std::function<bool()> giveUp;
};

// Whether path names an existing regular file (a folder does not count), following links.
bool isExistingFile(const std::string& path);

class ReplacingFile : public OutputStream {
  public:
    // How the complete file takes the target's place.
    enum class Replacement {
        Rename,      // the new file is renamed over the target, or to a new target
        CopyInPlace, // the contents are copied over the existing file, which stays the same file
    };

    // Checks that path can be opened for writing (without touching an existing file, and
    // without making one of that name) and creates the temporary file. Throws
    // CannotOpenForWriting.
    explicit ReplacingFile(std::string path);
    // Without a commit, removes the temporary file (unless temporaryKept()); the target stays as
    // it was.
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Throws StreamWriteError when the bytes cannot be stored.
    void write(const void* data, std::size_t size) override;
    // Flushes everything to the disk and puts the file in the target's place, keeping the old
    // file's owner, group, permissions, attributes and hard links. Throws StreamWriteError when
    // the bytes cannot be stored or the target has no room for them (the old file is then as it
    // was, unless the copy in place had begun: see temporaryKept()) and CannotOpenForWriting
    // when the target cannot be replaced, stays locked past wait.limit, or no longer stands at
    // its name (the old file is then as it was); LockWaitAbandoned when wait.giveUp ended the
    // wait for the lock.
    void commit(const LockWait& wait = {});

    const std::string& temporaryPath() const { return temporary_; }
    // True after a copy in place that failed once it had begun (the target is then
    // incomplete) or that found another file or none at the target's name: the complete new
    // contents stay at temporaryPath().
    bool temporaryKept() const { return temporaryKept_; }
    // The way the file will take the target's place; a commit may still turn a refused rename
    // into a copy in place.
    Replacement replacement() const { return replacement_; }

  private:
    void createTemporary(bool targetExists);
    void flushBuffer();
    void copyOverTarget(const LockWait& wait);
    void lockTarget(const LockWait& wait);
    void discard() noexcept;

    std::string path_;
    std::string temporary_;
    Replacement replacement_ = Replacement::Rename;
    int descriptor_ = -1;
    // The existing target, open from the check on, so that the file copied over is the one
    // checked; -1 where the platform cannot rename over an open file.
    int target_ = -1;
    // The folder of the temporary file, open so that the file is found where it is even after
    // the folder has moved; -1 where the platform or the folder does not allow it.
    int temporaryFolder_ = -1;
    std::vector<unsigned char> buffer_;
    bool targetExisted_ = false;
    bool committed_ = false;
    bool temporaryKept_ = false;
};

} // namespace dappleorb
