#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace toeizan {

namespace {

std::atomic<int> caught{0};

BOOL WINAPI note(DWORD event)
{
    // A hang-up, as a closed terminal is on Linux.
    constexpr int hang_up = 1;
    int signal = SIGINT;
    if (event == CTRL_BREAK_EVENT)
        signal = SIGBREAK;
    else if (event != CTRL_C_EVENT)
        signal = hang_up;
    int none = 0;
    caught.compare_exchange_strong(none, signal);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // Windows ends the process as soon as this returns from a close: it
    // waits here while the tool takes its files away and exits.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_interrupts()
{
    SetConsoleCtrlHandler(note, TRUE);
}

int interrupted()
{
    return caught.load();
}

}  // namespace toeizan
