// Stored form of the rule set: fifteen layouts, read through named blocks.
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/script_program/pli_program.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "rules/rule_sets/ruxo_stream_in.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "extract/light_concepts/light_concepts.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

constexpr uint32_t kStemmingMark = 37937;
constexpr uint32_t kTokenizerMark = 8872393;
constexpr uint32_t kExtractorMark = 3254093;
constexpr uint32_t kTaggerMark = 98237483;
constexpr uint32_t kTrigsetMark = LI_TRIGSET_TAG;
constexpr uint32_t kClassifierMark = 9283749;
constexpr uint32_t kAlphabetMark = 8533;
constexpr uint32_t kClmatcherMark = 3402938;

// ---- reading

struct in : ruxo_stream_in {
  // Reads a marker: true when the object follows.
  bool marked(uint32_t mark) {
    uint32_t w = word();
    if (!ok() || w == QB_ABSENT) return false;
    if (w != mark) cut = true;
    return ok();
  }
};

// Offsets below the byte count, and the bytes ending with a NUL.
bool strings_fit(const uint32_t* offsets, uint32_t n, const char* bytes, uint32_t size) {
  if (n == 0) return true;
  if (!offsets || !bytes || size == 0 || bytes[size - 1] != 0) return false;
  for (uint32_t i = 0; i < n; i++)
    if (offsets[i] >= size) return false;
  return true;
}

li_trigset* get_trigset(in& r) { return r.marked(kTrigsetMark) ? r.part(read_li_trigset(r.f)) : nullptr; }

// A counted list of marked trigger sets (each taking one more reference).
void get_trigsets(in& r, uint32_t* count, li_trigset*** sets, bool absent_is_empty) {
  uint32_t n = absent_is_empty ? r.count() : r.word();
  if (!r.ok()) return;
  r.objects(n, sets, count, [&r] {
    li_trigset* t = get_trigset(r);
    if (t) t->ref_count++;
    return t;
  });
}

void get_second_classifier(in& r, li* x) {
  uint32_t w = r.word();
  if (r.ok() && w != QB_ABSENT) x->second_classifier = r.part(read_li_classifier(r.f));
}

void get_stemming(in& r, li* x) {
  if (r.marked(kStemmingMark)) x->stemming = r.part(read_static_hash_long(r.f));
}

void get_field_names(in& r, li* x) {
  uint32_t m = r.word();
  if (!r.ok()) return;
  if (m == QB_ABSENT) {
    x->default_fields = x->ignore_fields = QB_ABSENT;
    return;
  }
  x->field_name_offsets = r.words(m);
  x->nb_field_names = x->field_name_offsets ? m : 0;
  uint32_t b = r.word();
  x->field_name_bytes = r.bytes(b);
  x->field_name_byte_count = x->field_name_bytes ? b : 0;
  x->default_fields = r.word();
  x->ignore_fields = r.word();
  if (r.ok() && !strings_fit(x->field_name_offsets, x->nb_field_names, x->field_name_bytes, x->field_name_byte_count))
    r.cut = true;
}

void get_block_a(in& r, li* x) {
  uint32_t n = r.word();
  if (r.ok() && n != QB_ABSENT && n != 0) {
    x->field_ids = r.words(n);
    r.objects(n, &x->field_classifiers, &x->nb_field_classifiers, [&r] { return r.part(read_li_classifier(r.f)); });
  }
  get_field_names(r, x);
  get_stemming(r, x);
  get_second_classifier(r, x);
}

void get_full_paths(in& r, li* x) {
  uint32_t n = r.word();
  if (!r.ok() || n == QB_ABSENT) return;
  uint32_t k = r.word();
  x->fullpath_starts = r.words(n);
  x->fullpath_items = r.words(k);
  if (!r.ok()) return;
  x->nb_fullpaths = n;
  x->nb_fullpath_items = k;
  for (uint32_t i = 0; i < n; i++)
    if (x->fullpath_starts[i] >= k) r.cut = true;
  if (r.ok()) x->fullpath_index = r.part(read_static_hash_long(r.f));
}

void get_predicates(in& r, li* x) {
  uint32_t p = r.word();
  if (!r.ok() || p == QB_ABSENT) return;
  uint32_t b = r.word();
  x->predicate_offsets = r.words(p);
  x->predicate_bytes = r.bytes(b);
  if (!r.ok()) return;
  x->nb_predicates = p;
  x->predicate_byte_count = b;
  if (!strings_fit(x->predicate_offsets, p, x->predicate_bytes, b)) r.cut = true;
}

void get_classifier_concepts(in& r, li* x) {
  uint32_t c = r.word();
  if (!r.ok() || c == QB_ABSENT) return;
  x->classifier_concepts = r.words(c);
  if (x->classifier_concepts) x->nb_classifier_concepts = c;
}

void get_debug_names(in& r, li* x) {
  uint32_t n = r.word();
  if (!r.ok() || n == QB_ABSENT || n == 0) return;
  x->debug_names = r.part(read_static_d_strings(r.f));
  if (x->debug_names) x->nb_debug_names = n;
}

void get_block_b(in& r, li* x) {
  get_full_paths(r, x);
  get_predicates(r, x);
  get_classifier_concepts(r, x);
}

void get_block_c(in& r, li* x) {
  uint32_t n = r.count();
  r.objects(n, &x->classifiers, &x->nb_classifiers, [&r] { return r.part(read_li_classifier(r.f)); });
  uint32_t e = r.count();
  r.objects(e, &x->extractors, &x->nb_extractors, [&r] { return r.part(read_concepts(r.f)); });
  x->extra = get_trigset(r);
  get_debug_names(r, x);
}

void get_programs(in& r, li* x) {
  uint32_t q = r.word();
  if (!r.ok() || q == 0 || q == QB_ABSENT) return;
  x->program_names = r.part(read_static_d_strings(r.f));
  if (r.ok()) x->program_index = r.part(read_static_hash_string(r.f));
  r.objects(q, &x->programs, &x->nb_programs, [&r] { return r.part(read_pli_program(r.f)); });
}

void get_tokenizer(in& r, li* x) {
  if (r.marked(kTokenizerMark) && (x->tokenizer = r.part(read_tokenizer_o(r.f)))) x->tokenizer->ref_count++;
}

void get_tagger(in& r, li* x) {
  if (r.marked(kTaggerMark) && (x->tagger = r.part(read_hntagger(r.f)))) x->tagger->refcount++;
}

void get_block_t(in& r, li* x) {
  get_tokenizer(r, x);
  if (r.marked(kExtractorMark)) x->extractor = r.part(read_concepts(r.f));
  x->tokenization_mode = r.word();
  get_tagger(r, x);
  get_trigsets(r, &x->nb_levels, &x->levels, true);
  x->removal = get_trigset(r);
  get_programs(r, x);
  uint32_t e = r.word();
  if (r.ok() && e != 0 && e != QB_ABSENT) {
    x->enabled = r.part(read_hash_long(r.f));
    if (x->enabled) x->nb_enabled = e;
  }
  uint32_t n = r.word();
  if (r.ok() && n != 0 && n != QB_ABSENT) {
    x->export_concepts = r.part(read_int_array(r.f));
    if (r.ok()) x->export_types = r.part(read_int_array(r.f));
    if (r.ok()) x->nb_exports = n;
  }
}

// The alphabet where layouts 3 to 11 keep it unmarked: skipped by the writer when absent.
void get_plain_alphabet(in& r, li* x) {
  if (!r.ok()) return;
  long at = ftell(r.f);
  uint32_t w = r.word();
  if (!r.ok()) return;
  if (at < 0 || fseek(r.f, at, SEEK_SET) != 0) {
    r.cut = true;
    return;
  }
  if (w == kAlphabetMark) x->alphabet = r.part(read_alph_o_fs(r.f));
}

void get_main_tail(in& r, li* x, uint32_t layout) {
  if (layout >= 12) {
    if (r.marked(kClassifierMark)) x->main_classifier = r.part(read_li_classifier(r.f));
    if (r.marked(kAlphabetMark)) x->alphabet = r.part(read_alph_o_fs(r.f));
  } else {
    if (r.ok()) x->main_classifier = r.part(read_li_classifier(r.f));
    get_plain_alphabet(r, x);
  }
  // The rule set holds its alphabet whatever the layout: text items chain it
  // and give it back, which must not free it under the rule set.
  if (x->alphabet) add_ref_alph_o(x->alphabet);
  get_block_t(r, x);
}

void get_old_layout(in& r, li* x, uint32_t layout) {
  if (r.ok()) x->legacy_concepts = r.part(read_light_concepts(r.f));
  if (r.ok()) x->alphabet = r.part(read_alph_o_fs(r.f));
  if (x->alphabet) add_ref_alph_o(x->alphabet);
  get_tokenizer(r, x);
  get_tagger(r, x);
  if (layout == 1) {
    li_trigset* t = get_trigset(r);
    if (t) {
      t->ref_count++;
      x->levels = (li_trigset**)alloc_zeroed_mem(sizeof(li_trigset*));
      if (x->levels) {
        x->levels[0] = t;
        x->nb_levels = 1;
      } else {
        free_li_trigset(t, 0);
        r.cut = true;
      }
    }
    return;
  }
  get_trigsets(r, &x->nb_levels, &x->levels, true);
  get_programs(r, x);
}

void get_body(in& r, li* x, uint32_t layout) {
  if (layout <= 2) return get_old_layout(r, x, layout);
  if (layout == 15 && r.marked(kStemmingMark)) x->concept_map = r.part(read_static_hash_long(r.f));
  if (layout >= 13) get_trigsets(r, &x->nb_exceptions, &x->exceptions, true);
  if (layout >= 12) {
    get_block_c(r, x);
    get_block_b(r, x);
    get_block_a(r, x);
  } else if (layout >= 7) {
    if (layout == 11) x->extra = get_trigset(r);
    if (layout >= 10) get_debug_names(r, x);
    if (layout >= 9) {
      get_block_b(r, x);
    } else if (layout == 8) {
      get_predicates(r, x);
      get_classifier_concepts(r, x);
    }
    get_block_a(r, x);
  } else {
    if (layout == 6) get_field_names(r, x);
    if (layout >= 5) get_stemming(r, x);
    if (layout >= 4) get_second_classifier(r, x);
  }
  get_main_tail(r, x, layout);
  if (layout >= 14 && r.marked(kClmatcherMark)) x->class_matcher = r.part(read_clmatcher(r.f));
  if (layout == 15 && r.ok() && x->class_matcher) attach_tokenizer_clmatcher_li(x);
}

// ---- writing

void put(FILE* f, uint32_t w) { write_uint32_stream(f, w); }

void put_words(FILE* f, const uint32_t* w, uint32_t n) {
  if (n) write_uint32_block_stream(f, w, n);
}

void put_trigset(FILE* f, li_trigset* t) {
  if (!t) return put(f, QB_ABSENT);
  put(f, kTrigsetMark);
  write_li_trigset(f, t);
}

void put_trigsets(FILE* f, li_trigset** sets, uint32_t n) {
  if (!sets || n == 0) return put(f, QB_ABSENT);
  put(f, n);
  for (uint32_t i = 0; i < n; i++) put_trigset(f, sets[i]);
}

void put_field_names(FILE* f, li* x) {
  if (!x->field_name_offsets || x->nb_field_names == 0) return put(f, QB_ABSENT);
  put(f, x->nb_field_names);
  put_words(f, x->field_name_offsets, x->nb_field_names);
  put(f, x->field_name_byte_count);
  write_block_stream(x->field_name_bytes, 1, x->field_name_byte_count, f);
  put(f, x->default_fields);
  put(f, x->ignore_fields);
}

void put_stemming(FILE* f, li* x) {
  if (!x->stemming) return put(f, QB_ABSENT);
  put(f, kStemmingMark);
  write_static_hash_long(f, x->stemming);
}

void put_second_classifier(FILE* f, li* x) {
  if (!x->second_classifier) return put(f, QB_ABSENT);
  put(f, 1);
  write_li_classifier(f, x->second_classifier);
}

void put_block_a(FILE* f, li* x) {
  if (!x->field_classifiers || x->nb_field_classifiers == 0) {
    put(f, QB_ABSENT);
  } else {
    put(f, x->nb_field_classifiers);
    put_words(f, x->field_ids, x->nb_field_classifiers);
    for (uint32_t i = 0; i < x->nb_field_classifiers; i++) write_li_classifier(f, x->field_classifiers[i]);
  }
  put_field_names(f, x);
  put_stemming(f, x);
  put_second_classifier(f, x);
}

void put_full_paths(FILE* f, li* x) {
  if (x->nb_fullpaths == 0 || !x->fullpath_index) return put(f, QB_ABSENT);
  put(f, x->nb_fullpaths);
  put(f, x->nb_fullpath_items);
  put_words(f, x->fullpath_starts, x->nb_fullpaths);
  put_words(f, x->fullpath_items, x->nb_fullpath_items);
  write_static_hash_long(f, x->fullpath_index);
}

void put_predicates(FILE* f, li* x) {
  if (x->nb_predicates == 0) return put(f, QB_ABSENT);
  put(f, x->nb_predicates);
  put(f, x->predicate_byte_count);
  put_words(f, x->predicate_offsets, x->nb_predicates);
  write_block_stream(x->predicate_bytes, 1, x->predicate_byte_count, f);
}

void put_classifier_concepts(FILE* f, li* x) {
  if (x->nb_classifier_concepts == 0) return put(f, QB_ABSENT);
  put(f, x->nb_classifier_concepts);
  put_words(f, x->classifier_concepts, x->nb_classifier_concepts);
}

void put_debug_names(FILE* f, li* x) {
  if (x->nb_debug_names == 0 || !x->debug_names) return put(f, QB_ABSENT);
  put(f, x->nb_debug_names);
  write_static_d_strings(f, x->debug_names);
}

void put_block_c(FILE* f, li* x) {
  if (x->nb_classifiers == 0 || !x->classifiers) {
    put(f, QB_ABSENT);
  } else {
    put(f, x->nb_classifiers);
    for (uint32_t i = 0; i < x->nb_classifiers; i++) write_li_classifier(f, x->classifiers[i]);
  }
  if (x->nb_extractors == 0 || !x->extractors) {
    put(f, QB_ABSENT);
  } else {
    put(f, x->nb_extractors);
    for (uint32_t i = 0; i < x->nb_extractors; i++) write_concepts(f, x->extractors[i]);
  }
  put_trigset(f, x->extra);
  put_debug_names(f, x);
}

void put_block_t(FILE* f, li* x) {
  if (x->tokenizer) {
    put(f, kTokenizerMark);
    // The kind word and body only: the reader goes straight to the kind word.
    write_body_tokenizer_o(x->tokenizer, f);
  } else {
    put(f, QB_ABSENT);
  }
  if (x->extractor) {
    put(f, kExtractorMark);
    write_concepts(f, x->extractor);
  } else {
    put(f, QB_ABSENT);
  }
  put(f, x->tokenization_mode);
  if (x->tagger) {
    put(f, kTaggerMark);
    write_hntagger(f, x->tagger);
  } else {
    put(f, QB_ABSENT);
  }
  put(f, x->levels ? x->nb_levels : 0);
  for (uint32_t i = 0; x->levels && i < x->nb_levels; i++) put_trigset(f, x->levels[i]);
  put_trigset(f, x->removal);
  uint32_t q = x->programs ? x->nb_programs : 0;
  put(f, q);
  if (q) {
    write_static_d_strings(f, x->program_names);
    write_static_hash_string(f, x->program_index);
    for (uint32_t i = 0; i < q; i++) write_pli_program(f, x->programs[i]);
  }
  uint32_t e = x->enabled ? x->nb_enabled : 0;
  put(f, e);
  if (e) write_hash_long(f, x->enabled);
  uint32_t n = x->export_concepts && x->export_types ? x->nb_exports : 0;
  put(f, n);
  if (n) {
    write_int_array(f, x->export_concepts);
    write_int_array(f, x->export_types);
  }
}

// The classifier layouts 3 to 11 store as main classifier, or null.
li_classifier* plain_main(li* x) {
  if (x->main_classifier) return x->main_classifier;
  return x->nb_classifiers == 1 && x->classifiers ? x->classifiers[0] : nullptr;
}

bool writable(li* x, uint32_t layout) {
  if (layout >= 12 || plain_main(x)) return true;
  REPORT_ERROR(ERR_ERROR, "Unable to write rule set: layout %d needs one classifier", (int)layout);
  return false;
}

void put_body(FILE* f, li* x, uint32_t layout) {
  if (layout == 15) {
    if (x->concept_map) {
      put(f, kStemmingMark);
      write_static_hash_long(f, x->concept_map);
    } else {
      put(f, QB_ABSENT);
    }
  }
  if (layout >= 13) put_trigsets(f, x->exceptions, x->nb_exceptions);
  if (layout >= 12) {
    put_block_c(f, x);
    put_full_paths(f, x);
    put_predicates(f, x);
    put_classifier_concepts(f, x);
    put_block_a(f, x);
    if (x->main_classifier) {
      put(f, kClassifierMark);
      write_li_classifier(f, x->main_classifier);
    } else {
      put(f, QB_ABSENT);
    }
    if (x->alphabet) {
      put(f, kAlphabetMark);
      write_alph_o(f, x->alphabet);
    } else {
      put(f, QB_ABSENT);
    }
  } else {
    if (layout == 11) put_trigset(f, x->extra);
    if (layout >= 10) put_debug_names(f, x);
    if (layout >= 8) {
      if (layout >= 9) put_full_paths(f, x);
      put_predicates(f, x);
      put_classifier_concepts(f, x);
    }
    if (layout >= 7) {
      put_block_a(f, x);
    } else {
      if (layout == 6) put_field_names(f, x);
      if (layout >= 5) put_stemming(f, x);
      if (layout >= 4) put_second_classifier(f, x);
    }
    write_li_classifier(f, plain_main(x));
    if (x->alphabet) write_alph_o(f, x->alphabet);
  }
  put_block_t(f, x);
  if (layout == 14 && x->class_matcher) {
    put(f, kClmatcherMark);
    write_clmatcher(f, x->class_matcher);
  } else if (layout == 15 && x->class_matcher) {
    put(f, kClmatcherMark);
    write_clmatcher_without_tokenizer(f, x->class_matcher);
  } else if (layout >= 14) {
    put(f, QB_ABSENT);
  }
}

}  // namespace

uint32_t layout_for_date_li(int32_t d) {
  if (d == 0 || d >= 20120406) return 15;
  if (d >= 20120330) return 14;
  if (d > 20120312) return 13;
  if (d > 20120206) return 12;
  if (d > 20111016) return 11;
  if (d > 20110706) return 10;
  if (d > 20110309) return 9;
  if (d > 20101014) return 8;
  if (d > 20101001) return 7;
  if (d > 20100916) return 6;
  if (d > 20100609) return 5;
  if (d >= 20090311) return 4;
  return 3;
}

li* read_li(FILE* f) {
  in r{{f, false, false}};
  uint32_t tag = r.word();
  if (!r.ok() || tag != LI_FILE_TYPE) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  uint32_t layout = r.word();
  if (!r.ok()) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (layout < 1 || layout > 15) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  li* x = new_li();
  if (!x) return nullptr;
  get_body(r, x, layout);
  if (!r.ok()) {
    if (r.cut && !r.reported) report_error_text(ERR_ERROR, "Incorrect file type");
    free_li(x, 0);
    return nullptr;
  }
  return x;
}

static li* load_li_unreported(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint32_t first = 0;
  li* x = nullptr;
  if (read_header_stream(f, &first) == LI_FILE_TYPE) x = read_li(f);
  close_file_cookies(f);
  return x;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
li* load_li(const char* path) { return load_naming_file(path, load_li_unreported); }

void write_li(FILE* f, li* x) {
  if (!f || !x) return;
  uint32_t layout = layout_for_date_li(get_compatibility_date());
  if (!writable(x, layout)) return;
  put(f, LI_FILE_TYPE);
  put(f, layout);
  put_body(f, x, layout);
}

void write_file_li(FILE* f, li* x) {
  if (!f || !x) return;
  set_binary_mode_stream(f);
  if (!writable(x, layout_for_date_li(get_compatibility_date()))) return;
  put(f, 1);
  put(f, LI_FILE_TYPE);
  write_li(f, x);
}

int32_t save_li(const char* path, li* x) {
  if (!path || !x || !writable(x, layout_for_date_li(get_compatibility_date()))) return 0;
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_file_li(f, x);
  return close_file_cookies(f) == 0 ? 1 : 0;
}

int32_t attach_tokenizer_clmatcher_li(li* x) {
  if (!x || !x->class_matcher) return 1;
  tokenizer_o* t = find_tokenizer_li(x);
  if (!t) return 1;
  if (x->class_matcher->tokenizer) free_tokenizer_o(x->class_matcher->tokenizer, 0);
  t->ref_count++;
  x->class_matcher->tokenizer = t;
  return 1;
}
