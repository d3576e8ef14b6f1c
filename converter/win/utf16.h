/*
 * Both conversions call Windows twice, first to measure the result, then to fill a string of
 * exactly that size.
 */
#pragma once

// UTF-8, numoji's text everywhere else, to and from the UTF-16 of Windows'
// wide calls.
#include <windows.h>

#include <string>
#include <string_view>

inline std::wstring widen(std::string_view text)
{
    // The explicit length means no terminator is needed or counted: "零", 3 bytes, gives n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

inline std::string narrow(std::wstring_view text)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // For empty text the measuring call returns 0, so the result is empty too.
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
