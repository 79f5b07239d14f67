#include "save_command.h"

#include "bmp_writer.h"
#include "file_names.h"
#include "message_boxes.h"
#include "picture.h"
#include "replacing_file.h"
#include "text.h"

#include <commdlg.h>

#include <vector>

namespace dappleorb::win32 {
namespace {

// The dialog's one file type: the shown name, then the pattern, each ending in a null, and a
// null after the last pair.
constexpr wchar_t kBitmapFilter[] = L"Файлы Bitmap\0*.bmp\0";
// Room for the longest path the system takes.
constexpr std::size_t kNameRoom = 32768;

} // namespace

void SaveCommand::run(HWND owner, const Picture* picture, int depth) {
    std::vector<wchar_t> name(kNameRoom, L'\0');
    lastChosen_.copy(name.data(), std::min(lastChosen_.size(), kNameRoom - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kBitmapFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // No read-only box; no question of the dialog's own (the command asks once it has fixed the
    // name), no extension added, the file and its folder need not exist.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    lastChosen_ = name.data();

    const std::string target = saveTargetName(narrowed(lastChosen_), kWindowsSeparators);
    const std::wstring question = L"Вы действительно хотите переписать " +
                                  widened(filePart(target, kWindowsSeparators)) + L"?";
    if (isExistingFile(target) && !askToConfirm(owner, question)) {
        return;
    }
    if (picture == nullptr) {
        return;
    }
    try {
        ReplacingFile file(target);
        writeBmp(file, *picture, depth);
        file.commit();
    } catch (const CannotOpenForWriting&) {
        showPlainMessage(owner, L"Не могу открыть " + widened(target) +
                                    L" для записи. Проверьте права доступа и диск.");
    }
}

} // namespace dappleorb::win32
