#include "window/texts.h"

namespace dappleorb::window {

std::string replaceQuestion(std::string_view filePart) {
    return "Вы действительно хотите переписать " + std::string(filePart) + "?";
}

std::string cannotOpenMessage(std::string_view targetName) {
    return "Не могу открыть " + std::string(targetName) +
           " для записи. Проверьте права доступа и диск.";
}

} // namespace dappleorb::window
