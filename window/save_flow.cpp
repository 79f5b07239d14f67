#include "window/save_flow.h"

#include "export/bmp_writer.h"
#include "export/file_names.h"
#include "export/interrupts.h"
#include "window/texts.h"

namespace dappleorb::window {

void runSaveFlow(SaveDialogs& dialogs, const Picture* picture, int depth) {
    const std::optional<std::string> chosen = dialogs.chooseFileName();
    if (!chosen) {
        return;
    }
    const std::string target = saveTargetName(*chosen, platformSeparators());
    if (isExistingFile(target) &&
        !dialogs.askToConfirm(replaceQuestion(filePart(target, platformSeparators())))) {
        return;
    }
    if (picture == nullptr) {
        return;
    }
    // The target may also turn out not to be replaceable only once the file is written.
    try {
        WatchedReplacingFile file(target);
        writeBmp(file.file(), *picture, depth);
        file.commit();
    } catch (const CannotOpenForWriting&) {
        dialogs.showMessage(cannotOpenMessage(target));
    }
}

} // namespace dappleorb::window
