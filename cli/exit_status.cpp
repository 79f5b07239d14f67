#include "exit_status.h"

#include "output.h"
#include "output_stream.h"
#include "real6.h"
#include "replacing_file.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace dappleorb::cli {

Failure failureOf(const std::exception_ptr& error, const std::string& target) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return {kOutputFailed, "out of memory"};
    } catch (const StandardOutputClosed& failure) {
        return {kOutputFailed, failure.what(), true};
    } catch (const StreamWriteError& failure) {
        return {kOutputFailed, "cannot write " + target + ": " + failure.reason()};
    } catch (const CannotOpenForWriting& failure) {
        return {kOutputFailed, failure.what()};
    } catch (const OutputError& failure) {
        return {kOutputFailed, failure.what()};
    } catch (const std::system_error& failure) {
        // A file that could not be read back or moved, or a thread the system would not start.
        return {kOutputFailed, failure.what()};
    } catch (const FloatingPointOverflow& failure) {
        return {kBadInput, failure.what()};
    } catch (const std::invalid_argument& failure) {
        return {kBadInput, failure.what()};
    } catch (const std::length_error& failure) {
        return {kBadInput, failure.what()};
    } catch (const std::out_of_range& failure) {
        return {kBadInput, failure.what()};
    } catch (const std::domain_error& failure) {
        return {kBadInput, failure.what()};
    } catch (const std::exception& failure) {
        return {kInternalFault, std::string("internal fault: ") + failure.what()};
    } catch (...) {
        return {kInternalFault, "internal fault of an unknown kind"};
    }
}

} // namespace dappleorb::cli
