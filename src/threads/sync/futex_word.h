// Sleeping on a 32-bit word of this process's memory, and waking the threads
// that sleep on it (Linux futexes, private to the process).
#pragma once
#include <stdint.h>

// Sleeps while *word holds expected, at most timeout_ns nanoseconds (negative
// = no limit). 0 when woken (or spuriously); EAGAIN when the word no longer
// held expected; ETIMEDOUT; EINTR on a signal.
int32_t wait_futex_word(uint32_t* word, uint32_t expected, int64_t timeout_ns);
// Wakes every thread sleeping on word; returns how many were woken.
int32_t wake_all_futex_word(uint32_t* word);
