#include "deda/qix/three_member_record.h"

#include "qbmemd/mem/mem.h"

void* new_three_member_record(void) { return alloc_zeroed_mem(3 * sizeof(void*)); }
