// The process-wide accumulator limit of the ranked searches: 1000 at start;
// 0 means "each index's document count". Set it before searches run
// concurrently: it is read without a lock.
#pragma once
#include <stdint.h>

struct qix;

// The limit as set (0 once cleared).
int32_t get_accumulator_limit_qix(void);
void set_accumulator_limit_qix(int32_t limit);
// Sets the limit to 0: every index then caps at its document count.
void clear_accumulator_limit_qix(void);
// The capacity a search over index uses: the limit, or the index's document count when it is 0.
uint32_t accumulator_capacity_qix(qix* index);
