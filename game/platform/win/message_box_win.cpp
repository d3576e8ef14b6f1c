#include "platform/sdl/message_box.h"

#include <windows.h>

#include <string>

namespace toeizan {

namespace {

std::wstring widen(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

// Windows' own box draws Japanese with the system's face: the whole message.
void show_error_box(const char* caption, const std::string& message)
{
    MessageBoxW(nullptr, widen(message).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace toeizan
