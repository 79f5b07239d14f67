// Writing a file so that a failure never costs the old one: the bytes go to a temporary file
// beside the target, which replaces the target only once it is completely written and flushed.
// A failure at any point leaves the target as it was and no temporary file behind.
#pragma once

#include "output_stream.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb {

// The target cannot be opened for writing: a missing folder or one without the right to write,
// a read-only file, a folder of that name, a name the file system refuses.
class CannotOpenForWriting : public std::runtime_error {
  public:
    CannotOpenForWriting(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Whether path names an existing regular file (a folder does not count), following links.
bool isExistingFile(const std::string& path);

class ReplacingFile : public OutputStream {
  public:
    // Checks that path can be opened for writing (without touching an existing file) and
    // creates the temporary file. Throws CannotOpenForWriting.
    explicit ReplacingFile(std::string path);
    // Without a commit, removes the temporary file; the target stays as it was.
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Throws StreamWriteError when the bytes cannot be stored.
    void write(const void* data, std::size_t size) override;
    // Flushes everything to the disk and puts the file in the target's place, with the old
    // file's permissions. Throws StreamWriteError when the bytes cannot be stored and
    // std::system_error when the target cannot be replaced.
    void commit();

    const std::string& targetPath() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

  private:
    void flushBuffer();
    void discard() noexcept;

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    std::vector<unsigned char> buffer_;
    bool committed_ = false;
};

} // namespace dappleorb
