// What the identifier's own files share and hosts do not see.
#pragma once
#include <stdint.h>

// Counts a model handed out (delta 1) or released (delta -1).
void note_model_live_chlangid(int32_t delta);
// Marks simplified-only units 1 and traditional-only units 2 in a zeroed
// 65536-byte table.
void fill_chinese_variants_chlangid(uint8_t* table);
