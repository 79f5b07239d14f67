#include "exit_status.h"

#include "output.h"
#include "output_stream.h"
#include "real6.h"
#include "replacing_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace dappleorb::cli {
namespace {

struct ExceptionCase {
    const char* name;
    std::function<void()> raise;
    int status;
    const char* message;
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const ExceptionCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureOf : public ::testing::TestWithParam<ExceptionCase> {};

// Bad input is 2 wherever the core finds it; 1 is kept for an output that could not be written
// and for want of memory; anything else is a fault of the program, 3.
TEST_P(FailureOf, MapsTheExceptionToItsStatusAndLine) {
    const ExceptionCase& c = GetParam();
    std::exception_ptr error;
    try {
        c.raise();
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const Failure failure = failureOf(error, "out.png");
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureOf,
    ::testing::Values(
        ExceptionCase{"invalidArgument",
                      [] { throw std::invalid_argument("the step must be at least 1"); }, kBadInput,
                      "the step must be at least 1"},
        ExceptionCase{"lengthError", [] { throw std::length_error("a bitmap too large"); },
                      kBadInput, "a bitmap too large"},
        ExceptionCase{"outOfRange", [] { throw std::out_of_range("a region off the picture"); },
                      kBadInput, "a region off the picture"},
        ExceptionCase{"domainError", [] { throw std::domain_error("no such colour"); }, kBadInput,
                      "no such colour"},
        ExceptionCase{"overflow", [] { throw FloatingPointOverflow(); }, kBadInput,
                      "Floating point overflow"},
        ExceptionCase{"outOfMemory", [] { throw std::bad_alloc(); }, kOutputFailed,
                      "out of memory"},
        ExceptionCase{"writeFailed", [] { throw StreamWriteError(); }, kOutputFailed,
                      "cannot write out.png: Stream write error"},
        ExceptionCase{"cannotOpen",
                      [] { throw CannotOpenForWriting("dir/out.png", "Permission denied"); },
                      kOutputFailed, "cannot open dir/out.png for writing: Permission denied"},
        ExceptionCase{"standardOutput",
                      [] { throw OutputError("cannot write standard output: Broken pipe"); },
                      kOutputFailed, "cannot write standard output: Broken pipe"},
        ExceptionCase{"noThread",
                      [] {
                          throw std::system_error(
                              std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no thread");
                      },
                      kOutputFailed, "no thread: Resource temporarily unavailable"},
        ExceptionCase{"logicError", [] { throw std::logic_error("the picture is not complete"); },
                      kInternalFault, "internal fault: the picture is not complete"},
        ExceptionCase{"runtimeError", [] { throw std::runtime_error("something else"); },
                      kInternalFault, "internal fault: something else"},
        ExceptionCase{"notAnException", [] { throw 42; }, kInternalFault,
                      "internal fault of an unknown kind"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dappleorb::cli
