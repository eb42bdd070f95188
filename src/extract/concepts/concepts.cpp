#include "extract/concepts/concepts.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/file/temp_file.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts_image_nest.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "extract/extraction_data/qx_data.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t HNTAGGER_KIND = 98237483;
// Stream buffer of a set loaded from a file.
constexpr size_t LOAD_BUFFER_BYTES = 65536;

// The stream version the compatibility date asks for.
uint32_t write_version_concepts() {
  int32_t d = get_compatibility_date();
  if (d == 0 || d >= 20120329) return 8;
  if (d >= 20090616) return 7;
  if (d >= 20080813) return 6;
  if (d >= 20080129) return 5;
  if (d >= 20050308) return 4;
  if (d >= 20031201) return 3;
  if (d >= 20030609) return 2;
  return 1;
}

// Releases every member of an extraction-based or tagger-based set, then the
// members both kinds share. The relation categorizer's links to the set are
// emptied first, so releasing the categorizer does not come back here.
void release_members(concepts* s) {
  if (s->tagger) {
    free_hntagger(s->tagger, 0);
  } else {
    if (s->concept_names) free_d_string(s->concept_names);
    if (s->full_offsets) free_array(s->full_offsets);
    if (s->children) {
      free_static_int_lists(s->children, 0);
      release_static_hash_string(s->name_index, 0);
    } else if (s->name_index) {
      release_static_hash_string(s->name_index, 0);
    }
    if (s->leaf_offsets) free_array(s->leaf_offsets);
    if (s->relation_index) release_hash_string(s->relation_index, 0);
    if (s->relation_texts) free_d_string(s->relation_texts);
    if (s->concept_levels) release_hash_string(s->concept_levels, 0);
    if (s->extraction) free_qx_data(s->extraction, 0);
    if (s->concept_categorizer) free_mcatobj(s->concept_categorizer, 0);
    if (s->relation_categorizer) {
      detach_concepts_links_mcatobj(s->relation_categorizer, s);
      free_mcatobj(s->relation_categorizer, 0);
    }
  }
  if (s->default_context) free_concepts_context(s->default_context, 0);
  for (static_d_strings* t : s->attributes)
    if (t) free_static_d_strings(t, 0);
  if (s->synonym_matcher) free_clmatcher(s->synonym_matcher, 0);
}

// ---- writer

void write_presence(FILE* f, bool present) { write_uint32_stream(f, present ? 1 : QB_ABSENT); }

void write_body(FILE* f, concepts* s, uint32_t version) {
  if (version >= 2) {
    if (s->tagger) {
      write_uint32_stream(f, HNTAGGER_KIND);
      write_hntagger(f, s->tagger);
      if (version <= 3) return;
      goto shared;
    }
    write_uint32_stream(f, QB_ABSENT);
  }
  // Version 1 has no kind word: a tagger-based set is stored with its (empty)
  // extraction fields.
  write_uint32_stream(f, s->nb_concepts);
  write_presence(f, s->leaf_offsets);
  if (s->leaf_offsets) write_int_array(f, s->leaf_offsets);
  write_presence(f, s->concept_names);
  if (s->concept_names) write_d_string(f, s->concept_names);
  if (version >= 6) {
    bool tree = s->full_offsets && s->children && s->name_index;
    write_presence(f, tree);
    if (tree) {
      write_int_array(f, s->full_offsets);
      write_static_int_lists(f, s->children);
      write_static_hash_string(f, s->name_index);
    }
  }
  write_presence(f, s->relation_index);
  if (s->relation_index) {
    write_hash_string(f, s->relation_index);
    if (s->relation_texts) {
      write_d_string(f, s->relation_texts);
    } else {
      d_string* empty = new_d_string(1);
      write_d_string(f, empty);
      free_d_string(empty);
    }
  }
  write_uint32_stream(f, s->max_level);
  write_presence(f, s->concept_levels);
  if (s->concept_levels) write_hash_string(f, s->concept_levels);
  write_presence(f, s->extraction);
  if (s->extraction) write_qx_data(f, s->extraction);
  if (version <= 2) return;
  write_presence(f, s->concept_categorizer);
  if (s->concept_categorizer) write_mcatobj(f, s->concept_categorizer);
  write_presence(f, s->relation_categorizer);
  if (s->relation_categorizer) write_mcatobj_without_link_objects(f, s->relation_categorizer);
  if (version <= 3) return;
shared:
  write_presence(f, s->default_context);
  if (s->default_context) write_concepts_context(f, s->default_context);
  if (version <= 6) return;
  for (static_d_strings* t : s->attributes) {
    write_uint32_stream(f, t ? 1 : 0);
    if (t) write_static_d_strings(f, t);
  }
  if (version <= 7) return;
  bool matcher = s->synonym_matcher && !s->tagger;
  write_uint32_stream(f, matcher ? 1 : 0);
  if (matcher) write_clmatcher_without_tokenizer(f, s->synonym_matcher);
}

// ---- reader

// A presence word: *present true for anything but 100000000; false when cut off.
bool read_presence(FILE* f, bool* present) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return false;
  *present = w != QB_ABSENT;
  return true;
}

// Reads elements 5 to 14 (as far as the version carries them); false when a
// word is cut off or a member cannot be read.
bool read_extraction_fields(FILE* f, concepts* s, uint32_t version) {
  bool present;
  if (!read_uint32_checked_stream(f, &s->nb_concepts)) return false;
  if (!read_presence(f, &present)) return false;
  if (present && !(s->leaf_offsets = read_int_array(f))) return false;
  if (!read_presence(f, &present)) return false;
  if (present && !(s->concept_names = read_d_string(f))) return false;
  if (version >= 6) {
    if (!read_presence(f, &present)) return false;
    if (present) {
      if (!(s->full_offsets = read_int_array(f))) return false;
      if (!(s->children = read_static_int_lists(f))) return false;
      if (!(s->name_index = read_static_hash_string(f))) return false;
    }
  }
  if (!read_presence(f, &present)) return false;
  if (present) {
    if (!(s->relation_index = read_hash_string(f))) return false;
    if (!(s->relation_texts = read_d_string(f))) return false;
  }
  if (!read_uint32_checked_stream(f, &s->max_level)) return false;
  if (!read_presence(f, &present)) return false;
  if (present && !(s->concept_levels = read_hash_string(f))) return false;
  if (!read_presence(f, &present)) return false;
  if (present) {
    if (!(s->extraction = read_qx_data(f))) return false;
    s->extraction->ref_count++;
  }
  if (version <= 2) return true;
  if (!read_presence(f, &present)) return false;
  if (present && !(s->concept_categorizer = read_mcatobj(f))) return false;
  if (!read_presence(f, &present)) return false;
  if (present) {
    if (!(s->relation_categorizer = read_mcatobj(f))) return false;
    // The links point back at this set; each holds a counted reference that
    // free_concepts knows not to wait for.
    uint32_t given = attach_concepts_links_mcatobj(s->relation_categorizer, s);
    s->ref_count += given;
    s->link_refs += given;
  }
  return true;
}

bool read_shared_fields(FILE* f, concepts* s, uint32_t version) {
  bool present;
  if (!read_presence(f, &present)) return false;
  if (present && !(s->default_context = read_concepts_context(f))) return false;
  if (version <= 6) return true;
  for (static_d_strings*& t : s->attributes) {
    uint32_t w;
    if (!read_uint32_checked_stream(f, &w)) return false;
    if (w == 1 && !(t = read_static_d_strings(f))) return false;
  }
  if (version <= 7) return true;
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return false;
  if (w == 1) {
    if (!(s->synonym_matcher = read_clmatcher(f))) return false;
    sync_clmatcher_tokenizer_concepts(s);
  }
  return true;
}

// ---- images

// Moves a stored pointer word and checks it lands inside the range with room
// for a record of n bytes, 8-aligned; null (and *ok false) otherwise.
const void* moved(const void* p, image_move move, image_range range, uint64_t n, bool* ok) {
  const void* q = offset_pointer(p, move.magnitude, move.direction);
  if (!image_aligned(q, 8) || !image_range_holds(range, q, n)) {
    *ok = false;
    return nullptr;
  }
  return q;
}

// Rebuilds the members of a record copied out of an image; false when one of
// them does not rebuild (what was rebuilt stays in the region or, without a
// region, is released by the caller).
bool rebuild_members(concepts* s, image_move mv, plmr* region, image_range range, concepts_image_nest* nest) {
  bool ok = true;
  // After a failure the words still to come are cleared, so that nothing
  // left in the record points into the image.
#define REBUILD(field, type, call)                                        \
  if (s->field) {                                                         \
    const void* at = ok ? moved(s->field, mv, range, sizeof(type), &ok) : nullptr; \
    s->field = nullptr;                                                   \
    if (ok && !(s->field = (call))) ok = false;                           \
  }
  REBUILD(tagger, hntagger, offset_pointers_in_range_hntagger((const hntagger*)at, mv, region, range))
  REBUILD(concept_names, d_string, copy_d_string_in_range(at, mv, region, range))
  REBUILD(leaf_offsets, int_array, copy_int_array_in_range(at, mv, region, range))
  REBUILD(full_offsets, int_array, copy_int_array_in_range(at, mv, region, range))
  REBUILD(name_index, static_hash_string,
          offset_pointers_in_range_static_hash_string((const static_hash_string*)at, mv, region, range))
  REBUILD(children, static_int_lists, copy_static_int_lists_in_range(at, mv, region, range))
  REBUILD(relation_texts, d_string, copy_d_string_in_range(at, mv, region, range))
  REBUILD(extraction, qx_data, offset_pointers_in_range_qx_data((const qx_data*)at, mv, region, range))
  REBUILD(concept_categorizer, int64_t, offset_pointers_nested_mcatobj((const mcatobj*)at, mv, region, range, nest))
  REBUILD(relation_categorizer, int64_t, offset_pointers_nested_mcatobj((const mcatobj*)at, mv, region, range, nest))
  for (static_d_strings*& t : s->attributes) {
    if (!t) continue;
    const void* at = ok ? moved(t, mv, range, sizeof(static_d_strings), &ok) : nullptr;
    t = nullptr;
    if (ok && !(t = offset_pointers_in_range_static_d_strings((const static_d_strings*)at, mv, region, range)))
      ok = false;
  }
  REBUILD(synonym_matcher, clmatcher, offset_pointers_in_range_clmatcher((const clmatcher*)at, mv, region, range))
#undef REBUILD
  return ok;
}

// Releases what a rebuild without a region took from the heap: each member's
// own release for owner -1 frees its heap records and leaves the image alone;
// strings and arrays over the image are bare records.
void release_heap_rebuild(concepts* s) {
  if (s->tagger) free_hntagger(s->tagger, -1);
  if (s->concept_names) free_mem(s->concept_names);
  if (s->leaf_offsets) free_mem(s->leaf_offsets);
  if (s->full_offsets) free_mem(s->full_offsets);
  if (s->name_index) release_static_hash_string(s->name_index, -1);
  if (s->children) free_static_int_lists(s->children, -1);
  if (s->relation_texts) free_mem(s->relation_texts);
  if (s->extraction) free_qx_data(s->extraction, (uint32_t)-1);
  if (s->concept_categorizer) free_mcatobj(s->concept_categorizer, -1);
  if (s->relation_categorizer) free_mcatobj(s->relation_categorizer, -1);
  for (static_d_strings* t : s->attributes)
    if (t) free_static_d_strings(t, -1);
  if (s->synonym_matcher) free_clmatcher(s->synonym_matcher, -1);
  free_mem(s);
}

}  // namespace

concepts* new_concepts(void) { return (concepts*)alloc_zeroed_mem(sizeof(concepts)); }

void free_concepts(concepts* set, uint32_t owner) {
  if (!set || (uint32_t)set->owner != owner) return;
  if (set->owner == -1) {
    // A set rebuilt over an image lives in its region: the last release frees
    // the region and unmaps the file; an embedded record belongs to the image
    // of the model around it.
    if (set->ref_count >= 2) {
      set->ref_count--;
      return;
    }
    if (set->image) {
      void* image = set->image;
      uint64_t size = set->image_size;
      plmr* region = set->image_region;
      free_plmr(region);
      munmap_mem(image, size);
    } else if (set->heap_rebuild) {
      release_heap_rebuild(set);
    }
    return;
  }
  // The references the relation categorizer's own links hold on the set do
  // not keep it alive: only the holders outside count.
  uint32_t links = set->link_refs <= set->ref_count ? set->link_refs : set->ref_count;
  if (set->ref_count - links >= 2) {
    set->ref_count--;
    return;
  }
  release_members(set);
  free_mem(set);
}

void write_concepts(FILE* stream, concepts* set) {
  if (!stream || !set) return;
  uint32_t version = write_version_concepts();
  write_header_stream(stream, CONCEPTS_TAG, version);
  if (version >= 5) {
    uint32_t cookie;
    if (find_cookie_file_cookies(stream, set, &cookie)) {
      write_reference_file_cookies(stream, cookie);
      return;
    }
    cookie = add_object_file_cookies(stream, set);
    write_definition_file_cookies(stream, cookie);
  }
  write_body(stream, set, version);
}

int32_t write_to_file_concepts(const char* path, concepts* set) {
  if (!path) return 0;
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_header_stream(f, 1, CONCEPTS_TAG);
  write_concepts(f, set);
  return close_file_cookies(f) == 0 ? 1 : 0;
}

concepts* read_concepts(FILE* stream) {
  if (!stream) return nullptr;
  uint32_t tag = 0;
  if (!read_uint32_checked_stream(stream, &tag) || tag != CONCEPTS_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  uint32_t version = 0;
  if (!read_uint32_checked_stream(stream, &version) || version < 1 || version > 8) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  uint32_t cookie = 0;
  if (version >= 5) {
    int32_t flag = 0;
    uint32_t words[2];
    if (read_uint32_block_stream(stream, words, 2) != 2) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    flag = words[0] != 0;
    cookie = words[1];
    if (!flag) {
      concepts* known = (concepts*)get_object_from_file_cookies(cookie, stream);
      if (known) known->ref_count++;
      return known;
    }
  }
  concepts* s = new_concepts();
  if (!s) return nullptr;
  s->ref_count = 1;
  bool ok = true;
  bool tagger = false;
  if (version >= 2) {
    uint32_t kind;
    ok = read_uint32_checked_stream(stream, &kind);
    if (ok && kind == HNTAGGER_KIND) {
      tagger = true;
      // The tagger reader hands over its one reference: it becomes the
      // set's own (raising it again would leave the tagger unfreeable).
      ok = (s->tagger = read_hntagger(stream)) != nullptr;
      if (ok && s->tagger->refcount == 0) s->tagger->refcount = 1;
    }
  }
  if (ok && !tagger) ok = read_extraction_fields(stream, s, version);
  if (ok && version >= 4) ok = read_shared_fields(stream, s, version);
  if (!ok) {
    // A member that cannot be read leaves the stream out of step: nothing
    // after it can be trusted.
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    s->ref_count = 1;
    s->link_refs = 0;
    release_members(s);
    free_mem(s);
    return nullptr;
  }
  if (version >= 5) set_object_file_cookies(cookie, s, stream);
  return s;
}

concepts* load_concepts(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  // A set holds long runs of per-concept words read a few bytes at a time: a
  // larger stream buffer takes them in a few reads of the file, not hundreds.
  char* buffer = (char*)alloc_mem(LOAD_BUFFER_BYTES);
  if (buffer) setvbuf(f, buffer, _IOFBF, LOAD_BUFFER_BYTES);
  uint32_t first = 0;  // may hold anything
  uint32_t second = read_header_stream(f, &first);
  concepts* s = nullptr;
  if (second != CONCEPTS_TAG)
    REPORT_ERROR(ERR_ERROR, "%s: unknown file type (%u)\n", path, second);
  else
    s = read_concepts(f);
  close_file_cookies(f);
  free_mem(buffer);
  return s;
}

concepts* offset_pointers_concepts_with_plmr(concepts* record, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_concepts(record, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

concepts* offset_pointers_in_range_concepts(const concepts* record, image_move move, plmr* region,
                                            image_range range) {
  concepts_image_nest nest;
  nest.count = 0;
  return offset_pointers_nested_concepts(record, move, region, range, &nest);
}

concepts* offset_pointers_nested_concepts(const concepts* record, image_move move, plmr* region, image_range range,
                                          concepts_image_nest* nest) {
  if (concepts* copy = find_concepts_image_nest(nest, record)) return copy;
  if (!record || !image_range_holds_items(range, record, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // An image holds no relation index, level table or default context.
  if (record->relation_index || record->concept_levels || record->default_context) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  concepts* s = (concepts*)(region ? plmr_alloc(region, sizeof(concepts)) : alloc_mem(sizeof(concepts)));
  if (!s) return nullptr;
  memcpy(s, record, sizeof *s);
  s->owner = -1;
  s->ref_count = 0;
  s->link_refs = 0;
  // The mapping fields belong to the loader of the whole file; an embedded
  // record never unmaps anything.
  s->image = nullptr;
  s->image_size = 0;
  s->image_region = nullptr;
  s->heap_rebuild = region ? 0 : 1;
  // Known before its members are rebuilt: its own categorizers may lead back to it.
  bool ok = add_concepts_image_nest(nest, record, s);
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // Nothing of the image has been followed yet: the bare record goes.
    if (!region) free_mem(s);
    return nullptr;
  }
  if (!rebuild_members(s, move, region, range, nest)) {
    if (!region) release_heap_rebuild(s);  // with a region, everything goes with it
    return nullptr;
  }
  return s;
}

static concepts* get_mmap_concepts_with_plmr_unreported(const char* path) {
  plmr* region = new_plmr(65536);
  if (!region) return nullptr;
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    free_plmr(region);
    return nullptr;
  }
  uint64_t size = qb_get_file_size_fp(f);
  void* image = size >= sizeof(concepts) ? mmap_mem(nullptr, size, MEM_PROT_READ, 0, fileno(f), 0) : (void*)-1;
  close_stream(f);
  if (image == (void*)-1) {
    report_unmapped_file(path, size, sizeof(concepts));
    free_plmr(region);
    return nullptr;
  }
  const concepts* record = (const concepts*)image;
  image_move move = image_move_between((const void*)(uintptr_t)record->image_base, image);
  image_range range{image, (const uint8_t*)image + size};
  concepts* s = nullptr;
  if (!record->relation_index && !record->concept_levels && !record->default_context)
    s = offset_pointers_in_range_concepts(record, move, region, range);
  if (!s) {
    REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
    free_plmr(region);
    munmap_mem(image, size);
    return nullptr;
  }
  s->image = image;
  s->image_size = size;
  s->image_region = region;
  return s;
}

// Every refusal is reported once, naming the file.
concepts* get_mmap_concepts_with_plmr(const char* path) { return load_naming_file(path, get_mmap_concepts_with_plmr_unreported); }

void sync_clmatcher_tokenizer_concepts(concepts* set) {
  if (!set || !set->synonym_matcher || !set->extraction || !set->extraction->tokenizer) return;
  tokenizer_o* t = set->extraction->tokenizer;
  clmatcher* m = set->synonym_matcher;
  if (m->tokenizer == t) return;
  if (m->tokenizer) m->tokenizer->free(m->tokenizer, 0);
  m->tokenizer = t;
  t->ref_count++;
}

concepts_context* get_default_context_concepts(concepts* set) {
  concepts_context* copy = nullptr;
  if (set && set->default_context) {
    d_string* path = new_d_string(64);
    FILE* f = nullptr;
    if (path && create_temp_file(path, &f, nullptr) == 0) {
      write_concepts_context(f, set->default_context);
      bool written = close_stream(f) == 0;
      f = written ? open_stream(path->buf, "rb") : nullptr;
      if (f) {
        copy = read_concepts_context(f);
        close_file_cookies(f);
      }
      remove_file(path->buf);
    }
    if (path) free_d_string(path);
  }
  if (copy) {
    copy->ref_count = 1;
    return copy;
  }
  return new_concepts_context();
}

void set_default_context_concepts(concepts* set, concepts_context* context) {
  if (!set) return;
  concepts_context* previous = set->default_context;
  if (context) context->ref_count++;
  set->default_context = context;
  if (previous && previous->owner == 0) free_concepts_context(previous, 0);
}
