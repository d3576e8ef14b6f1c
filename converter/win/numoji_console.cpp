// numoji's command line on Windows: numoji.com, a console program beside
// the window's numoji.exe. The command prompt finds it first when the user
// types numoji, and waits for it as for any console program; with nothing
// to convert it opens the window.
#include "command_line.h"
#include "utf16.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The system's words for error, without the line break it ends them with.
std::string system_reason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text ? text : L"", n);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L' ' || reason.back() == L'\r' || reason.back() == L'\n'))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(error) : narrow(reason);
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// A console gives and takes UTF-16 whatever its code page; a pipe or a file
// takes the bytes as they are, UTF-8, as on Linux.
class StandardInput final : public Input {
public:
    StandardInput() : handle_(GetStdHandle(STD_INPUT_HANDLE)), console_(is_console(handle_)) {}

private:
    Read read(char* buffer, std::size_t size) override
    {
        DWORD got = 0;
        if (!console_) {
            if (ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr))
                return {got, {}};
            // A pipe whose writer has closed it is at its end.
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                return {};
            return {0, system_reason(error)};
        }
        // At most a third as many UTF-16 units as bytes: each becomes up to
        // three bytes of UTF-8.
        std::wstring units(size / 3, L'\0');
        if (!ReadConsoleW(handle_, units.data(), static_cast<DWORD>(units.size()), &got, nullptr))
            return {0, system_reason(GetLastError())};
        units.resize(got);
        // Ctrl+Z is the console's end of input.
        if (const std::size_t end = units.find(L'\x1A'); end != std::wstring::npos)
            units.resize(end);
        const std::string bytes = narrow(units);
        bytes.copy(buffer, bytes.size());
        return {bytes.size(), {}};
    }

    HANDLE handle_;
    bool console_;
};

class StandardOutput final : public Output {
public:
    explicit StandardOutput(DWORD which) : handle_(GetStdHandle(which)), console_(is_console(handle_)) {}

private:
    std::string put(std::string_view text) override
    {
        if (console_) {
            std::wstring units = widen(text);
            for (std::wstring_view rest = units; !rest.empty();) {
                DWORD n = 0;
                if (!WriteConsoleW(handle_, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr))
                    return system_reason(GetLastError());
                rest.remove_prefix(n);
            }
            return {};
        }
        while (!text.empty()) {
            DWORD n = 0;
            if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr))
                return system_reason(GetLastError());
            text.remove_prefix(n);
        }
        return {};
    }

    HANDLE handle_;
    bool console_;
};

// numoji.exe beside this program, left to run on its own as a window
// started from the prompt is.
std::string open_window()
{
    std::wstring file(MAX_PATH, L'\0');
    file.resize(GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
    file = file.substr(0, file.find_last_of(L'.')) + L".exe";
    std::wstring command = L"\"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return system_reason(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i)
        utf8.push_back(narrow(argv[i]));
    const std::vector<std::string_view> args(utf8.begin(), utf8.end());

    StandardInput in;
    StandardOutput out(STD_OUTPUT_HANDLE);
    StandardOutput err(STD_ERROR_HANDLE);
    // Windows always has a screen: the window is for a prompt with nothing
    // to convert, and a pipe or a file on standard input converts.
    const bool terminal = is_console(GetStdHandle(STD_INPUT_HANDLE));
    if (const std::optional<int> status = run_command_line(args, terminal, terminal, in, out, err))
        return *status;
    if (const std::string why = open_window(); !why.empty()) {
        err.write("numoji: numoji.exe を開けません / cannot start numoji.exe: ", why, "\n");
        return 1;
    }
    return 0;
}
