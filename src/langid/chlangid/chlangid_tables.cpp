// The identifier's process-wide character tables: the script class of every
// 16-bit unit and the Chinese variant of every unit. Built on first use and
// freed with the last live model; never locked (see chlangid.h).
#include <string.h>

#include "langid/chlangid/chlangid.h"
#include "langid/chlangid/chlangid_internal.h"
#include "memory/mem/mem.h"

namespace {

constexpr uint32_t UNITS = 65536;

struct class_row {
  uint32_t first;
  uint32_t last;
  uint32_t script;
};

// The first row that holds a unit decides its class; units in no row are 0.
constexpr class_row CLASS_ROWS[] = {
    {0x0009, 0x000D, 100}, {0x0020, 0x0040, 100}, {0x005B, 0x0060, 100}, {0x007B, 0x007F, 100},
    {0x00A1, 0x00BF, 100}, {0x2000, 0x204D, 100}, {0x3000, 0x303F, 100},
    {0x0600, 0x06FF, 1},   {0xFB50, 0xFDFF, 1},   {0xFE70, 0xFEFC, 1},
    // The frequent Han characters come before the Han ranges that hold them.
    {0x4E0A, 0x4E0B, 3},   {0x5728, 0x5728, 3},   {0x5730, 0x5730, 3},   {0x7684, 0x7684, 3},
    {0x2E80, 0x2FD5, 2},   {0x3220, 0x322F, 2},   {0x3280, 0x32CB, 2},   {0x3400, 0x9FA5, 2},
    {0xF900, 0xFA2D, 2},
    {0x0370, 0x03FF, 4},   {0x1F00, 0x1FFF, 4},
    {0x0590, 0x05FF, 5},   {0xFB1D, 0xFB4F, 5},
    {0x3041, 0x312C, 6},   {0x3230, 0x3243, 6},   {0x32D0, 0x32FE, 6},   {0x3300, 0x337F, 6},
    {0xFF61, 0xFF9F, 6},
    {0x1100, 0x11F9, 7},   {0x3131, 0x321C, 7},   {0x3260, 0x327B, 7},   {0xAC00, 0xD7A3, 7},
    {0xFFA0, 0xFFDC, 7},
    {0x0401, 0x0401, 40},  {0x0410, 0x044F, 40},  {0x0451, 0x0451, 40},
    {0x04AE, 0x04AF, 35},  {0x04E8, 0x04E9, 35},  {0x1800, 0x18AF, 35},
    {0x0404, 0x0404, 41},  {0x0406, 0x0407, 41},  {0x0454, 0x0454, 41},  {0x0456, 0x0457, 41},
    {0x0490, 0x0491, 41},
    {0x0400, 0x052F, 0},
    {0x0530, 0x058F, 11},  {0x0700, 0x074F, 13},  {0x0780, 0x07BF, 14},  {0x0E00, 0x0E7F, 8},
    {0x10A0, 0x10FF, 12},  {0x1EA0, 0x1EF9, 9},
    {0x0900, 0x097F, 15},  {0x0980, 0x09FF, 16},  {0x0A00, 0x0A7F, 17},  {0x0A80, 0x0AFF, 18},
    {0x0B00, 0x0B7F, 19},  {0x0B80, 0x0BFF, 20},  {0x0C00, 0x0C7F, 21},  {0x0C80, 0x0CFF, 22},
    {0x0D00, 0x0D7F, 23},  {0x0D80, 0x0DFF, 24},
    {0x0E80, 0x0EFF, 28},  {0x0F00, 0x0FFF, 25},  {0x1000, 0x109F, 29},  {0x1700, 0x177F, 32},
    {0x1780, 0x17FF, 30},  {0x19E0, 0x19FF, 30},  {0x1900, 0x194F, 26},  {0x1950, 0x197F, 31},
    {0xA000, 0xA4CF, 33},  {0x1200, 0x137F, 34},  {0x13A0, 0x13FF, 36},  {0x1680, 0x169F, 37},
    {0x16A0, 0x16F0, 38},  {0x0800, 0x083F, 39},
    {0x0041, 0x005A, 1000}, {0x0061, 0x007A, 1000},
};

uint32_t* script_classes = nullptr;
uint8_t* chinese_variants = nullptr;
uint32_t live_models = 0;

}  // namespace

void note_model_live_chlangid(int32_t delta) {
  if (delta > 0)
    live_models++;
  else if (live_models > 0)
    live_models--;
}


void init_tables_chlangid(void) {
  if (!script_classes) {
    uint32_t* t = (uint32_t*)alloc_zeroed_mem(UNITS * sizeof(uint32_t));
    if (t) {
      // Later rows first, so that the earliest row holding a unit is written last.
      for (size_t r = sizeof(CLASS_ROWS) / sizeof(CLASS_ROWS[0]); r-- > 0;)
        for (uint32_t u = CLASS_ROWS[r].first; u <= CLASS_ROWS[r].last; u++) t[u] = CLASS_ROWS[r].script;
      script_classes = t;
    }
  }
  if (!chinese_variants) {
    uint8_t* t = (uint8_t*)alloc_zeroed_mem(UNITS);
    if (t) {
      fill_chinese_variants_chlangid(t);
      chinese_variants = t;
    }
  }
}

uint32_t script_class_chlangid(uint32_t unit) {
  return script_classes && unit < UNITS ? script_classes[unit] : 0;
}

uint32_t chinese_variant_chlangid(uint32_t unit) {
  return chinese_variants && unit < UNITS ? chinese_variants[unit] : 0;
}

void free_tables_chlangid(void) {
  if (live_models > 0) return;
  free_mem(script_classes);
  free_mem(chinese_variants);
  script_classes = nullptr;
  chinese_variants = nullptr;
}

uint32_t live_models_chlangid(void) { return live_models; }
