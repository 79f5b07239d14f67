// The renderer's exit statuses, and what a run that ended in an exception reports.
#pragma once

#include <exception>
#include <string>

namespace dappleorb::cli {

inline constexpr int kDone = 0;
// An output could not be written, or the memory ran out.
inline constexpr int kOutputFailed = 1;
// An argument or the points file is bad, or the picture needs more than the machine has.
inline constexpr int kBadInput = 2;
// The program met a state it does not expect: a fault to report, not the user's.
inline constexpr int kInternalFault = 3;

struct Failure {
    int status = kInternalFault;
    // One line, without the program's name.
    std::string message;
    // Standard output's reader has gone: the run ends quietly, as a closed pipe ends it.
    bool readerGone = false;
};

// The status and line for the exception `error`. `target` names what was being written
// ("standard output", a file name), for the write errors that do not name it themselves. The
// core refuses bad input with std::invalid_argument, std::length_error, std::out_of_range or
// std::domain_error, and a seed too far off with FloatingPointOverflow: all of them are bad
// input, wherever they come from.
Failure failureOf(const std::exception_ptr& error, const std::string& target);

} // namespace dappleorb::cli
