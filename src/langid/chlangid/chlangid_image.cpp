// The identifier's mapped image: written from a loaded model, mapped
// read-only and rebuilt in place with every part checked against the mapping.
#include <string.h>
#include <sys/stat.h>

#include "langid/chlangid/chlangid.h"
#include "langid/chlangid/chlangid_internal.h"
#include "encoding/chmap/chmap.h"
#include "encoding/cjk_maps/cjk_dtcinfo.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint64_t RECORD_BYTES = sizeof(chlangid);
constexpr uint64_t TABLE_BYTES = 256;
constexpr uint32_t REGION_BLOCK = 65536;

// Sizes before alignment, with 0 for an absent part. The total also counts the record, the padding
// and the three byte tables.
struct part_sizes {
  uint64_t words = 0, tokenizer8 = 0, tokenizer_utf8 = 0, charmaps = 0, cjk = 0;
  uint64_t total = 0;
};

// An absent tokenizer takes no room and leaves *ok alone. A present one that lacks either image
// hook, or gives size 0, clears *ok, so size_parts can ask for both tokenizers and report once.
uint64_t tokenizer_size(tokenizer_o* t, bool* ok) {
  if (!t) return 0;
  uint64_t n = t->image_size && t->write_image ? t->image_size(t) : 0;
  if (!n) *ok = false;
  return n;
}

// The parts' image sizes; false after "Not implemented\n" when one has none.
bool size_parts(chlangid* m, part_sizes* s) {
  bool ok = true;
  if (m->words) {
    s->words = get_serialized_size_language_id(m->words);
    if (!s->words) return false;  // reported by the word-list model
  }
  s->tokenizer8 = tokenizer_size(m->tokenizer8, &ok);
  s->tokenizer_utf8 = tokenizer_size(m->tokenizer_utf8, &ok);
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Not implemented\n");
    return false;
  }
  if (m->charmaps) s->charmaps = get_serialized_size_chmap(m->charmaps);
  if (m->cjk) s->cjk = image_size_cjk_dtcinfo(m->cjk);
  // Must add up to what build_image places, rounding included: a 13-byte part takes 16 bytes. A
  // smaller sum would let the last table run past the buffer.
  s->total = RECORD_BYTES + align8_size(s->words) + align8_size(s->tokenizer8) + align8_size(s->tokenizer_utf8) +
             align8_size(s->charmaps) + 3 * TABLE_BYTES + align8_size(s->cjk);
  return true;
}

// A zeroed buffer holding the image; null when a part has none or no memory.
uint8_t* build_image(chlangid* m, uint64_t* size) {
  part_sizes s;
  if (!size_parts(m, &s)) return nullptr;
  uint8_t* base = (uint8_t*)alloc_zeroed_mem(s.total);
  if (!base) return nullptr;
  chlangid rec;
  memset(&rec, 0, sizeof rec);
  // Pointers are stored as addresses in this buffer, and base records where it was, so a reader
  // can turn each one into an offset after the buffer is gone.
  rec.base = base;
  rec.info = m->info;
  uint64_t pos = RECORD_BYTES;
  if (m->words) {
    rec.words = (language_id*)(base + pos);
    advance_align8_offset(&pos, serialize_language_id(base + pos, m->words));
  }
  if (m->tokenizer8) {
    rec.tokenizer8 = (tokenizer_o*)(base + pos);
    advance_align8_offset(&pos, m->tokenizer8->write_image(m->tokenizer8, base + pos));
  }
  if (m->tokenizer_utf8) {
    rec.tokenizer_utf8 = (tokenizer_o*)(base + pos);
    advance_align8_offset(&pos, m->tokenizer_utf8->write_image(m->tokenizer_utf8, base + pos));
  }
  if (m->charmaps) {
    rec.charmaps = (chmap*)(base + pos);
    advance_align8_offset(&pos, serialize_chmap(base + pos, m->charmaps));
  }
  rec.letters = base + pos;
  memcpy(base + pos, m->letters, TABLE_BYTES);
  pos += TABLE_BYTES;
  rec.blanks = base + pos;
  memcpy(base + pos, m->blanks, TABLE_BYTES);
  pos += TABLE_BYTES;
  if (m->cjk) {
    rec.cjk = (cjk_dtcinfo*)(base + pos);
    advance_align8_offset(&pos, serialize_cjk_dtcinfo(base + pos, m->cjk));
  }
  rec.byte_map = base + pos;
  memcpy(base + pos, m->byte_map, TABLE_BYTES);
  // Copied last, because the record's pointers are filled in while the parts are being placed.
  memcpy(base, &rec, sizeof rec);
  *size = s.total;
  return base;
}

template <typename T>
inline T* moved(T* p, image_move move) {
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

// A table's relocated address, null (after "Incorrect file type\n") outside the range.
bool move_table(uint8_t** table, image_move move, image_range range) {
  uint8_t* p = moved(*table, move);
  if (!p || !image_range_holds(range, p, TABLE_BYTES)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return false;
  }
  *table = p;
  return true;
}

}  // namespace

// The record is copied into region while its byte tables keep pointing into the image, so both
// must outlive the model. On failure nothing is released here: the caller frees region and the
// image.
chlangid* rebuild_image_chlangid(const void* image, uint64_t size, plmr* region) {
  if (size < RECORD_BYTES) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  chlangid* m = (chlangid*)plmr_alloc(region, (uint32_t)RECORD_BYTES);
  if (!m) return nullptr;
  memcpy(m, image, RECORD_BYTES);
  // These fields describe a live model, not the file, so whatever the image holds for them is
  // overwritten. map_address stays null until a caller that really mapped the image sets it.
  m->ref_count = 0;
  m->owner = -1;
  m->map_address = nullptr;
  m->map_size = 0;
  m->region = region;
  m->zero1 = m->zero2 = nullptr;
  // The shift from the recorded base to the present address. With a base of 1000 and the image now
  // at 5000, a table recorded at 1300 is looked for at 5300, then checked against the range.
  image_move move = image_move_between(m->base, image);
  image_range range{image, (const uint8_t*)image + size};
  if (m->words) {
    m->words = offset_pointers_in_range_language_id(moved(m->words, move), move, region, range);
    if (!m->words) return nullptr;
  }
  if (m->tokenizer8) {
    m->tokenizer8 = offset_pointers_in_range_tokenizer_o(moved(m->tokenizer8, move), move, region, range);
    if (!m->tokenizer8) return nullptr;
  }
  if (m->tokenizer_utf8) {
    m->tokenizer_utf8 = offset_pointers_in_range_tokenizer_o(moved(m->tokenizer_utf8, move), move, region, range);
    if (!m->tokenizer_utf8) return nullptr;
  }
  if (m->charmaps) {
    m->charmaps = clone_chmap_in_range(moved(m->charmaps, move), move, region, range);
    if (!m->charmaps) return nullptr;
  }
  if (m->cjk) {
    m->cjk = offset_pointers_in_range_cjk_dtcinfo(moved(m->cjk, move), move, region, range);
    if (!m->cjk) return nullptr;
  }
  // Stops at the first bad table, so one damaged image gives one report from here.
  if (!move_table(&m->letters, move, range) || !move_table(&m->blanks, move, range) ||
      !move_table(&m->byte_map, move, range))
    return nullptr;
  return m;
}

// Returns 0 on success and 1 on failure. *size is left alone when no image could be built, but is
// set even when the write falls short.
int32_t write_mmap_chlangid(chlangid* model, FILE* stream, uint64_t* size) {
  uint64_t n = 0;
  uint8_t* image = build_image(model, &n);
  if (!image) return 1;
  uint64_t written = write_block_stream(image, 1, n, stream);
  free_mem(image);
  if (size) *size = n;
  return written == n ? 0 : 1;
}

int32_t create_mmapfile_chlangid(chlangid* model, const char* path, uint64_t* size) {
  FILE* f = open_stream(path, "wb");
  if (!f) return REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path);
  int32_t r = write_mmap_chlangid(model, f, size);
  // Buffered bytes may reach the disk only at closing, so a failed close counts as a failed write.
  if (fclose(f) != 0) r = 1;
  return r;
}

static chlangid* get_mmap_chlangid_with_plmr_unreported(const char* path) {
  plmr* region = new_plmr(REGION_BLOCK);
  if (!region) return nullptr;
  FILE* f = open_stream(path, "rb");
  if (!f) {
    free_plmr(region);
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  struct stat st;
  // A failed fstat or an empty file gives size 0, which skips the mapping and joins the failure
  // path below.
  uint64_t size = fstat(fileno(f), &st) == 0 && st.st_size > 0 ? (uint64_t)st.st_size : 0;
  void* view = size ? mmap_mem(nullptr, size, MEM_PROT_READ, 0, fileno(f), 0) : (void*)-1;
  // The mapping stays valid after its file is closed, so the stream is not needed beyond this
  // point.
  fclose(f);
  if (view == (void*)-1) {
    free_plmr(region);
    report_unmapped_file(path, size, RECORD_BYTES);
    return nullptr;
  }
  chlangid* m = rebuild_image_chlangid(view, size, region);
  if (!m) {
    munmap_mem(view, size);
    free_plmr(region);
    return nullptr;
  }
  // Set only after rebuilding, which clears both fields; free_mmap_chlangid needs them to unmap
  // the view.
  m->map_address = view;
  m->map_size = size;
  init_tables_chlangid();
  note_model_live_chlangid(1);
  return m;
}

// Every refusal is reported once, naming the file.
chlangid* get_mmap_chlangid_with_plmr(const char* path) { return load_naming_file(path, get_mmap_chlangid_with_plmr_unreported); }

void free_mmap_chlangid(chlangid* model) {
  if (!model) return;
  // Reached with a null map_address when the model was loaded or rebuilt rather than mapped. On
  // either failure the record is left as it was. Unmapping comes before freeing the region because
  // the address and size are read from the record inside it.
  if (!model->map_address || munmap_mem(model->map_address, model->map_size) != 0) {
    REPORT_ERROR(ERR_ERROR, "Not a valid mmap()'ed object\n");
    return;
  }
  free_plmr(model->region);  // the record and every rebuilt part live in it
  note_model_live_chlangid(-1);
  free_tables_chlangid();
}
