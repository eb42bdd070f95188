// tr_d143: lookups, the stream form, release and the memory image.
#include "automata/tr_d143/tr_d143.h"

#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

// Looks up byte strings in one shared cell table, and stores, frees and relocates that table. Both
// lookups go through walk, which tests the table size once and then indexes without further bounds
// tests. It can do so because read_tr_d143 and the range-checked rebuild finish by proving that
// every transition cell leads to a base with 256 cells behind it. An image rebuilt with an empty
// range skips that proof. A failed load goes through unknown_type, which reports the error and
// frees a partly filled record.
constexpr uint32_t WIDE_KIND = 1;
constexpr uint32_t NARROW_KIND = 2;

// The product is widened to 64 bits before multiplying, so a large n cannot wrap. For 300 cells it
// gives 1200 bytes wide or 600 narrow.
uint64_t next_bytes(const tr_d143* t) { return (uint64_t)t->n * (t->next_wide ? 4 : 2); }

tr_d143* unknown_type(tr_d143* t) {
  REPORT_ERROR(ERR_ERROR, "Unknown data type.");
  // Passing the record's own owner key gets past the owner test in release_tr_d143, so the arrays
  // read so far are freed with it. A null t is ignored there.
  release_tr_d143(t, t ? t->owner : 0);
  return nullptr;
}

// True when every transition cell leads to a base whose span lies inside the table:
// a cell whose check byte is neither the filler nor the final marker is a transition.
bool cells_lead_to_bases(const tr_d143* t) {
  // Needs n of at least 256, or the subtraction wraps and lets any cell pass; callers test that
  // first. With n = 300 the last base is 44, whose final cell is 44 + 255 = 299.
  uint32_t last_base = t->n - TR_D143_SPAN;
  for (uint32_t i = 0; i < t->n; i++) {
    uint8_t c = t->check[i];
    // Marker cells are skipped because their next entry is a terminal value or unused, not a base.
    if (c != t->filler && c != t->final_marker && next_tr_d143(t, i) > last_base) return false;
  }
  return true;
}

// Follows text from base 0, adding the outputs into *sum; *base the base reached.
// False when the path breaks, a byte equal to the filler or final marker included.
inline bool walk(const tr_d143* t, const char* text, uint32_t* sum, uint32_t* base) {
  // A fresh record has n = 0 and null arrays, so it must be turned away before check is read.
  if (t->n < TR_D143_SPAN) return false;
  const uint8_t* check = t->check;
  uint32_t filler = t->filler, final_marker = t->final_marker, at = 0, total = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t b = *p, cell = at + b;
    // From base 10, byte 97 looks at cell 107, which is this state's only if check holds 97; a
    // state at base 12 would have stored 95 there. The marker tests are needed because an empty
    // cell holds the filler, and a terminal cell the final marker, so those bytes would match
    // without being transitions.
    if (check[cell] != b || b == filler || b == final_marker) return false;
    // Negative outputs are added as unsigned numbers, so the total works modulo 2^32 and overflow
    // is well defined.
    total += (uint32_t)t->outputs[cell];
    at = next_tr_d143(t, cell);
  }
  *sum = total;
  *base = at;
  // Empty text arrives here with sum 0 and base 0. The earlier returns leave both results
  // untouched.
  return true;
}

}  // namespace

tr_d143* new_tr_d143(void) {
  tr_d143* t = (tr_d143*)alloc_zeroed_mem(sizeof(tr_d143));
  if (!t) return nullptr;
  t->props = new_props_fso(2);
  if (!t->props) {
    free_mem(t);
    return nullptr;
  }
  return t;
}

bool accepts_tr_d143(uint32_t* sum, uint32_t* value, const char* text, const tr_d143* t) {
  uint32_t base;
  // sum is already written when the terminal test fails, so it means an accepted word only if the
  // answer is true.
  if (!walk(t, text, sum, &base) || t->check[base + t->final_marker] != t->final_marker) return false;
  *value = next_tr_d143(t, base + t->final_marker);
  return true;
}

uint32_t sum_string_tr_d143(uint32_t* value, const char* text, const tr_d143* t) {
  uint32_t sum, base;
  if (!walk(t, text, &sum, &base)) return QB_ABSENT;
  uint32_t cell = base + t->final_marker;
  // At a non-terminal state *value keeps what the caller put there, so presetting it tells the two
  // cases apart.
  if (t->check[cell] == t->final_marker && value) *value = next_tr_d143(t, cell);
  return sum;
}

void write_tr_d143(FILE* f, const tr_d143* t) {
  write_header_stream(f, TR_D143_TAG, TR_D143_VERSION);
  write_props_fso(f, t->props);
  write_uint32_stream(f, t->filler);
  write_uint32_stream(f, t->final_marker);
  write_uint32_stream(f, t->nb_states);
  write_uint32_stream(f, t->nb_transitions);
  write_uint32_stream(f, t->n);
  if (t->n) {
    write_block_stream(t->check, 1, t->n, f);
    write_uint32_block_stream(f, (const uint32_t*)t->outputs, t->n);
  }
  if (t->next_wide) {
    write_uint32_stream(f, WIDE_KIND);
    if (t->n) write_uint32_block_stream(f, t->next_wide, t->n);
  } else {
    write_uint32_stream(f, NARROW_KIND);
    for (uint32_t i = 0; i < t->n; i++) write_uint16_stream(f, t->next_narrow ? t->next_narrow[i] : 0);
  }
}

tr_d143* read_tr_d143(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != TR_D143_TAG) return unknown_type(nullptr);
  if (version != TR_D143_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  tr_d143* t = (tr_d143*)alloc_zeroed_mem(sizeof(tr_d143));
  if (!t) return nullptr;
  // The markers are read into full words first, since narrowing 256 to a byte would turn it into 0
  // and hide a bad form.
  uint32_t filler, final_marker, kind;
  if (!(t->props = read_props_fso(f)) || !read_uint32_checked_stream(f, &filler) ||
      !read_uint32_checked_stream(f, &final_marker) || !read_uint32_checked_stream(f, &t->nb_states) ||
      !read_uint32_checked_stream(f, &t->nb_transitions) || !read_uint32_checked_stream(f, &t->n))
    return unknown_type(t);
  // In 64 bits 7 * n + 4 cannot wrap. Each cell takes at least 1 + 4 + 2 bytes and the kind word
  // 4, so n = 300 needs 2104 bytes; testing this before allocating keeps a huge n in a short
  // stream from asking for memory.
  uint64_t n = t->n;
  // The check bytes, the outputs, the kind word and the narrow entries at least.
  if (filler > 255 || final_marker > 255 || n < TR_D143_SPAN || !stream_may_hold(f, 7 * n + 4))
    return unknown_type(t);
  t->filler = (uint8_t)filler;
  t->final_marker = (uint8_t)final_marker;
  if (!(t->check = (uint8_t*)read_alloc_stream(f, n, n)) ||
      !(t->outputs = (int32_t*)read_alloc_stream(f, 4 * n, 4 * n)) || !read_uint32_checked_stream(f, &kind))
    return unknown_type(t);
  // Entries are stored low byte first, as this platform holds them.
  if (kind == WIDE_KIND) t->next_wide = (uint32_t*)read_alloc_stream(f, 4 * n, 4 * n);
  else t->next_narrow = (uint16_t*)read_alloc_stream(f, 2 * n, 2 * n);
  if (!(t->next_wide || t->next_narrow) || !cells_lead_to_bases(t)) return unknown_type(t);
  return t;
}

void release_tr_d143(tr_d143* t, int32_t owner) {
  if (!t) return;
  if (t->owner == -1) {
    // A rebuild over an image: the arrays are the image's; a region owns the rest.
    if (t->refcount > 1 || t->in_region) {
      // A record in a region is not freed even at its last reference, because its memory goes with
      // the region.
      if (t->refcount > 1) t->refcount--;
      return;
    }
    // The array pointers lead into the image and are not heap blocks of their own, so they must
    // not reach free_mem.
    free_mem(t->props);
    free_mem(t);
    return;
  }
  if (owner != t->owner) return;
  // Records start with count 0, so 0 and 1 both mean the last reference.
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  free_props_fso(t->props);
  free_mem(t->check);
  free_mem(t->outputs);
  free_mem(t->next_wide);
  free_mem(t->next_narrow);
  free_mem(t);
}

// Must add the same parts with the same padding as serialize_tr_d143, or a block of this size
// would not fit the image. A narrow table of 300 cells takes 64 + 304 + 1200 + 600 = 2168 bytes
// plus the props.
uint64_t image_size_tr_d143(const tr_d143* t) {
  uint64_t size = sizeof(tr_d143);
  if (t->props) size += align8_size(serialized_size_props_fso(t->props));
  if (t->check) size += align8_size(t->n);
  if (t->outputs) size += align8_size(4 * (uint64_t)t->n);
  if (t->next_wide || t->next_narrow) size += align8_size(next_bytes(t));
  return size;
}

uint64_t serialize_tr_d143(void* block, const tr_d143* t) {
  char* base = (char*)block;
  uint64_t pos = 0;
  tr_d143* image = (tr_d143*)place_block(base, &pos, t, sizeof(tr_d143));
  // The flag describes where t itself lives, which says nothing about the copy.
  image->in_region = 0;
  image->pad = 0;
  if (t->props) {
    image->props = (fso_props*)(base + pos);
    pos = align8_size(pos + serialize_props_fso(base + pos, t->props));
  }
  if (t->check) image->check = (uint8_t*)place_block(base, &pos, t->check, t->n);
  if (t->outputs) image->outputs = (int32_t*)place_block(base, &pos, t->outputs, 4 * (uint64_t)t->n);
  if (t->next_wide) image->next_wide = (uint32_t*)place_block(base, &pos, t->next_wide, next_bytes(t));
  if (t->next_narrow) image->next_narrow = (uint16_t*)place_block(base, &pos, t->next_narrow, next_bytes(t));
  return pos;
}

tr_d143* offset_pointers_in_range_tr_d143(const void* image, image_move move, plmr* region, image_range range) {
  using namespace read_only_format;
  if ((uintptr_t)image % alignof(tr_d143) != 0 || !image_range_holds(range, image, sizeof(tr_d143)))
    return unknown_type(nullptr);
  // Work goes on in a local copy, so the image is not written to while its pointers are moved.
  tr_d143 rec;
  memcpy(&rec, image, sizeof rec);
  // An empty range, both ends null, turns off the content checks below.
  bool checked = range.begin || range.end;
  uint64_t n = rec.n;
  bool ok = rec.props != nullptr;
  const fso_props* props = (const fso_props*)relocated(rec.props, sizeof(fso_props), 8, move, range, &ok);
  rec.check = (uint8_t*)relocated(rec.check, n, 1, move, range, &ok);
  rec.outputs = (int32_t*)relocated(rec.outputs, 4 * n, 4, move, range, &ok);
  rec.next_wide = (uint32_t*)relocated(rec.next_wide, 4 * n, 4, move, range, &ok);
  rec.next_narrow = (uint16_t*)relocated(rec.next_narrow, 2 * n, 2, move, range, &ok);
  // The order matters: cells_lead_to_bases subtracts 256 from n and reads check and a next array,
  // so the size and the pointers must be proven first.
  if (checked && ok)
    ok = props_image_inside(props, move, range) && n >= TR_D143_SPAN && rec.check && rec.outputs &&
         (rec.next_wide != nullptr) != (rec.next_narrow != nullptr) && cells_lead_to_bases(&rec);
  if (!ok) return unknown_type(nullptr);
  return rebuilt_record(rec, props, move, region);
}

tr_d143* offset_pointers_tr_d143_with_plmr(const void* image, uint64_t delta, int32_t direction, plmr* region) {
  // The alignment test and the demand for a props pointer still apply with the empty range.
  return offset_pointers_in_range_tr_d143(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
