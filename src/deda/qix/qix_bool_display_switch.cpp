/*
 * Answers 0 without looking at the index, so null does too.
 */
#include "deda/qix/qix_bool_display_switch.h"

uint32_t has_bool_display_qix(const qix*) { return 0; }
