// Fuzz target for the name rules that turn the chosen name into the file written.
//
// Input: the lowest bit of byte 0 picks the separators (1: backslash and colon, as on Windows;
// 0: the slash); the bytes after it are the chosen name, taken as they are (not necessarily
// UTF-8: the rules only look at ASCII separators and dots).
//
// For every name and both separator sets:
// - withBmpExtension ends in ".bmp", keeps the folder part (everything up to and including the
//   last separator) and, of the last component, cuts no more than what starts at its last dot;
//   it is unchanged when applied to its own result;
// - saveTargetName gives "dappleorb.bmp" exactly when withBmpExtension gives ".bmp", and
//   withBmpExtension's result otherwise;
// - filePart holds no separator and is what follows the folder part, a suffix of the name.
#include "export/file_names.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using dappleorb::filePart;
using dappleorb::saveTargetName;
using dappleorb::withBmpExtension;

constexpr std::string_view kBmp = ".bmp";

[[noreturn]] void fail(const char* what, std::string_view separators, std::string_view name,
                       std::string_view result) {
    std::fprintf(stderr, "fuzz_file_names: %s\n  separators: \"%.*s\"\n  name (%zu bytes): ", what,
                 static_cast<int>(separators.size()), separators.data(), name.size());
    for (const char c : name) {
        std::fprintf(stderr, "%02X ", static_cast<unsigned char>(c));
    }
    std::fprintf(stderr, "\n  result: \"%.*s\"\n", static_cast<int>(result.size()), result.data());
    std::abort();
}

bool isSeparator(char c, std::string_view separators) {
    return separators.find(c) != std::string_view::npos;
}

// The length of the folder part: up to and including the last separator, found from the back
// one character at a time rather than with the library's searches the rules use.
std::size_t folderLength(std::string_view name, std::string_view separators) {
    for (std::size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1], separators)) {
            return i;
        }
    }
    return 0;
}

void check(std::string_view separators, std::string_view name) {
    const std::string result = withBmpExtension(name, separators);
    const std::string_view view(result);

    if (!view.ends_with(kBmp)) {
        fail("the result does not end in \".bmp\"", separators, name, result);
    }
    const std::size_t folder = folderLength(name, separators);
    if (!view.starts_with(name.substr(0, folder))) {
        fail("the result lost the folder part", separators, name, result);
    }

    // What was cut from the name: nothing, or the last component's tail from its last dot on.
    const std::string_view kept = view.substr(0, view.size() - kBmp.size());
    if (!name.starts_with(kept)) {
        fail("the result is not a prefix of the name followed by \".bmp\"", separators, name,
             result);
    }
    const std::string_view cut = name.substr(kept.size());
    const std::string_view component = name.substr(folder);
    const bool componentHasDot = component.find('.') != std::string_view::npos;
    if (componentHasDot) {
        // The tail starts with a dot and holds no other: it began at the component's last dot.
        if (cut.empty() || cut.front() != '.' || cut.find('.', 1) != std::string_view::npos) {
            fail("the cut does not start at the last dot of the last component", separators, name,
                 result);
        }
    } else if (!cut.empty()) {
        fail("a name without a dot in its last component lost characters", separators, name,
             result);
    }

    if (withBmpExtension(result, separators) != result) {
        fail("applying the rule twice changed the result", separators, name, result);
    }

    const std::string target = saveTargetName(name, separators);
    if (result == kBmp) {
        if (target != "dappleorb.bmp") {
            fail("nothing but the extension left did not give \"dappleorb.bmp\"", separators, name,
                 target);
        }
    } else if (target != result) {
        fail("the save target differs from the extension rule's result", separators, name, target);
    }

    for (const std::string_view of : {name, std::string_view(result)}) {
        const std::string_view part = filePart(of, separators);
        if (part.find_first_of(separators) != std::string_view::npos) {
            fail("the file part holds a separator", separators, of, part);
        }
        if (!of.ends_with(part) || part.size() != of.size() - folderLength(of, separators)) {
            fail("the file part is not what follows the folder part", separators, of, part);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view separators =
        (data[0] & 1) != 0 ? dappleorb::kWindowsSeparators : dappleorb::kPosixSeparators;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    check(separators, name);
    return 0;
}
