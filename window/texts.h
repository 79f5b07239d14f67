// Every fixed text the window shows, UTF-8, in one place (the settings' captions are in the
// settings table, settings.h). A front-end takes its captions, titles and button texts from
// here; the texts built from a file name come from the functions below.
#pragma once

#include <string>
#include <string_view>

namespace dappleorb::window {

// The application's title: the main window's caption, and the title of the plain message box
// and of the failure box.
inline constexpr std::string_view kApplicationTitle = "Dappleorb";

// The command buttons of the column, top to bottom.
inline constexpr std::string_view kDrawCaption = "Рисовать";
inline constexpr std::string_view kSaveCaption = "Сохранить";
inline constexpr std::string_view kExitCaption = "Выход";

// The save dialog's one file type: its name and the pattern of the names it lists.
inline constexpr std::string_view kBitmapFilterName = "Файлы Bitmap";
inline constexpr std::string_view kBitmapFilterPattern = "*.bmp";

// The question before an existing file is replaced: its title and buttons, Yes first (the
// letter after & is the button's mnemonic); Yes is the default, No the answer to Escape.
inline constexpr std::string_view kConfirmTitle = "Confirm";
inline constexpr std::string_view kYesButton = "&Yes";
inline constexpr std::string_view kNoButton = "&No";
// The one button of the plain message box and of the failure box.
inline constexpr std::string_view kOkButton = "OK";

// What a screen reader names the controls by that show no caption of their own: the progress
// bar, the picture-size readout and the picture area. The setting bars take their settings'
// names (settingName in readouts.h), the buttons their captions.
inline constexpr std::string_view kProgressName = "Ход рисования";
inline constexpr std::string_view kPictureSizeName = "Размер рисунка";
inline constexpr std::string_view kPictureName = "Рисунок";
// The picture area's description before the first Draw; pictureDescription (readouts.h) after.
inline constexpr std::string_view kNoPictureDescription = "Пусто";

// "Вы действительно хотите переписать " + the file part of the target name + "?".
std::string replaceQuestion(std::string_view filePart);

// "Не могу открыть " + the whole target name + " для записи. Проверьте права доступа и диск.".
std::string cannotOpenMessage(std::string_view targetName);

} // namespace dappleorb::window
