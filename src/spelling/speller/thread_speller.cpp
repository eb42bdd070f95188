// The thread speller bundle: records, stored and mapped forms, work records.
#include "spelling/speller/thread_speller.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/edit_distance/edit_distance.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_suggestions.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Zeroed memory gives count 0, owner key 0 and null members, so a bundle whose reading fails
// halfway is handed to free_thread_speller as it is.
thread_speller* new_record(void) { return (thread_speller*)alloc_zeroed_mem(sizeof(thread_speller)); }

// The members of a bundle rebuilt in a region: what their rebuilds made outside it.
void release_rebuilt_members(thread_speller* ts) {
  // Serves a whole bundle as well as one whose rebuild stopped halfway. It must run before the
  // region is freed, because ts itself lies there. The pointers are cleared so that no member is
  // given back twice.
  if (ts->sp) free_speller(ts->sp, 0);
  if (ts->cs) release_rebuilt_cspeller(ts->cs, ts->region);
  release_hash_string(ts->accepted, -1);
  release_classifier(ts->corrections, -1);
  free_thsrs_speller(ts->ts, (uint32_t)-1);
  ts->sp = nullptr;
  ts->cs = nullptr;
  ts->accepted = nullptr;
  ts->corrections = nullptr;
  ts->ts = nullptr;
}

// The body after the tag: version, then the two marked members.
thread_speller* read_body(FILE* stream) {
  // With both members the words run 2093893 (already read), 1, 32098, a speller object, 9837832, a
  // context speller object. Any other marker means that the member is absent; nothing is skipped
  // for it, so the following word is taken as the next marker.
  uint32_t version = 0, mark = 0;
  if (!read_uint32_checked_stream(stream, &version) || version != THREAD_SPELLER_VERSION) return nullptr;
  thread_speller* ts = new_record();
  if (!ts) return nullptr;
  if (!read_uint32_checked_stream(stream, &mark)) {
    free_thread_speller(ts, 0);
    return nullptr;
  }
  if (mark == SPELLER_TAG) {
    if (!(ts->sp = read_speller(stream))) {
      free_thread_speller(ts, 0);
      return nullptr;
    }
    ts->sp->ref_count++;
  }
  if (!read_uint32_checked_stream(stream, &mark)) {
    free_thread_speller(ts, 0);
    return nullptr;
  }
  if (mark == CSPELLER_TAG) {
    if (!(ts->cs = read_cspeller(stream))) {
      free_thread_speller(ts, 0);
      return nullptr;
    }
    ts->cs->ref_count++;
  }
  return ts;
}

// The rebuild of the bundle's members in region; false when one fails (the
// members made so far stay in ts for the caller to give back).
bool rebuild_members(thread_speller* ts, const thread_speller* image, image_move move, plmr* region,
                     image_range range) {
  // Addresses in the image are those of the place it was written at; this turns one into the place
  // where the member lies now. A zero address leaves the member null.
  auto at = [&](const void* p) { return offset_pointer(p, move.magnitude, move.direction); };
  if (image->sp && !(ts->sp = offset_pointers_in_range_speller((const speller*)at(image->sp), move, region, range)))
    return false;
  if (image->cs && !(ts->cs = offset_pointers_in_range_cspeller((const cspeller*)at(image->cs), move, region, range)))
    return false;
  if (image->accepted &&
      !(ts->accepted = offset_pointers_in_range_hash_string((const hash_string*)at(image->accepted), move, region, range)))
    return false;
  if (image->corrections && !(ts->corrections = offset_pointers_in_range_classifier(
                                  (const classifier*)at(image->corrections), move, region, range)))
    return false;
  if (image->ts && !(ts->ts = offset_pointers_in_range_thsrs_speller((const thsrs_speller*)at(image->ts), move,
                                                                     region, range)))
    return false;
  return true;
}

}  // namespace

thread_speller* new_thread_speller(speller* sp, cspeller* cs) {
  thread_speller* ts = new_record();
  if (!ts) return nullptr;
  ts->sp = sp;
  ts->cs = cs;
  if (sp && sp->owner == 0) sp->ref_count++;
  if (cs && cs->owner == 0) cs->ref_count++;
  return ts;
}

thread_speller* read_thread_speller(FILE* stream) {
  uint32_t tag = 0;
  if (!stream || !read_uint32_checked_stream(stream, &tag) || tag != THREAD_SPELLER_TAG) return nullptr;
  return read_body(stream);
}

thread_speller* load_thread_speller(const char* path, uint32_t owner) {
  if (path && strstr(path, ".ss")) return get_mmap_thread_speller_with_plmr(path);
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  // The first word is read but not compared; the second picks the reader. Both are consumed here,
  // so the reader starts at the object's own tag: a speller file continues with 32098 a second
  // time.
  uint32_t first = 0, kind = 0;
  thread_speller* ts = nullptr;
  bool header = read_uint32_checked_stream(f, &first) && read_uint32_checked_stream(f, &kind);
  if (header && kind == THREAD_SPELLER_TAG) {
    ts = read_thread_speller(f);
  } else if (header && kind == SPELLER_TAG) {
    speller* sp = read_speller(f);
    // Without a bundle nothing else holds the speller, so it is freed here.
    if (sp && !(ts = new_thread_speller(sp, nullptr))) free_speller(sp, 0);
  } else if (header && kind == CSPELLER_TAG) {
    cspeller* cs = read_cspeller(f);
    if (cs && !(ts = new_thread_speller(nullptr, cs))) free_cspeller(cs, 0);
  } else {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type for %s.", path);
  }
  close_file_cookies(f);
  // Only the bundle takes the caller's key; free_thread_speller passes 0 for the speller and the
  // context speller whatever that key is.
  if (ts) ts->owner = owner;
  return ts;
}

void free_thread_speller(thread_speller* ts, uint32_t owner) {
  if (!ts) return;
  // With the matching key a count of 3 goes to 2, then 1, and the next call releases everything.
  // That last call does not compare the bundle's key.
  if (ts->ref_count >= 2) {
    if (owner == ts->owner) ts->ref_count--;
    return;
  }
  if (ts->owner == (uint32_t)-1) {
    // Rebuilt: no record of the region is freed piece by piece.
    void* mapping = ts->mapping;
    // The record lies in the region, so the mapping, its size and the region are copied out before
    // free_plmr takes the record away. A region that is not the bundle's own is left to its
    // holder.
    uint64_t size = ts->mapped_size;
    plmr* region = ts->image_base == 1 ? ts->region : nullptr;
    release_rebuilt_members(ts);
    if (region) free_plmr(region);
    if (mapping) munmap_mem(mapping, size);
    return;
  }
  free_speller(ts->sp, 0);
  free_cspeller(ts->cs, 0);
  release_hash_string(ts->accepted, (int32_t)owner);
  release_classifier(ts->corrections, (int32_t)owner);
  free_thsrs_speller(ts->ts, owner);
  free_mem(ts);
}

void set_owner_thread_speller(thread_speller* ts, uint32_t owner, uint32_t force) {
  // The key -1 of a rebuilt bundle counts as set, so it changes only under force.
  if (ts && (force || ts->owner == 0)) ts->owner = owner;
}

thread_speller* offset_pointers_in_range_thread_speller(const thread_speller* image, image_move move,
                                                        plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // A heap rebuild gets a region of its own, freed with the bundle.
  plmr* own = region ? nullptr : new_plmr(65536);
  // own stays null when the caller gave a region; the failure paths free only own, so a caller's
  // region survives a failed rebuild.
  plmr* r = region ? region : own;
  if (!r) return nullptr;
  thread_speller* ts = (thread_speller*)plmr_alloc(r, sizeof(thread_speller));
  if (!ts) {
    if (own) free_plmr(own);
    return nullptr;
  }
  memcpy((void*)ts, (const void*)image, sizeof(thread_speller));
  ts->ref_count = 0;
  ts->owner = (uint32_t)-1;
  ts->mapping = nullptr;
  ts->mapped_size = 0;
  // The region the records live in; the image base word tells whether it is the bundle's own.
  ts->region = r;
  ts->image_base = own ? 1 : 0;
  // The copied addresses still refer to the image. They are cleared so that after a failure
  // release_rebuilt_members meets only members already rebuilt; rebuild_members reads the
  // addresses from image instead.
  ts->sp = nullptr;
  ts->cs = nullptr;
  ts->accepted = nullptr;
  ts->corrections = nullptr;
  ts->ts = nullptr;
  if (!rebuild_members(ts, image, move, r, range)) {
    release_rebuilt_members(ts);
    if (own) free_plmr(own);
    return nullptr;
  }
  return ts;
}

thread_speller* offset_pointers_thread_speller_with_plmr(thread_speller* image, uint64_t delta, int32_t direction,
                                                         plmr* region) {
  return offset_pointers_in_range_thread_speller(image, image_move{delta, direction}, region,
                                                 image_range{nullptr, nullptr});
}

bool map_file_speller(const char* path, uint64_t min_size, speller_file_mapping* out) {
  out->mapped = nullptr;
  out->size = 0;
  out->region = new_plmr(65536);
  if (!out->region) return false;
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    free_plmr(out->region);
    return false;
  }
  uint64_t size = qb_get_file_size_fp(f);
  // mmap refuses a length of 0, so an empty file takes the path of a failed mapping. With a
  // min_size of 80 an empty file thus reports the mmap error, while a 40-byte file is mapped and
  // then reported as an incorrect type.
  void* mapped = size ? mmap_mem(nullptr, size, MEM_PROT_READ, 0, fileno(f), 0) : (void*)-1;
  // A mapping stays valid after its file is closed, so the stream can go before the result is
  // looked at.
  close_file_cookies(f);
  if (mapped == (void*)-1) {
    REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
    free_plmr(out->region);
    return false;
  }
  // Both fields are set before the size test, since unmap_file_speller works from them.
  out->mapped = mapped;
  out->size = size;
  if (size < min_size) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    unmap_file_speller(out);
    return false;
  }
  return true;
}

void unmap_file_speller(speller_file_mapping* m) {
  munmap_mem(m->mapped, m->size);
  free_plmr(m->region);
  m->mapped = nullptr;
  m->region = nullptr;
}

thread_speller* get_mmap_thread_speller_with_plmr(const char* path) {
  speller_file_mapping m;
  if (!map_file_speller(path, sizeof(thread_speller), &m)) return nullptr;
  const thread_speller* image = (const thread_speller*)m.mapped;
  // An image written at 0x1000 and mapped at 0x5000 has every member 0x4000 beyond its recorded
  // address. The minimum size passed above guarantees that the base word at offset 8 can be read
  // before any range check.
  image_move move = image_move_between((const void*)(uintptr_t)image->image_base, m.mapped);
  image_range range{m.mapped, (const char*)m.mapped + m.size};
  thread_speller* ts = offset_pointers_in_range_thread_speller(image, move, m.region, range);
  if (!ts) {
    unmap_file_speller(&m);
    return nullptr;
  }
  // The rebuild was given a region, so it left the mapping null and the image base word 0. These
  // four lines hand the mapping and the region to the bundle, and free_thread_speller releases
  // them from then on.
  ts->mapping = m.mapped;
  ts->mapped_size = m.size;
  ts->region = m.region;
  ts->image_base = 1;
  return ts;
}

// ---- work records

thread_speller_work* new_thread_speller_work(void) {
  thread_speller_work* w = (thread_speller_work*)alloc_zeroed_mem(sizeof(thread_speller_work));
  if (!w) return nullptr;
  w->word_state = new_speller_word_state();
  w->word_engine = new_speller_word_engine();
  w->matrix = new_edit_table(100, 100);
  if (!w->word_state || !w->word_engine || !w->matrix) {
    // The record still has count 0 and owner key 0, so this call passes the key test and releases
    // what was made.
    free_thread_speller_work(w, 0);
    return nullptr;
  }
  w->word_state->engine = w->word_engine;
  return w;
}

void free_thread_speller_work(thread_speller_work* w, uint32_t owner) {
  if (!w || owner != w->owner) return;
  if (w->ref_count >= 2) {
    w->ref_count--;
    return;
  }
  free_speller_word_state(w->word_state, 0);
  free_speller_word_engine(w->word_engine, 0);
  // The state goes back through the tokenizer that made it, so the work record must be freed while
  // that tokenizer is still alive.
  if (w->token_state && w->tokenizer && w->tokenizer->free_state)
    w->tokenizer->free_state(w->tokenizer, w->token_state, 0);
  free_edit_table(w->matrix);
  free_mem(w);
}
