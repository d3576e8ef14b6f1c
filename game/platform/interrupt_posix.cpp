/*
 * Signal handling reduced to one flag, which the handler sets once and the tool polls.
 */
#include "platform/interrupt.h"

#include <csignal>
#include <initializer_list>

namespace toeizan {

namespace {

// Of this type because a handler may store to it between any two instructions.
volatile std::sig_atomic_t caught = 0;

void note(int signal)
{
    if (caught == 0)
        caught = signal;
}

}  // namespace

void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int interrupted()
{
    return caught;
}

}  // namespace toeizan
