#include "win32/save_dialog.h"

#include "win32/text.h"
#include "window/texts.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace dappleorb::win32 {
namespace {

// Room for the longest path the system takes.
constexpr std::size_t kNameRoom = 32768;

// The filter's one pair, the shown name and the pattern, each ending in a null, and a null
// after the pair.
std::wstring bitmapFilter() {
    using namespace std::string_literals;
    return widened(window::kBitmapFilterName) + L"\0"s + widened(window::kBitmapFilterPattern) +
           L"\0"s;
}

} // namespace

std::optional<std::wstring> SaveDialog::choose(HWND owner) {
    std::vector<wchar_t> name(kNameRoom, L'\0');
    lastChosen_.copy(name.data(), std::min(lastChosen_.size(), kNameRoom - 1));
    const std::wstring filter = bitmapFilter();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // No read-only box; neither the file nor its folder need exist; no question about an
    // existing file, as the command asks once it has fixed the name.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    lastChosen_ = name.data();
    return lastChosen_;
}

} // namespace dappleorb::win32
