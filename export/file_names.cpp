#include "export/file_names.h"

namespace dappleorb {
namespace {

constexpr std::string_view kBmpExtension = ".bmp";

std::string withSeparatorsAndDot(std::string_view separators) {
    std::string set(separators);
    set += '.';
    return set;
}

} // namespace

std::string_view platformSeparators() {
#ifdef _WIN32
    return kWindowsSeparators;
#else
    return kPosixSeparators;
#endif
}

std::string withBmpExtension(std::string_view name, std::string_view separators) {
    const std::size_t last = name.find_last_of(withSeparatorsAndDot(separators));
    if (last != std::string_view::npos && name[last] == '.') {
        name = name.substr(0, last);
    }
    std::string result(name);
    result += kBmpExtension;
    return result;
}

std::string saveTargetName(std::string_view chosenName, std::string_view separators) {
    std::string target = withBmpExtension(chosenName, separators);
    if (target == kBmpExtension) {
        return std::string(kDefaultFileName);
    }
    return target;
}

std::string_view filePart(std::string_view name, std::string_view separators) {
    const std::size_t last = name.find_last_of(separators);
    return last == std::string_view::npos ? name : name.substr(last + 1);
}

} // namespace dappleorb
