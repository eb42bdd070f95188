// The query speller's stored form and its mapped image.
#include <string.h>

#include "encoding/chmap/chmap.h"
#include "containers/hash/hash_string.h"
#include "filters/tagged/tag_strip.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The least a special speller entry takes in a stream: a bundle's tag and
// version, its two markers, the maximum query words and two FSO type codes.
constexpr uint64_t SPECIAL_ENTRY_MIN_BYTES = 28;

fsobject* read_trigger(FILE* stream) {
  fsobject* f = read_internal_fsobject(stream);
  if (f) f->refcount++;
  return f;
}

// Grows the four arrays of the special spellers to room entries (the new ones zeroed).
bool grow_special(query_speller* qs, uint32_t have, uint32_t room) {
  void** arrays[4] = {(void**)&qs->special, (void**)&qs->max_query_words, (void**)&qs->first_triggers,
                      (void**)&qs->next_triggers};
  const uint64_t sizes[4] = {sizeof(thread_speller*), sizeof(uint32_t), sizeof(fsobject*), sizeof(fsobject*)};
  for (int k = 0; k < 4; k++) {
    void* grown = realloc_mem(*arrays[k], room * sizes[k]);
    if (!grown) return false;
    memset((char*)grown + have * sizes[k], 0, (room - have) * sizes[k]);
    *arrays[k] = grown;
  }
  return true;
}

bool read_special_spellers(FILE* stream, query_speller* qs) {
  uint32_t n = 0;
  if (!read_uint32_checked_stream(stream, &n) || !stream_may_hold(stream, n * SPECIAL_ENTRY_MIN_BYTES)) return false;
  // The arrays grow as entries arrive: a stream that is not a regular file may
  // announce more than it holds.
  uint32_t room = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (i == room) {
      uint32_t more = room ? (room > n - room ? n : 2 * room) : (n < 16 ? n : 16);
      if (!grow_special(qs, room, more)) return false;
      room = more;
    }
    qs->special_count = i + 1;
    thread_speller* t = read_thread_speller(stream);
    if (!t) return false;
    t->ref_count++;
    qs->special[i] = t;
    if (!read_uint32_checked_stream(stream, &qs->max_query_words[i])) return false;
    if (!(qs->first_triggers[i] = read_trigger(stream))) return false;
    if (!(qs->next_triggers[i] = read_trigger(stream))) return false;
  }
  return true;
}

bool read_members(FILE* stream, query_speller* qs) {
  if (!read_special_spellers(stream, qs) || !read_uint32_checked_stream(stream, &qs->max_words_trigger)) return false;
  if (!(qs->multi = read_multi_speller(stream))) return false;
  qs->multi->ref_count++;
  if (!(qs->tokenizer = read_tokenizer_o(stream))) return false;
  qs->tokenizer->ref_count++;
  if (!(qs->cases = read_case_semantic(stream))) return false;
  qs->cases->ref_count++;
  uint32_t marker = 0;
  if (!read_uint32_checked_stream(stream, &marker)) return false;
  if (marker == QUERY_SPELLER_CONTEXT_TAG) {
    if (!(qs->default_context = read_query_speller_context(stream))) return false;
    qs->default_context->ref_count++;
  }
  return true;
}

}  // namespace

query_speller* read_query_speller(FILE* stream) {
  uint32_t tag = 0, version = 0;
  if (!stream || !read_uint32_checked_stream(stream, &tag)) return nullptr;
  if (tag != QUERY_SPELLER_TAG) {
    report_error_text(ERR_ERROR, "Unknown object type\n");
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version)) return nullptr;
  if (version != QUERY_SPELLER_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%d)\n", (int)version);
    return nullptr;
  }
  query_speller* qs = (query_speller*)alloc_zeroed_mem(sizeof(query_speller));
  if (!qs) return nullptr;
  qs->tokenizer2 = new_tag_strip_tokenizer_o(0);
  if (!qs->tokenizer2 || !read_members(stream, qs)) {
    free_query_speller(qs, 0);
    return nullptr;
  }
  qs->tokenizer2->ref_count++;
  language_id* model = qs->multi->model;
  if (model && !model->tokenizer) {
    model->tokenizer = qs->tokenizer;
    qs->tokenizer->ref_count++;
  }
  set_owner_multi_speller(qs->multi, 0, 1);
  for (uint32_t i = 0; i < qs->special_count; i++) set_owner_thread_speller(qs->special[i], 0, 1);
  qs->owner = 0;
  return qs;
}

query_speller* load_query_speller(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  uint32_t first = 0, kind = 0;
  query_speller* qs = nullptr;
  if (read_uint32_checked_stream(f, &first) && read_uint32_checked_stream(f, &kind)) {
    if (kind == QUERY_SPELLER_TAG)
      qs = read_query_speller(f);
    else
      REPORT_ERROR(ERR_ERROR, "%s: unknown file type\n", path);
  }
  close_file_cookies(f);
  return qs;
}

// ---- the mapped image

namespace {

void incorrect() { report_error_text(ERR_ERROR, "Incorrect file type"); }

// Rebuilds everything a query speller image record points at.
struct image_rebuild {
  image_move move;
  image_range range;
  plmr* region;

  template <typename T>
  T* at(const T* p) const {
    return (T*)offset_pointer(p, move.magnitude, move.direction);
  }
  // A relocated array of n elements of T inside the mapping, or null (reported).
  template <typename T>
  T* array(const T* p, uint64_t n) const {
    T* q = at(p);
    if (!image_range_holds_items(range, q, n)) {
      incorrect();
      return nullptr;
    }
    return q;
  }
  // A region array of n pointers, zeroed.
  template <typename T>
  T** new_pointers(uint64_t n) const {
    uint64_t bytes = n * sizeof(T*);
    if (bytes > UINT32_MAX) {
      incorrect();
      return nullptr;
    }
    T** p = (T**)plmr_alloc(region, (uint32_t)bytes);
    if (p) memset((void*)p, 0, bytes);
    return p;
  }

  query_speller_context* context(const query_speller_context* image) const {
    const query_speller_context* src = array(image, 1);
    if (!src) return nullptr;
    auto* c = (query_speller_context*)plmr_alloc(region, sizeof(query_speller_context));
    if (!c) return nullptr;
    memcpy((void*)c, (const void*)src, sizeof(query_speller_context));
    c->ref_count = 0;
    c->owner = (uint32_t)-1;
    c->blocking = nullptr;
    c->languages = nullptr;
    c->language_list = nullptr;
    c->options = nullptr;
    if (src->blocking && !(c->blocking = array(src->blocking, 256))) return nullptr;
    if (src->language_list) {
      // The list is read up to its end mark: it must hold one where the count says.
      int32_t* list = array(src->language_list, (uint64_t)src->language_count + 1);
      if (!list) return nullptr;
      if (list[src->language_count] != MULTI_SPELLER_LIST_END) {
        incorrect();
        return nullptr;
      }
      c->language_list = list;
    }
    if (src->languages && !(c->languages = copy_int_array_in_range(at(src->languages), move, region, range)))
      return nullptr;
    // Copies of the context read the count's codes from the array.
    if (src->language_count && (!c->languages || c->languages->size < src->language_count)) {
      incorrect();
      return nullptr;
    }
    if (src->options) {
      rspeller_options* o = array(src->options, 1);
      if (!o || !(c->options = offset_pointers_rspeller_options_with_plmr(o, move.magnitude, move.direction, region)))
        return nullptr;
    }
    return c;
  }

  bool special(query_speller* qs, const query_speller* image) const {
    uint32_t n = image->special_count;
    if (!n) {
      qs->special_count = 0;
      return true;
    }
    thread_speller* const* spellers = image->special ? array(image->special, n) : nullptr;
    fsobject* const* first = image->first_triggers ? array(image->first_triggers, n) : nullptr;
    fsobject* const* next = image->next_triggers ? array(image->next_triggers, n) : nullptr;
    if (!spellers || !first || !next) {
      if (!image->special || !image->first_triggers || !image->next_triggers) incorrect();
      return false;
    }
    if (image->max_query_words && !(qs->max_query_words = array(image->max_query_words, n))) return false;
    if (!image->max_query_words) {
      incorrect();
      return false;
    }
    if (!(qs->special = new_pointers<thread_speller>(n)) || !(qs->first_triggers = new_pointers<fsobject>(n)) ||
        !(qs->next_triggers = new_pointers<fsobject>(n)))
      return false;
    qs->special_count = n;
    for (uint32_t i = 0; i < n; i++) {
      if (spellers[i] &&
          !(qs->special[i] = offset_pointers_in_range_thread_speller(at(spellers[i]), move, region, range)))
        return false;
      if (first[i] && !(qs->first_triggers[i] = offset_pointers_in_range_fsobject(at(first[i]), move, region, range)))
        return false;
      if (next[i] && !(qs->next_triggers[i] = offset_pointers_in_range_fsobject(at(next[i]), move, region, range)))
        return false;
    }
    return true;
  }

  bool rule_spellers(query_speller* qs, const query_speller* image) const {
    uint32_t r = image->rspeller_count;
    qs->rspeller_count = 0;
    if (image->rspeller_languages && !(qs->rspeller_languages = array(image->rspeller_languages, r))) return false;
    if (!image->rspellers) return true;
    rspeller* const* list = array(image->rspellers, r);
    if (!list || !(qs->rspellers = new_pointers<rspeller>(r ? r : 1))) return false;
    qs->rspeller_count = r;
    for (uint32_t i = 0; i < r; i++)
      if (list[i] && !(qs->rspellers[i] = offset_pointers_in_range_rspeller(at(list[i]), move, region, range)))
        return false;
    return true;
  }

  bool members(query_speller* qs, const query_speller* image) const {
    if (image->case_map) {
      // A case mapping would be left at the address it had when the image was written.
      incorrect();
      return false;
    }
    if (!special(qs, image)) return false;
    if (image->multi && !(qs->multi = offset_pointers_in_range_multi_speller(at(image->multi), move, region, range)))
      return false;
    if (image->tokenizer &&
        !(qs->tokenizer = offset_pointers_in_range_tokenizer_o(at(image->tokenizer), move, region, range)))
      return false;
    if (image->tokenizer2 &&
        !(qs->tokenizer2 = offset_pointers_in_range_tokenizer_o(at(image->tokenizer2), move, region, range)))
      return false;
    if (image->cases && !(qs->cases = offset_pointers_in_range_case_semantic(at(image->cases), move, region, range)))
      return false;
    if (image->default_context && !(qs->default_context = context(image->default_context))) return false;
    if (image->rspeller_names &&
        !(qs->rspeller_names = offset_pointers_in_range_hash_string(at(image->rspeller_names), move, region, range)))
      return false;
    if (!rule_spellers(qs, image)) return false;
    if (image->map && !(qs->map = clone_chmap_in_range(at(image->map), move, region, range))) return false;
    return true;
  }
};

}  // namespace

query_speller* offset_pointers_in_range_query_speller(const query_speller* image, image_move move, plmr* region,
                                                    image_range range) {
  if (!image || !region || !image_range_holds_items(range, image, 1)) {
    incorrect();
    return nullptr;
  }
  image_rebuild rb{move, range, region};
  query_speller* qs = (query_speller*)plmr_alloc(region, sizeof(query_speller));
  if (!qs) return nullptr;
  memset((void*)qs, 0, sizeof(query_speller));
  qs->owner = (uint32_t)-1;
  qs->max_words_trigger = image->max_words_trigger;
  qs->rspellers_in_use = image->rspellers_in_use;
  qs->speller_lines_in_use = image->speller_lines_in_use;
  qs->rspeller_names_in_use = image->rspeller_names_in_use;
  if (!rb.members(qs, image)) {
    // The members rebuilt so far go by their own rules; the records stay in the region.
    free_query_speller(qs, -1);
    return nullptr;
  }
  return qs;
}

query_speller* get_mmap_query_speller_with_plmr(const char* path) {
  speller_file_mapping m;
  if (!map_file_speller(path, sizeof(query_speller), &m)) return nullptr;
  const query_speller* image = (const query_speller*)m.mapped;
  image_move move = image_move_between((const void*)(uintptr_t)image->image_base, m.mapped);
  query_speller* qs =
      offset_pointers_in_range_query_speller(image, move, m.region, image_range{m.mapped, (const char*)m.mapped + m.size});
  if (!qs) {
    unmap_file_speller(&m);
    return nullptr;
  }
  qs->mapping = m.mapped;
  qs->mapped_size = m.size;
  qs->region = m.region;
  return qs;
}
