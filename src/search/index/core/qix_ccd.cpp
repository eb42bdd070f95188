/*
 * Releases a concordance record and everything it holds; the record goes last because its fields
 * are needed until then.
 */
#include "search/index/core/qix_ccd.h"

#include "search/index/core/qix_lock.h"
#include "memory/mem/mem.h"
#include "bitcodes/code/hf_ascii.h"

void free_coded_store_qix(qix_ccd* ccd) {
  if (!ccd) return;
  free_mem(ccd->unit_offsets);
  if (ccd->text) munmap_mem(ccd->text, ccd->text_size);
  if (ccd->file) close_file_locked_qix(ccd->file);
  if (ccd->code) free_hf_ascii(ccd->code);
  free_mem(ccd);
}
