/*
 * Allocates the three-pointer holder, 24 bytes where a pointer takes eight.
 */
#include "search/index/core/three_member_record.h"

#include "memory/mem/mem.h"

void* new_three_member_record(void) { return alloc_zeroed_mem(3 * sizeof(void*)); }
