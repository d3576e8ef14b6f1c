#include "platform/file_open.h"

#include <hb.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <memory>
#include <shellapi.h>

namespace toeizan {

namespace {

std::string narrow(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int open_for_reading(const std::filesystem::path& path)
{
    // Windows has no FIFOs among files, so nothing to block on.
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode)
{
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    if (wide_mode.find(L'b') == std::wstring::npos)
        wide_mode += L'b';
    wide_mode += L'N';  // not inherited by child processes
    return ::_wfopen(path.c_str(), wide_mode.c_str());
}

hb_blob_t* read_face_blob(const std::filesystem::path& path)
{
    // HarfBuzz's own file loading narrows the path to the ANSI code page, so
    // a folder with Japanese in its name would not open: read it here.
    std::FILE* f = open_file(path, "rb");
    if (!f)
        return nullptr;
    auto bytes = std::make_unique<std::string>();
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return nullptr;
    const char* data = bytes->data();
    const auto length = static_cast<unsigned>(bytes->size());
    return hb_blob_create_or_fail(data, length, HB_MEMORY_MODE_READONLY, bytes.release(),
                                  [](void* p) { delete static_cast<std::string*>(p); });
}

std::vector<std::string> utf8_arguments(int /*argc*/, char** /*argv*/)
{
    // main's argv is in the ANSI code page: the command line itself is wide.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!wide)
        return out;
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(wide[i]));
    LocalFree(wide);
    return out;
}

}  // namespace toeizan
