// A record of three pointers, zeroed: the holder of an index's parts.
#pragma once

// New zeroed record of three pointers; null when no memory.
void* new_three_member_record(void);
