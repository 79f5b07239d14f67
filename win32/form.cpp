#include "form.h"

#include <cstring>
#include <stdexcept>

namespace dappleorb::win32 {
namespace {

// Reads a template's fields in order, each checked against the resource's end.
class TemplateReader {
  public:
    TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename Value> Value read() {
        need(sizeof(Value));
        Value value;
        std::memcpy(&value, data_ + offset_, sizeof(Value));
        offset_ += sizeof(Value);
        return value;
    }

    std::wstring readString() {
        std::wstring text;
        for (wchar_t c = read<wchar_t>(); c != L'\0'; c = read<wchar_t>()) {
            text.push_back(c);
        }
        return text;
    }

    // A name that is a string, an ordinal (0xFFFF and a number) or nothing (0).
    std::wstring readNameOrOrdinal() {
        const auto first = read<std::uint16_t>();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            return predefinedClass(read<std::uint16_t>());
        }
        offset_ -= sizeof(std::uint16_t);
        return readString();
    }

    void alignTo(std::size_t boundary) { offset_ = (offset_ + boundary - 1) / boundary * boundary; }
    void skip(std::size_t count) {
        need(count);
        offset_ += count;
    }

  private:
    static std::wstring predefinedClass(std::uint16_t ordinal) {
        switch (ordinal) {
        case 0x0080:
            return L"Button";
        case 0x0081:
            return L"Edit";
        case 0x0082:
            return L"Static";
        case 0x0083:
            return L"ListBox";
        case 0x0084:
            return L"ScrollBar";
        case 0x0085:
            return L"ComboBox";
        }
        throw std::runtime_error("the form names an unknown control class");
    }

    void need(std::size_t count) const {
        if (size_ - offset_ < count) {
            throw std::runtime_error("the form's template is cut short");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

struct ResourceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

ResourceBytes findResource(int id, LPCWSTR type) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded) {
        throw std::runtime_error("the program's form is missing from its resources");
    }
    return {static_cast<const std::uint8_t*>(LockResource(loaded)),
            static_cast<std::size_t>(SizeofResource(module, found))};
}

RECT boundsOf(TemplateReader& reader) {
    const auto x = reader.read<std::int16_t>();
    const auto y = reader.read<std::int16_t>();
    const auto width = reader.read<std::int16_t>();
    const auto height = reader.read<std::int16_t>();
    return RECT{x, y, x + width, y + height};
}

} // namespace

Form loadForm(int templateId) {
    const ResourceBytes bytes = findResource(templateId, RT_DIALOG);
    TemplateReader reader(bytes.data, bytes.size);
    if (reader.read<std::uint16_t>() != 1 || reader.read<std::uint16_t>() != 0xFFFF) {
        throw std::runtime_error("the form is not an extended template");
    }
    Form form;
    reader.read<std::uint32_t>(); // help identifier
    reader.read<std::uint32_t>(); // extended style
    form.style = reader.read<std::uint32_t>();
    const auto controlCount = reader.read<std::uint16_t>();
    form.bounds = boundsOf(reader);
    reader.readNameOrOrdinal(); // menu
    reader.readNameOrOrdinal(); // window class
    form.title = reader.readString();
    if (form.style & (DS_SETFONT | DS_SHELLFONT)) {
        form.fontPoints = reader.read<std::uint16_t>();
        reader.read<std::uint16_t>(); // weight
        reader.read<std::uint8_t>();  // italic
        reader.read<std::uint8_t>();  // character set
        form.fontName = reader.readString();
    }
    for (int i = 0; i < controlCount; ++i) {
        reader.alignTo(4);
        FormControl control;
        reader.read<std::uint32_t>(); // help identifier
        control.extendedStyle = reader.read<std::uint32_t>();
        control.style = reader.read<std::uint32_t>();
        control.bounds = boundsOf(reader);
        control.id = static_cast<int>(reader.read<std::uint32_t>());
        control.className = reader.readNameOrOrdinal();
        control.text = reader.readNameOrOrdinal();
        reader.skip(reader.read<std::uint16_t>()); // creation data
        form.controls.push_back(std::move(control));
    }
    return form;
}

void createControls(const Form& form, HWND parent, HFONT font, const ScreenScale& scale) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const FormControl& control : form.controls) {
        const RECT r = scale.toScreen(control.bounds);
        const HWND made = CreateWindowExW(
            control.extendedStyle, control.className.c_str(), control.text.c_str(),
            control.style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
            r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
            instance, nullptr);
        if (!made) {
            throw std::runtime_error("a control of the window cannot be made");
        }
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

HFONT createFormFont(const Form& form, const ScreenScale& scale) {
    constexpr int kPointsPerInch = 72;
    const int height = -MulDiv(form.fontPoints, scale.pixelsPerInch(), kPointsPerInch);
    const HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH, form.fontName.c_str());
    if (!font) {
        throw std::runtime_error("the window's font cannot be made");
    }
    return font;
}

std::vector<ControlColour> loadControlColours(int resourceId) {
    const ResourceBytes bytes = findResource(resourceId, RT_RCDATA);
    TemplateReader reader(bytes.data, bytes.size);
    std::vector<ControlColour> colours;
    constexpr std::size_t kPairSize = sizeof(std::uint16_t) + sizeof(std::uint32_t);
    for (std::size_t i = 0; i < bytes.size / kPairSize; ++i) {
        const auto id = reader.read<std::uint16_t>();
        colours.push_back({id, static_cast<COLORREF>(reader.read<std::uint32_t>())});
    }
    return colours;
}

} // namespace dappleorb::win32
