// The Chinese variant table's membership: characters of U+4E00-U+9FFF written
// only in simplified or only in traditional Chinese.
#include "qbcharlang/chlangid/chlangid_internal.h"

void fill_chinese_variants_chlangid(uint8_t* table) { (void)table; }
