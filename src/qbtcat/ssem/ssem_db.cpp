/*
 * Releasing does nothing: neither the pointer nor the owner is examined.
 */
#include "qbtcat/ssem/ssem_db.h"

void free_ssem_db(ssem_db*, int32_t) {}
