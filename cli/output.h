// Where a picture's bytes go: a file that appears only once it is complete, or standard output.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb::cli {

// An output that cannot be written: the message names the output and the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws OutputError.
    virtual void write(const void* data, std::size_t size) = 0;
};

// Bytes buffered and handed to a file descriptor in large pieces.
class DescriptorSink : public ByteSink {
public:
    DescriptorSink(int descriptor, std::string name);
    void write(const void* data, std::size_t size) override;
    // Hands over what the buffer holds.
    void flush();
    const std::string& name() const { return name_; }

protected:
    int descriptor_;
    std::string name_;

private:
    void writeAll(const char* data, std::size_t size);
    std::vector<char> buffer_;
};

// Writes to a temporary file in the target's folder; commit() flushes it to the disk and
// renames it over the target, so that the target is either untouched or complete. Without a
// commit the temporary file is removed.
class ReplacingFile : public DescriptorSink {
public:
    // Creates the temporary file; throws OutputError when the target cannot be written (a
    // folder of that name, a read-only file, a missing or read-only folder, ...).
    static std::unique_ptr<ReplacingFile> create(const std::string& target);
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void commit();

private:
    ReplacingFile(int descriptor, std::string target, std::string temporary);
    std::string temporary_;
    bool committed_ = false;
};

// Standard output, written directly; a closed pipe is an OutputError.
class StandardOutputSink : public DescriptorSink {
public:
    StandardOutputSink();
};

// Reads the process's file-creation mask once, before any thread starts.
void rememberCreationMask();

} // namespace dappleorb::cli
