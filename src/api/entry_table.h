// The entry table: 3318 pointer-sized slots that rvqb hands the host. Slot
// assignments live in slots.def, the one place where every slot is given.
#pragma once
#include <stdint.h>

constexpr uint32_t ENTRY_SLOT_COUNT = 3318;
constexpr uint64_t ENTRY_TABLE_BYTES = ENTRY_SLOT_COUNT * sizeof(void*);
static_assert(ENTRY_TABLE_BYTES == 26544);

// Slot 9 holds the host pool the table lives in.
constexpr uint32_t ENTRY_POOL_SLOT = 9;

// One assignment: slot number, the operation's name as hosts know it, its address.
struct slot_row {
  uint32_t slot;
  const char* name;
  void* op;
};

extern const slot_row entry_slot_rows[];
extern const uint32_t entry_slot_row_count;

// Fills slots 10 to 3314 of table: each assigned slot with its operation, the
// others with op_not_available.
void fill_entry_slots(void** table);

// Stands in a slot whose operation is not built: reports "operation not
// available" (code 0) and returns 0.
int64_t op_not_available(void);

// Returns the row of slot, or null when the slot has no assigned operation.
const slot_row* find_slot_row(uint32_t slot);
