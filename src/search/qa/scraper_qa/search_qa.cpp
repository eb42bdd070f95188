// The search_qa object: building from a configuration, its file form, and
// the per-caller records.
#include "search/qa/scraper_qa/search_qa.h"

#include <stdio.h>
#include <string.h>

#include "search/qa/qa_record/qa_record.h"
#include "search/index/core/qix_lock.h"
#include "search/qa/scraper/search_scraper.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_work.h"

namespace {

// Builds a search_qa object from a configuration file, converts it to and from its binary form,
// and manages the records that callers use with it. build_search_qa loads each part named in the
// configuration and writes them out; load_search_qa checks the outer header and lets
// read_search_qa take the parts in the order write_search_qa put them. An optional part is
// preceded by a marker word that tells whether it follows. Most records are released through
// last_release, which checks the owner and counts references. Constructors start from zeroed
// memory, so their free functions can also take apart a half-built record.
constexpr uint32_t NONE = 100000000;
constexpr uint32_t TABLE_TAG = STATIC_HASH_STRING_TYPE;  // 2987832
constexpr int32_t TEMPLATES_DATE = 20050616;

// The configuration keys, in the order they are tried.
enum { KEY_CONCEPTS, KEY_QUESTION, KEY_ANSWER, KEY_TO_ANSWER, KEY_TO_QUERY, KEY_TEMPLATES, KEY_COUNT };
// Indexed by the enum above, so both must keep the same order. Each key has its only colon at the
// end, so none can be the prefix of another, and the order of trying them does not change the
// result.
const char* const KEYS[KEY_COUNT] = {"CONCEPTS:",           "LEI_QUESTION:",           "LEI_ANSWER:",
                                     "QUESTION_TO_ANSWER:", "QUESTION_TO_QUERY_STRING:", "QUESTION_TO_FSO_TEMPLATE:"};

search_qa* new_search_qa(void) {
  search_qa* qa = (search_qa*)alloc_zeroed_mem(sizeof(search_qa));
  if (!qa) return nullptr;
  qa->refcount = 1;
  if (!(qa->templates = new_ptr_array(100)) || !(qa->scraper_file = new_d_string(100))) {
    // The zeroed owner field matches the 0 passed here, so the release goes through.
    free_search_qa(qa, 0);
    return nullptr;
  }
  return qa;
}

// A predicate table from "PREDICATE,value" lines; null when the file cannot
// be opened or no memory.
static_hash_string* read_predicate_table(const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) return nullptr;
  hash_string* h = new_hash_string(1000, 1);
  d_string* line = new_d_string(256);
  static_hash_string* t = nullptr;
  if (h && line) {
    while (read_line_d_string(line, f)) {
      char* comma = strchr(line->buf, ',');
      // Lines without a comma or with nothing after it are skipped.
      if (!comma || !comma[1]) continue;
      *comma = 0;
      // Only the first comma separates: "P,a,b" stores the value "a,b" under "P".
      set_svalue_hash_string(h, line->buf, comma + 1);
    }
    // The growing hash only collects the lines; the table that is returned is built from it once
    // the file has been read.
    t = new_static_hash_string(h);
  }
  if (h) free_hash_string(h);
  free_d_string(line);
  close_file_locked_qix(f);
  return t;
}

// The answer templates from "PREDICATE,automaton path;text" lines.
void read_templates(search_qa* qa, const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) return;
  hash_string* index = new_hash_string(1000, 0);
  d_strings* texts = new_d_strings(100);
  d_string* line = new_d_string(256);
  uint32_t n = 0;
  if (index && texts && line) {
    while (read_line_d_string(line, f)) {
      char* comma = strchr(line->buf, ',');
      if (!comma) continue;
      // The semicolon is searched behind the comma, and only the first one separates.
      // "P,dir/x;Who, or what; when" gives predicate "P", path "dir/x" and text "Who, or what;
      // when".
      char* semicolon = strchr(comma + 1, ';');
      if (!semicolon) continue;
      *comma = 0;
      *semicolon = 0;
      fsobject* automaton = load_fsobject(comma + 1);
      // A line whose automaton does not load is left out and n does not advance, so the numbering
      // has no gaps.
      if (!automaton) continue;
      if (!set_ptr_array(qa->templates, n, automaton) || !set_d_strings(texts, n, semicolon + 1)) {
        release_or_destroy_fso(automaton);
        break;
      }
      // The same number n finds the automaton, its text and, through this index, its predicate.
      set_hash_string(index, line->buf, n);
      n++;
    }
    // With no template, texts and index stay null; the writer then stops after the zero count and
    // never touches them.
    if (n > 0) {
      qa->template_texts = new_static_d_strings(n, texts);
      qa->template_index = new_static_hash_string(index);
    }
    qa->template_count = n;
  }
  if (index) free_hash_string(index);
  free_d_strings(texts, 0);
  free_d_string(line);
  close_file_locked_qix(f);
}

// The marker is written in addition to the header the part writes for itself, so the tag of a part
// that is present is read twice.
void write_optional(FILE* f, uint32_t tag, void* part) { write_uint32_stream(f, part ? tag : NONE); }

// Reads the marker of an optional part: 1 when the part follows (its own
// header comes next), 0 when it is absent, -1 when the stream ends.
int32_t part_follows(FILE* f, uint32_t tag) {
  uint32_t word;
  if (!read_uint32_checked_stream(f, &word)) return -1;
  // Any word other than the expected tag counts as absent, not only NONE.
  return word == tag ? 1 : 0;
}

void free_answer(search_qa_answer* a) {
  if (!a) return;
  free_d_string(a->query);
  free_d_string(a->answer_type);
  free_d_string(a->third);
  free_d_string(a->label);
  free_d_string(a->value_type);
  free_mem(a);
}

// The release rule of every record here: true when the caller frees now.
template <class T>
bool last_release(T* r, int32_t owner) {
  // A call with a different owner number changes nothing, not even the count.
  if (!r || (int32_t)r->owner != owner) return false;
  // With a count of 2, the first release lowers it to 1 and returns false; the second returns true
  // and leaves the freeing to the caller.
  if (r->refcount > 1) {
    r->refcount--;
    return false;
  }
  return true;
}

}  // namespace

// Returns 1 only when the output file was written and closed without error. A part whose loader
// returns null is written as absent and does not stop the build.
int32_t build_search_qa(const char* output_path, const char* config_path) {
  FILE* config = config_path ? open_stream(config_path, "r") : nullptr;
  if (!config) return 0;
  d_string* values[KEY_COUNT] = {};
  d_string* line = new_d_string(256);
  bool ok = line != nullptr;
  // After the first failed allocation the remaining entries stay null, and the reading loop below
  // is skipped.
  for (d_string*& v : values) ok = ok && (v = new_d_string(100));
  while (ok && read_line_d_string(line, config)) {
    if (!line->len) continue;
    int k = 0;
    while (k < KEY_COUNT && strncmp(line->buf, KEYS[k], strlen(KEYS[k])) != 0) k++;
    // An unknown key is reported, but the rest of the configuration is still read.
    if (k == KEY_COUNT) {
      REPORT_ERROR(ERR_ERROR, "Incorrect syntax on line %s in configuration file %s.", line->buf, config_path);
      continue;
    }
    // The value starts right behind the colon, with any blanks kept. When a key is repeated, the
    // last line wins.
    set_d_string(values[k], line->buf + strlen(KEYS[k]));
  }
  close_file_locked_qix(config);
  search_qa* qa = ok ? new_search_qa() : nullptr;
  int32_t written = 0;
  if (qa) {
    qa->concept_set = load_concepts(values[KEY_CONCEPTS]->buf);
    qa->question = load_lei_d(values[KEY_QUESTION]->buf);
    // This path and the next may be missing from the configuration; the other files are opened
    // whatever their value holds.
    if (values[KEY_ANSWER]->len) qa->answer = load_lei_d(values[KEY_ANSWER]->buf);
    if (values[KEY_TO_ANSWER]->len) qa->question_to_answer = read_predicate_table(values[KEY_TO_ANSWER]->buf);
    qa->question_to_query = read_predicate_table(values[KEY_TO_QUERY]->buf);
    read_templates(qa, values[KEY_TEMPLATES]->buf);
    FILE* out = output_path ? open_stream(output_path, "wb") : nullptr;
    if (out) {
      // An outer header comes before the object's own: the word 1, then the tag. load_search_qa
      // reads exactly these two words before it calls read_search_qa.
      write_header_stream(out, 1, SEARCH_QA_TAG);
      write_search_qa(out, qa);
      // Buffered output may only fail when it is flushed, so the result of the close decides
      // whether the file counts as written.
      written = close_file_locked_qix(out) == 0 ? 1 : 0;
    }
    free_search_qa(qa, 0);
  }
  for (d_string* v : values) free_d_string(v);
  free_d_string(line);
  return written;
}

void write_search_qa(FILE* f, search_qa* qa) {
  // When an older layout is asked for, the record is marked version 1 and ends after the two
  // predicate tables. The version word tells the reader whether a template section follows.
  const bool with_templates = !wants_layout_before(TEMPLATES_DATE);
  write_header_stream(f, SEARCH_QA_TAG, with_templates ? SEARCH_QA_VERSION : 1);
  write_optional(f, CONCEPTS_TAG, qa->concept_set);
  if (qa->concept_set) write_concepts(f, qa->concept_set);
  write_optional(f, LEI_D_TYPE, qa->question);
  if (qa->question) write_lei_d(f, qa->question);
  write_optional(f, LEI_D_TYPE, qa->answer);
  if (qa->answer) write_lei_d(f, qa->answer);
  write_optional(f, TABLE_TAG, qa->question_to_answer);
  if (qa->question_to_answer) write_static_hash_string(f, qa->question_to_answer);
  write_optional(f, TABLE_TAG, qa->question_to_query);
  if (qa->question_to_query) write_static_hash_string(f, qa->question_to_query);
  if (!with_templates) return;
  write_uint32_stream(f, qa->template_count);
  // A zero count ends the record. The reader likewise expects texts and index only for a count
  // above zero.
  if (qa->template_count == 0) return;
  // All automata come first, then the texts, then the index; the reader depends on this order.
  for (uint32_t i = 0; i < qa->template_count; i++) FSO_write((fsobject*)get_ptr_array(qa->templates, i), f);
  write_static_d_strings(f, qa->template_texts);
  write_static_hash_string(f, qa->template_index);
}

search_qa* read_search_qa(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (version != 1 && version != 2) {
    // Two zero words are reported as a wrong file type, any other unsupported version with its
    // number.
    if (tag == 0 && version == 0)
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    else
      REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  search_qa* qa = new_search_qa();
  if (!qa) return nullptr;
  // cut: a word of this record is missing or disagrees with the parts read;
  // a part's own reader reports its own faults.
  bool ok = true, cut = false;
  int32_t r = 0;
  // Once something has failed this returns false without reading, so the lines below fall through
  // and the first fault is the one that counts.
  auto follows = [&](uint32_t part_tag) {
    if (!ok) return false;
    r = part_follows(f, part_tag);
    if (r < 0) ok = false, cut = true;
    return r > 0;
  };
  if (follows(CONCEPTS_TAG)) ok = (qa->concept_set = read_concepts(f)) != nullptr;
  // Question and answer engines carry the same tag, so only their position tells them apart.
  if (follows(LEI_D_TYPE)) ok = (qa->question = read_lei_d(f)) != nullptr;
  if (follows(LEI_D_TYPE)) ok = (qa->answer = read_lei_d(f)) != nullptr;
  if (follows(TABLE_TAG)) ok = (qa->question_to_answer = read_static_hash_string(f)) != nullptr;
  if (follows(TABLE_TAG)) ok = (qa->question_to_query = read_static_hash_string(f)) != nullptr;
  if (ok && version == 2) {
    uint32_t n = 0;
    if (!read_uint32_checked_stream(f, &n)) ok = false, cut = true;
    // Automata are read one by one as the stream holds them: a count the file
    // cannot back ends at its first missing automaton.
    for (uint32_t i = 0; ok && i < n; i++) {
      fsobject* a = read_internal_fsobject(f);
      ok = a && set_ptr_array(qa->templates, i, a);
      if (a && !ok) release_or_destroy_fso(a);
      // Raised one by one, so the count always equals the number of automata stored so far.
      if (ok) qa->template_count = i + 1;
    }
    if (ok && n > 0) {
      ok = (qa->template_texts = read_static_d_strings(f)) != nullptr &&
           (qa->template_index = read_static_hash_string(f)) != nullptr;
      // The texts must match the automata one to one; otherwise a template number valid for one
      // could lie past the end of the other.
      if (ok && qa->template_texts->count != n) ok = false, cut = true;
    }
  }
  if (!ok) {
    if (cut) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // Whatever was read before the fault is released here, since each part is tested for null.
    free_search_qa(qa, 0);
    return nullptr;
  }
  return qa;
}

search_qa* load_search_qa(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  search_qa* qa = nullptr;
  uint32_t first = 0, second = 0;
  // If the stream ends early, second is still 0 or the word that was read, so the message below
  // has a defined number to print.
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &second) || second != SEARCH_QA_TAG)
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type (%u)\n", path, second);
  else
    qa = read_search_qa(f);
  close_file_locked_qix(f);
  return qa;
}

void free_search_qa(search_qa* qa, int32_t owner) {
  if (!last_release(qa, owner)) return;
  if (qa->templates) {
    // Goes by the array's size and skips empty slots, so it does not depend on template_count,
    // which read_templates sets only at its end.
    for (uint32_t i = 0; i < qa->templates->size; i++) {
      fsobject* a = (fsobject*)get_ptr_array(qa->templates, i);
      if (a) release_or_destroy_fso(a);
    }
    free_array(qa->templates);
  }
  // The parts carry owner numbers of their own, so each is released with the number stored in it
  // and not with the owner passed to this function.
  if (qa->template_texts) free_static_d_strings(qa->template_texts, (int32_t)qa->template_texts->owner);
  if (qa->template_index) release_static_hash_string(qa->template_index, qa->template_index->owner);
  if (qa->concept_set) free_concepts(qa->concept_set, (uint32_t)qa->concept_set->owner);
  if (qa->question) free_lei_d(qa->question, qa->question->owner);
  if (qa->answer) free_lei_d(qa->answer, qa->answer->owner);
  if (qa->question_to_answer) release_static_hash_string(qa->question_to_answer, qa->question_to_answer->owner);
  if (qa->question_to_query) release_static_hash_string(qa->question_to_query, qa->question_to_query->owner);
  free_search_scraper(qa->scraper);
  free_d_string(qa->scraper_file);
  free_mem(qa);
}

void set_scraper_kind_search_qa(search_qa* qa, int32_t kind) {
  if (!qa) return;
  // A cached scraper fits only the kind it was made for, so a change of kind drops it; setting the
  // same kind again keeps it.
  if (qa->scraper && kind != qa->scraper_kind) {
    free_search_scraper(qa->scraper);
    qa->scraper = nullptr;
  }
  qa->scraper_kind = kind;
}

void set_scraper_file_search_qa(search_qa* qa, const char* name) {
  if (!qa || !name) return;
  // Stored even when no scraper exists yet or another kind is in use.
  set_d_string(qa->scraper_file, name);
  // A cached canned-results scraper reads the new file from its next search.
  if (qa->scraper && qa->scraper_kind == SCRAPER_FAKE) set_file_fake_search_scraper(qa->scraper, name);
}

search_qa_settings* new_search_qa_settings(void) {
  search_qa_settings* s = (search_qa_settings*)alloc_zeroed_mem(sizeof(search_qa_settings));
  if (!s) return nullptr;
  s->refcount = 1;
  if (!(s->context = new_concepts_context())) {
    // Freed directly, because free_search_qa_settings reads the owner through the context pointer,
    // which is null here.
    free_mem(s);
    return nullptr;
  }
  return s;
}

void free_search_qa_settings(search_qa_settings* s, int32_t owner) {
  if (!last_release(s, owner)) return;
  free_concepts_context(s->context, s->context->owner);
  free_mem(s);
}

search_qa_workspace* new_search_qa_workspace(void) {
  search_qa_workspace* w = (search_qa_workspace*)alloc_zeroed_mem(sizeof(search_qa_workspace));
  if (!w) return nullptr;
  w->refcount = 1;
  // The chain stops at the first failure and the later fields stay null, which the free function
  // tests for before each release that reads an owner.
  bool ok = (w->scratch = new_scratch_pool()) && (w->concepts_work = new_concepts_workspace()) &&
            (w->question_work = new_lei_work()) && (w->answer_work = new_lei_work()) &&
            (w->facts = new_lei_result()) && (w->fact_settings = new_lei_context(0)) &&
            (w->template_engine = new_lei_d()) && (w->template_work = new_lei_work()) &&
            (w->trace_queries = new_d_string(100)) && (w->trace_listing = new_d_string(100));
  if (!ok) {
    free_search_qa_workspace(w, nullptr, 0);
    return nullptr;
  }
  return w;
}

void free_search_qa_workspace(search_qa_workspace* w, search_qa* qa, int32_t owner) {
  if (!last_release(w, owner)) return;
  if (w->scratch) release_scratch_pool(w->scratch, 0);
  if (w->concepts_work) free_concepts_workspace(w->concepts_work, 0);
  // A work state is released together with the engine it belongs to, so the caller passes the
  // search_qa the workspace was used with. During construction there is none yet, and null is
  // passed on.
  if (w->question_work) free_lei_work(w->question_work, qa ? qa->question : nullptr, w->question_work->owner);
  if (w->answer_work) free_lei_work(w->answer_work, qa ? qa->answer : nullptr, w->answer_work->owner);
  // Comes before the release of template_engine below, because it still needs that engine.
  if (w->template_work) free_lei_work(w->template_work, w->template_engine, w->template_work->owner);
  if (w->facts) free_lei_result(w->facts, w->facts->owner);
  if (w->fact_settings) free_lei_context(w->fact_settings, w->fact_settings->owner);
  if (w->template_engine) free_lei_d(w->template_engine, w->template_engine->owner);
  free_d_string(w->trace_queries);
  free_d_string(w->trace_listing);
  free_mem(w);
}

search_qa_answers* new_search_qa_answers(void) {
  search_qa_answers* a = (search_qa_answers*)alloc_zeroed_mem(sizeof(search_qa_answers));
  if (!a) return nullptr;
  a->refcount = 1;
  if (!(a->answers = new_ptr_array(10))) {
    free_mem(a);
    return nullptr;
  }
  return a;
}

void free_search_qa_answers(search_qa_answers* a, int32_t owner) {
  if (!last_release(a, owner)) return;
  // Runs to allocated and not to count: records beyond count are kept for reuse and would
  // otherwise leak.
  for (uint32_t i = 0; i < a->allocated; i++) free_answer((search_qa_answer*)get_ptr_array(a->answers, i));
  free_array(a->answers);
  free_mem(a);
}

search_qa_result* new_search_qa_result(concepts* set) {
  search_qa_result* r = (search_qa_result*)alloc_zeroed_mem(sizeof(search_qa_result));
  if (!r) return nullptr;
  if (!(r->results = new_search_scraper_results()) || !(r->concept_matches = new_concepts_result(set)) ||
      !(r->answers = new_qa_query_record())) {
    free_search_qa_result(r);
    return nullptr;
  }
  return r;
}

// This record has no owner or reference count, so the first call frees it.
void free_search_qa_result(search_qa_result* r) {
  if (!r) return;
  free_search_scraper_results(r->results);
  if (r->concept_matches) free_concepts_result(r->concept_matches, 0);
  free_qa_query_record(r->answers);
  free_mem(r);
}

void write_search_qa_result(d_string* text, search_qa_result* r) {
  if (!text || !r) return;
  write_qa_answers_qix(r->answers, text);
}

// Internal: a cleared answer record, reused when one was made before; null
// when no memory.
search_qa_answer* next_answer_search_qa(search_qa_answers* list) {
  search_qa_answer* a = nullptr;
  // Records are reused in order. With 3 allocated and count set back to 0, the next three calls
  // hand out records 0 to 2 again and the fourth makes a new one. Pointers from the earlier round
  // then show the new contents.
  if (list->count < list->allocated) {
    a = (search_qa_answer*)get_ptr_array(list->answers, list->count);
  } else {
    a = (search_qa_answer*)alloc_zeroed_mem(sizeof(search_qa_answer));
    if (!a) return nullptr;
    a->refcount = 1;
    if (!(a->query = new_d_string(64)) || !(a->answer_type = new_d_string(16)) || !(a->third = new_d_string(16)) ||
        !(a->label = new_d_string(16)) || !(a->value_type = new_d_string(16)) ||
        !set_ptr_array(list->answers, list->allocated, a)) {
      // The record is not in the list when any of these steps fails, so it is freed here, and
      // neither count has moved.
      free_answer(a);
      return nullptr;
    }
    list->allocated++;
  }
  list->count++;
  // New and reused records both pass through these resets. A field added to the record must be
  // reset here too, or it would carry a value over from an earlier answer.
  reset_d_string(a->query);
  reset_d_string(a->answer_type);
  reset_d_string(a->third);
  reset_d_string(a->label);
  reset_d_string(a->value_type);
  a->document_limit = 0;
  a->label_flag = 0;
  a->template_flag = 0;
  return a;
}
