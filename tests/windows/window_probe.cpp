// Reads a window of the programs under test as Windows sees it: the form's
// style and client size, and each child control's class, place, style,
// font and text, one control a line in UTF-8.
//   window_probe.exe CLASS OUT.txt
// Exits 1 when no such window is open. Also puts a UTF-8 file's text on the
// clipboard, for a paste:
//   window_probe.exe --clipboard TEXT.txt
// and opens a twin of 漢数字's form with only its input box, drawn in FACE
// (from FILE, if given), until it is closed; a test compares the pixels of
// the two boxes to learn the face 漢数字 chose:
//   window_probe.exe --twin FACE TEXT [FILE]
// and reads a program's icon sizes and version strings as Explorer does,
// "icon WxH" and "version NAME=VALUE" a line:
//   window_probe.exe --resources PROGRAM.exe OUT.txt
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The program under test answers on its own thread, which may be busy:
// never wait on it for long.
LRESULT ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    DWORD_PTR result = 0;
    // A timeout, a hung target and a failed send all come back as 0, the same as a genuine answer
    // of 0, so callers read 0 as no text, no length or no font.
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 2000, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

// The keyboard focus is kept per thread and GetFocus sees only the caller's own, so the thread
// that owns the window is asked instead. Null when that thread has no focused window or the query
// fails.
HWND focus_of(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Converts in two passes, the first only to learn the byte count. The length is passed explicitly,
// so no terminator is counted, and empty text gives an empty string.
std::string narrow(const std::wstring& text)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring text_of(HWND window)
{
    // WM_GETTEXT, so that the text comes from the control's own process.
    const auto length = ask(window, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXTLENGTH leaves out the terminator, but WM_GETTEXT needs room for it and counts it
    // in the size it is given. With a length of 0 the buffer still holds one character.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got = ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // Cuts off the terminator, and the unused tail if the text became shorter between the two
    // messages.
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// Keeps a control's text on a single output line. The backslash is doubled so that a typed \n,
// written \\n, can be told from a real line break, written \n.
std::wstring escaped(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\r')
            out += L"\\r";
        else if (c == L'\n')
            out += L"\\n";
        else if (c == L'\\')
            out += L"\\\\";
        else
            out += c;
    }
    return out;
}

// Called by EnumChildWindows for each descendant, not just direct children; lines carries a
// pointer to the caller's vector.
BOOL CALLBACK each_child(HWND child, LPARAM lines)
{
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    RECT r{};
    GetWindowRect(child, &r);
    // Screen coordinates become those of the direct parent's client area, the system in which a
    // control is placed. The RECT is passed as its two corner points.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    std::wstring face = L"-";
    // A control that was never given a font answers null and keeps the "-". Otherwise the field
    // reads face/height/charset, so the font made in twin() would end in /-12/128.
    if (auto font = reinterpret_cast<HFONT>(ask(child, WM_GETFONT, 0, 0))) {
        LOGFONTW lf{};
        if (GetObjectW(font, sizeof lf, &lf))
            face = lf.lfFaceName + std::wstring(L"/") + std::to_wstring(lf.lfHeight) + L"/" +
                   std::to_wstring(lf.lfCharSet);
    }
    wchar_t head[256];
    swprintf(head, 256, L"child %ls id=%d rect=%ld,%ld,%ld,%ld style=%08lx focus=%d font=", cls, GetDlgCtrlID(child),
             r.left, r.top, r.right - r.left, r.bottom - r.top,
             static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)), focus_of(child) == child);
    // EM_GETSEL is a system message, so Windows carries the two results back across the process
    // boundary. A control that doesn't handle it leaves both at 0.
    DWORD start = 0, end = 0;
    ask(child, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    reinterpret_cast<std::vector<std::wstring>*>(lines)->push_back(head + face + L" sel=" + std::to_wstring(start) +
                                                                   L"," + std::to_wstring(end) + L" text=" +
                                                                   escaped(text_of(child)));
    return TRUE;
}

bool write_lines(const wchar_t* path, const std::vector<std::wstring>& lines)
{
    // Binary mode keeps each line end a single \n and leaves the UTF-8 bytes untouched.
    std::FILE* out = _wfopen(path, L"wb");
    if (!out)
        return false;
    for (const auto& line : lines)
        std::fprintf(out, "%s\n", narrow(line).c_str());
    // Closing flushes what is still buffered, so a failure of that last write is reported too.
    return std::fclose(out) == 0;
}

#pragma pack(push, 2)
// Packed to 2 an entry takes 14 bytes, as in the resource. With default alignment it would be
// padded to 16, and every entry after the first would be read from the wrong offset.
struct IconEntry {  // GRPICONDIRENTRY
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    *reinterpret_cast<LPWSTR*>(found) = name;
    // FALSE ends the enumeration, so only the first name is stored; with no icon group at all the
    // caller's null stays.
    return FALSE;
}

// The sizes in the program's first icon, the one Explorer shows (RT_GROUP_ICON, 14).
void icon_sizes(const wchar_t* program, std::vector<std::wstring>& lines)
{
    // Mapped as data, the program's code is not run and its imports are not loaded.
    HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return;
    LPWSTR name = nullptr;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), first_name, reinterpret_cast<LONG_PTR>(&name));
    if (HRSRC group = name ? FindResourceW(module, name, MAKEINTRESOURCEW(14)) : nullptr) {
        const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
        // The group starts with three WORDs, the last being the count, hence offset 4 for the
        // count and 6 for the entries.
        const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
        const auto* entries = reinterpret_cast<const IconEntry*>(dir + 6);
        // A side of 256 doesn't fit in a byte and is stored as 0, so an entry of 0 by 0 is written
        // "icon 256x256".
        for (WORD i = 0; i < count; ++i)
            lines.push_back(L"icon " + std::to_wstring(entries[i].width ? entries[i].width : 256) + L"x" +
                            std::to_wstring(entries[i].height ? entries[i].height : 256));
    }
    FreeLibrary(module);
}

void version_strings(const wchar_t* program, std::vector<std::wstring>& lines)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    if (size == 0)
        return;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(program, 0, size, info.data()))
        return;
    const WORD* translation = nullptr;
    UINT length = 0;
    // The block holds pairs of language and code page, two WORDs each. Fewer than 4 bytes means no
    // whole pair; only the first pair is used.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(const_cast<WORD**>(&translation)), &length) ||
        length < 4)
        return;
    for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName",
                               L"LegalCopyright", L"OriginalFilename"}) {
        wchar_t path[128];
        // The pair names the string table in eight hex digits: 0x0411 and 0x04b0 give
        // \StringFileInfo\041104b0\ProductName.
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], key);
        wchar_t* value = nullptr;
        if (VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) && length > 0)
            lines.push_back(L"version " + std::wstring(key) + L"=" + value);
    }
}

}  // namespace

bool set_clipboard(const wchar_t* file)
{
    std::FILE* in = _wfopen(file, L"rb");
    if (!in)
        return false;
    std::string bytes;
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    std::fclose(in);
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // The clipboard takes movable global memory, and CF_UNICODETEXT must end in a null, hence the
    // extra character.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(n) + 1) * sizeof(wchar_t));
    auto* text = static_cast<wchar_t*>(GlobalLock(memory));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text, n);
    text[n] = L'\0';
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // Once this succeeds the system owns the block, so it must not be freed here.
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return set;
}

LRESULT CALLBACK twin_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DESTROY) {
        // Ends the message loop in twin(): closing the form destroys it, and the quit message
        // makes GetMessageW return 0.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int twin(const wchar_t* face, const wchar_t* text, const wchar_t* file)
{
    // FR_PRIVATE limits the font to this process and its lifetime. It has to be added before
    // CreateFontW looks the face up by name.
    if (file && AddFontResourceExW(file, FR_PRIVATE, nullptr) == 0)
        return 2;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = twin_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // A class brush may be a system colour index plus one, which keeps index 0 distinct from no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"probe_twin";
    RegisterClassExW(&wc);
    // 漢数字's form and Text1 at 96 dots per inch.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, 216, 49};
    // Grows the 216 by 49 client area to the whole window. Left and top turn negative, so the size
    // has to be taken as differences.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND form = CreateWindowExW(0, wc.lpszClassName, L"漢数字", style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text, WS_CHILD | WS_VISIBLE | ES_RIGHT | ES_AUTOHSCROLL, 8, 8,
                               81, 18, form, nullptr, wc.hInstance, nullptr);
    // A negative height sets the character height rather than the cell height: 12 pixels, which is
    // 9 points at 96 dots per inch (9 * 96 / 72).
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, face);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(form, SW_SHOWNOACTIVATE);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    // The option forms are tested first, because --clipboard takes as many arguments as the plain
    // CLASS OUT.txt form. Exit code 2 stands for wrong usage or a failed step, leaving 1 for a
    // window that isn't open.
    if (argc == 3 && std::wstring(argv[1]) == L"--clipboard")
        return set_clipboard(argv[2]) ? 0 : 2;
    if ((argc == 4 || argc == 5) && std::wstring(argv[1]) == L"--twin")
        return twin(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (argc == 4 && std::wstring(argv[1]) == L"--resources") {
        std::vector<std::wstring> lines;
        icon_sizes(argv[2], lines);
        version_strings(argv[2], lines);
        return write_lines(argv[3], lines) ? 0 : 2;
    }
    if (argc != 3)
        return 2;
    HWND form = FindWindowW(argv[1], nullptr);
    if (!form)
        return 1;
    std::vector<std::wstring> lines;
    RECT client{};
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(form, &client);
    wchar_t head[256];
    swprintf(head, 256, L"form client=%ld,%ld style=%08lx caption=", client.right, client.bottom,
             static_cast<unsigned long>(GetWindowLongW(form, GWL_STYLE)));
    lines.push_back(head + text_of(form));
    // Returns only after the last child has been visited, so the local vector outlives every
    // callback.
    EnumChildWindows(form, each_child, reinterpret_cast<LPARAM>(&lines));
    return write_lines(argv[2], lines) ? 0 : 2;
}
