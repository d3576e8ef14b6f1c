// The converter's window as a plain Win32 window: two native edit boxes, so
// that the system's input methods, clipboard and look come with them.
#include "face_texts.h"
#include "numerals.h"
#include "utf16.h"

#include <windows.h>

// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr wchar_t window_class[] = L"numoji";
constexpr int text1_id = 1;
constexpr int text2_id = 2;

// Geometry is laid out in twips: 1440 to the inch, 15 to the pixel at 96
// dots per inch.
struct Twips {
    int dpi = 96;
    int operator()(int t) const { return MulDiv(t, dpi, 1440); }
};

std::wstring window_text(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// By its English or its Japanese name.
bool has_japanese_face(const wchar_t* family)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, note_face, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The Japanese families installed, each once, in the order of their names;
// the vertical forms ("@…") are left out.
int CALLBACK note_family(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM families)
{
    if (font->lfFaceName[0] != L'@')
        reinterpret_cast<std::set<std::wstring>*>(families)->insert(font->lfFaceName);
    return 1;
}

std::set<std::wstring> japanese_families()
{
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    std::set<std::wstring> families;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, note_family, reinterpret_cast<LPARAM>(&families), 0);
    ReleaseDC(nullptr, dc);
    return families;
}

// Whether family draws every character the window may show: a family
// named Gothic may be a Latin one.
bool has_every_glyph(const std::wstring& family)
{
    const std::wstring text = widen(face_texts);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, family.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size());
    const bool all = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                      GGI_MARK_NONEXISTING_GLYPHS) == text.size() &&
                     std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return all;
}

// The input box's face, a Japanese Gothic one: "ＭＳ ゴシック", else
// Windows' later Gothic faces, else any installed family named Gothic that
// has every character, and only then the Mincho face shipped beside the
// program (it has them too), so that no box is ever left without Japanese
// glyphs.
std::wstring input_face()
{
    for (const wchar_t* family : {L"ＭＳ ゴシック", L"Yu Gothic", L"Meiryo"}) {
        if (has_japanese_face(family))
            return family;
    }
    for (const std::wstring& family : japanese_families()) {
        const bool gothic =
            family.find(L"ゴシック") != std::wstring::npos || family.find(L"Gothic") != std::wstring::npos;
        if (gothic && has_every_glyph(family))
            return family;
    }
    std::wstring file(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    file.resize(n);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"toeizan-mincho.ttf";
    if (n > 0 && AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr) > 0)
        return L"Toeizan Mincho";
    return L"ＭＳ ゴシック";
}

HFONT input_font(int dpi)
{
    // 9 points, normal weight, the Japanese character set.
    return CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, input_face().c_str());
}

// Text1 holds at most this many characters (UTF-16 units, as Qt counts),
// as the Qt window's does: an edit that would make it longer is refused
// whole, with a beep and the refusal in Text2, never cut to fit (a cut
// number is a wrong one).
constexpr int text1_limit = 1000;

bool fits_text1(HWND text1, std::size_t inserted)
{
    DWORD start = 0, end = 0;
    SendMessageW(text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const auto kept = static_cast<std::size_t>(GetWindowTextLengthW(text1)) - (end - start);
    if (kept + inserted <= text1_limit)
        return true;
    MessageBeep(MB_OK);
    SetWindowTextW(GetDlgItem(GetParent(text1), text2_id), widen(length_refusal).c_str());
    return false;
}

std::size_t clipboard_length(HWND owner)
{
    std::size_t n = 0;
    if (!OpenClipboard(owner))
        return 0;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            // A single-line box pastes the first line only.
            while (text[n] != L'\0' && text[n] != L'\r' && text[n] != L'\n')
                ++n;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return n;
}

void text1_key_press(HWND text1, wchar_t Kc)
{
    if (Kc != L'\r')
        return;
    MessageBeep(MB_OK);
    HWND text2 = GetDlgItem(GetParent(text1), text2_id);
    SetWindowTextW(text2, widen(text2_for(narrow(window_text(text1)))).c_str());
}

// Both boxes: Ctrl+A selects everything (older edit controls only ding).
// Text1 hears Enter; a single-line box has no use for the carriage return
// and would only ding, so it stops there. Tab leaves Text2 as it leaves
// Text1, instead of being typed; Esc does nothing in either.
LRESULT CALLBACK box_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/, DWORD_PTR text1)
{
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(box, message, wparam, lparam);
        const auto* msg = reinterpret_cast<const MSG*>(lparam);
        if (text1 && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        // A multi-line box wants every key, Tab among them.
        const bool tab = msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB;
        if (!text1 && tab)
            code &= ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
        return code;
    }
    case WM_CHAR:
        if (wparam == 1) {  // Ctrl+A
            SendMessageW(box, EM_SETSEL, 0, -1);
            return 0;
        }
        if (text1) {
            text1_key_press(box, static_cast<wchar_t>(wparam));
            if (wparam == L'\r')
                return 0;
            if (wparam >= L' ' && !fits_text1(box, 1))
                return 0;
        }
        break;
    case WM_KEYDOWN:
        // A multi-line box in a dialog's loop would close the window on
        // Esc; Esc does nothing in 漢数字.
        if (wparam == VK_ESCAPE)
            return 0;
        break;
    case WM_PASTE:
        if (text1 && !fits_text1(box, clipboard_length(box)))
            return 0;
        break;
    default:
        break;
    }
    return DefSubclassProc(box, message, wparam, lparam);
}

int window_dpi()
{
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

HFONT box_font = nullptr;

void make_boxes(HWND form, Twips twips)
{
    HWND text1 =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL,
                        twips(120), twips(120), twips(1215), twips(270), form,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(text1_id)), nullptr, nullptr);
    HWND text2 =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Text2",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN,
                        twips(1440), twips(120), twips(1695), twips(495), form,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(text2_id)), nullptr, nullptr);
    box_font = input_font(twips.dpi);
    for (HWND box : {text1, text2}) {
        SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(box_font), FALSE);
        // The default limit of 30000 characters would cut a long paste
        // silently, and a cut text converts to a wrong number.
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
        SetWindowSubclass(box, box_proc, 0, box == text1);
    }
    SetFocus(text1);
    SendMessageW(text1, EM_SETSEL, 1, 1);
}

LRESULT CALLBACK form_proc(HWND form, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DPICHANGED: {
        // Moved onto a screen of another density: the same form in twips,
        // at the new number of pixels to the inch.
        const Twips twips{HIWORD(wparam)};
        HWND text1 = GetDlgItem(form, text1_id);
        HWND text2 = GetDlgItem(form, text2_id);
        constexpr UINT keep = SWP_NOZORDER | SWP_NOACTIVATE;
        SetWindowPos(text1, nullptr, twips(120), twips(120), twips(1215), twips(270), keep);
        SetWindowPos(text2, nullptr, twips(1440), twips(120), twips(1695), twips(495), keep);
        HFONT font = input_font(twips.dpi);
        SendMessageW(text1, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        SendMessageW(text2, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        DeleteObject(box_font);
        box_font = font;
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(form, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, keep);
        return 0;
    }
    case WM_COMMAND:
        // Esc and Enter as a dialog's keys do nothing here.
        if (LOWORD(wparam) == IDCANCEL || LOWORD(wparam) == IDOK)
            return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(form, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = form_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = window_class;
    RegisterClassExW(&wc);

    // A fixed single border with the system menu and close box, no minimise
    // or maximise box; the client area 3240 x 735 twips, centred on the work
    // area.
    const Twips twips{window_dpi()};
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, twips(3240), twips(735)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    HWND form = CreateWindowExW(0, window_class, L"漢数字", style, area.left + (area.right - area.left - w) / 2,
                                area.top + (area.bottom - area.top - h) / 2, w, h, nullptr, nullptr, instance, nullptr);
    if (!form)
        return 1;
    make_boxes(form, twips);
    ShowWindow(form, show);
    UpdateWindow(form);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(form, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(box_font);
    return static_cast<int>(msg.wParam);
}
