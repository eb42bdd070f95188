/*
 * Turns a question into query terms and a text automaton by way of templates. The rule engine
 * extracts facts from the question, and the predicate of fact 0 is the key into the query,
 * constraint and automaton tables. The filled query is read into the question's term list, and the
 * fact's arguments expand the labels of the chosen automaton, whose text goes into the question's
 * transformation. The helpers share the workspace's facts, token list and text slots, so the
 * engine must be bound and the extraction run before any template is filled.
 */
#include "search/qa/templates/templates.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/records/question_record.h"
#include "search/qa/transform/transformation.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/lei_work.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// Slots of the workspace texts, which the helpers overwrite freely: read_into uses A to C,
// fill_template C, argument_text B to D. The predicate has its own slot because it must outlive
// all of them. A caller must not pass a helper a string held in a slot that the helper uses.
enum { TEXT_A, TEXT_B, TEXT_C, TEXT_D, TEXT_PREDICATE };

// True for ASCII capitals only, so a digit or an underscore fails. The empty string passes too,
// which is why token_text tests for it first.
bool is_concept_name(const char* s) {
  for (; *s; s++)
    if (*s < 'A' || *s > 'Z') return false;
  return true;
}

// The text stored for one token of a plain segment.
void token_text(d_string* out, const char* token) {
  if (!*token) {
    set_d_string(out, "_");
  } else if (is_concept_name(token)) {
    set_d_string(out, token);
    append_char_d_string(out, '_');
  } else {
    tolower_d_string_case(out, token);
  }
}

// Reads a query string into q's term list (emptied first).
void read_into(question_record* q, const char* text, qqd* d, tokenizer_o* tokenizer, template_workspace* w) {
  // k is the term position and l the alternative within it. A plain token moves k on by itself and
  // '&' moves it again, so "born&(in|at)" stores born at position 0 and in and at as alternatives
  // 0 and 1 of position 2. Only the terms are emptied here: set names are added to those q already
  // holds.
  term_list_record* t = q->terms;
  empty_term_list_record(t);
  d_string* piece = w->texts[TEXT_A];
  d_string* stored = w->texts[TEXT_B];
  d_string* info = w->texts[TEXT_C];
  size_t n = strlen(text);
  size_t i = 0;
  uint32_t k = 0;
  while (i < n) {
    char c = text[i];
    if (c == '&') {
      k++;
      i++;
    } else if (c == '(') {
      i++;
      uint32_t l = 0;
      for (;;) {
        size_t j = i;
        while (j < n && text[j] != '|' && text[j] != ')') j++;
        if (j >= n) return;  // a group left open ends the reading
        // Alternatives are stored as written: they are not tokenized, lower-cased or checked
        // against the stop list.
        set_n_d_string(piece, text + i, j - i);
        set_term(t, k, l++, piece->buf);
        i = j + 1;
        if (text[j] == ')') break;
      }
    } else {
      size_t j = i;
      while (j < n && text[j] != '&') j++;
      set_n_d_string(piece, text + i, j - i);
      i = j;
      uint32_t count = fill_token_list(w->tokens, piece->buf, tokenizer);
      for (uint32_t m = 0; m < count; m++) {
        const char* token = get_text_token_list(w->tokens, m);
        if (!token) continue;
        // The stop list sees the token before its case is changed. A stopped token takes no
        // position, so the following tokens close up.
        if (d->stop && get_info_string_classifier(info, token, nullptr, d->stop)) continue;
        token_text(stored, token);
        set_term(t, k++, 0, stored->buf);
        // The trailing '_' is the mark token_text puts on a token in capitals, PERSON becoming
        // "PERSON_". The count rises only when the append succeeds, which keeps it in step with
        // the list.
        if (q->concept_set && q->all_sets && stored->len && stored->buf[stored->len - 1] == '_') {
          if (append_d_strings(q->set_names, stored->buf) != QB_ABSENT) q->set_name_count++;
        }
      }
    }
  }
}

tokenizer_o* engine_tokenizer(qqd* d) { return d && d->engine ? get_tokenizer_lei_d(d->engine) : nullptr; }

// Fills out from the template of key in t with fact 0; empty without either.
void fill_template(d_string* out, static_hash_string* t, const char* key, template_workspace* w, qqd* d) {
  reset_d_string(out);
  d_string* templ = w->texts[TEXT_C];
  if (!t || get_svalue_static_hash_string(templ, key, t) == QB_ABSENT) return;
  expand_template_lei_result(out, templ->buf, 0, w->facts, d->engine, nullptr);
}

// "$TYPE=tok/tok|$TYPE=..." of fact 0, the values tokenized and lower-cased.
void argument_text(d_string* out, template_workspace* w, qqd* d, tokenizer_o* tokenizer) {
  // An argument PERSON with the value "John Smith" gives "$PERSON=john/smith", and a second
  // argument follows after '|'. Without a tokenizer the values stay empty but the names are still
  // written.
  reset_d_string(out);
  d_string* name = w->texts[TEXT_B];
  d_string* value = w->texts[TEXT_C];
  d_string* lower = w->texts[TEXT_D];
  uint32_t args = get_nb_arguments_lei_result(0, w->facts);
  if (args == QB_ABSENT) return;
  for (uint32_t j = 0; j < args; j++) {
    reset_d_string(name);
    reset_d_string(value);
    get_argument_lei_result(name, value, 0, j, w->facts, d->engine);
    if (j) append_char_d_string(out, '|');
    append_printf_d_string(out, "$%s=", name->buf);
    uint32_t count = tokenizer ? fill_token_list(w->tokens, value->buf, tokenizer) : 0;
    for (uint32_t m = 0; m < count; m++) {
      const char* token = get_text_token_list(w->tokens, m);
      if (!token) continue;
      if (m) append_char_d_string(out, '/');
      tolower_d_string_case(lower, token);
      append_d_string(out, lower->buf);
    }
  }
}

// Makes e the engine of the workspace's fact work. The work keeps token states
// of the engine's tokenizer, so it is released against that engine: the
// workspace holds a reference on it, and a work used with another engine is
// released against the old one and made again. False when no memory.
bool bind_engine(template_workspace* w, lei_d* e) {
  if (w->engine == e) return w->work != nullptr;
  if (w->engine) {
    // The old work needs its engine to be released, so it goes before the reference on that engine
    // is dropped.
    free_lei_work(w->work, w->engine, 0);
    w->work = new_lei_work();
    free_lei_d(w->engine, 0);
    w->engine = nullptr;
  }
  if (!w->work) return false;
  // A count of 0 must end at 2, for the holder and this workspace. A bare increment would leave 1,
  // which reads as a single holder, and the first release would free the engine under the other.
  if (e->refcount == 0) e->refcount = 1;  // counts 0 and 1 both mean a single holder
  e->refcount++;
  w->engine = e;
  return true;
}

}  // namespace

qa_text_pair* new_qa_text_pair(void) {
  qa_text_pair* p = (qa_text_pair*)alloc_zeroed_mem(sizeof(qa_text_pair));
  if (!p) return nullptr;
  p->first = new_d_string(100);
  p->second = new_d_string(100);
  if (!p->first || !p->second) {
    free_qa_text_pair(p);
    return nullptr;
  }
  return p;
}

void free_qa_text_pair(qa_text_pair* p) {
  if (!p) return;
  free_d_string(p->first);
  free_d_string(p->second);
  free_mem(p);
}

template_workspace* new_template_workspace(void) {
  // The zeroed block leaves the count and owner at 0 and the engine and automaton null until a
  // question needs them, so a half-built workspace can go through the normal release below.
  template_workspace* w = (template_workspace*)alloc_zeroed_mem(sizeof(template_workspace));
  if (!w) return nullptr;
  w->scratch = new_scratch_pool();
  w->offsets = new_match_offsets_classifier();
  w->facts = new_lei_result();
  w->work = new_lei_work();
  w->settings = new_lei_context(2);
  w->trace = new_qa_text_pair();
  w->tokens = new_token_list();
  bool ok = w->scratch && w->offsets && w->facts && w->work && w->settings && w->trace && w->tokens;
  for (d_string*& s : w->texts) {
    s = new_d_string(100);
    ok = ok && s;
  }
  if (!ok) {
    free_template_workspace(w, 0);
    return nullptr;
  }
  return w;
}

void free_template_workspace(template_workspace* w, int32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->refcount >= 2) {
    w->refcount--;
    return;
  }
  release_scratch_pool(w->scratch, 0);
  free_match_offsets_classifier(w->offsets, 0);
  free_lei_result(w->facts, 0);
  // Same order as in bind_engine: the work is released against the engine while the workspace
  // still holds its reference.
  if (w->work) free_lei_work(w->work, w->engine, 0);
  if (w->engine) free_lei_d(w->engine, 0);
  free_lei_context(w->settings, 0);
  if (w->automaton) release_or_destroy_fso(w->automaton);
  free_qa_text_pair(w->trace);
  for (d_string* s : w->texts) free_d_string(s);
  free_token_list(w->tokens, nullptr, 0);
  free_mem(w);
}

// answer_with_template writes the trace only when the flag is set and it gets far enough, so
// without this call the texts of an earlier question remain.
void reset_template_trace(template_workspace* w) {
  if (!w || !w->trace) return;
  reset_d_string(w->trace->first);
  reset_d_string(w->trace->second);
}

// Returns 0 with q untouched when an argument or the engine's tokenizer is missing. A 1 means the
// text was read, even if an open group ended the reading early.
int32_t read_query_string(question_record* q, const char* text, qqd* d, template_workspace* w) {
  tokenizer_o* tokenizer = engine_tokenizer(d);
  if (!q || !text || !w || !tokenizer) return 0;
  read_into(q, text, d, tokenizer, w);
  return 1;
}

// Appends to out without emptying it. Each state is written, also one without arcs, and an arc
// shows its band 0 text, the labels of bands 1 and 2, and the state it leads to.
void write_fso_text_template(d_string* out, fsobject* f) {
  append_printf_d_string(out, "FSO[NB_STATES=%d;", (int32_t)f->nb_states);
  alph_o* symbols = f->getAlph(f, 0);
  uint32_t bands = f->spaceDim(f);
  d_string* label = new_d_string(100);
  d_string* lower = new_d_string(100);
  fso_iter* it = f->getTransX(f);
  for (uint32_t s = 0; s < f->nb_states; s++) {
    uint32_t type = f->stateType ? f->stateType(f, s) : 0;
    append_printf_d_string(out, "(STATE=%d,TYPE=%d):", (int32_t)s, (int32_t)type);
    for (fso_iter* t = it ? f->firstTransX(f, it, s) : nullptr; t; t = f->nextTransX(f, t)) {
      reset_d_string(label);
      if (symbols) str_alph_o(symbols, label, f->labelX(f, t, 0));
      bool has_lower = false;
      // Only a label with an ASCII lower-case letter is lower-cased: "Smith" becomes "smith",
      // while a concept mark such as "PERSON_" keeps its capitals.
      for (uint64_t i = 0; i < label->len; i++) has_lower = has_lower || (label->buf[i] >= 'a' && label->buf[i] <= 'z');
      const char* text = label->buf ? label->buf : "";
      if (has_lower) {
        tolower_d_string_case(lower, text);
        text = lower->buf;
      }
      // A band the automaton lacks is printed as QB_ABSENT, so an arc has the same number of
      // fields whatever the band count.
      int32_t b1 = bands > 1 ? (int32_t)f->labelX(f, t, 1) : (int32_t)QB_ABSENT;
      int32_t b2 = bands > 2 ? (int32_t)f->labelX(f, t, 2) : (int32_t)QB_ABSENT;
      append_printf_d_string(out, "-\"%s\":%d:%d->%d;", text, b1, b2, (int32_t)f->arrStateX(f, t));
    }
  }
  if (it) f->freeTransX(f, it);
  append_char_d_string(out, ']');
  free_d_string(label);
  free_d_string(lower);
}

int32_t answer_with_template(question_record* q, qqd* d, template_workspace* w) {
  if (!q || !d || !d->engine || !w || !bind_engine(w, d->engine)) return 0;
  w->settings->whole_text = 1;
  extract_lei(w->facts, q->question->buf ? q->question->buf : "", d->engine, w->settings, w->work);
  if (get_nb_facts_lei_result(w->facts) == 0) return 0;
  d_string* predicate = w->texts[TEXT_PREDICATE];
  reset_d_string(predicate);
  if (!get_predicate_lei_result(predicate, 0, w->facts, d->engine)) return 0;
  // A predicate without a query template ends here, before anything in q has been changed.
  if (find_static_hash_string(predicate->buf, d->queries) == QB_ABSENT) return 0;
  // A string of its own, not a workspace slot, since the helpers it is passed to overwrite the
  // slots. It holds the filled query first and the argument list later.
  d_string* filled = new_d_string(100);
  if (!filled) return 0;
  fill_template(filled, d->queries, predicate->buf, w, d);
  fill_template(q->constraint, d->constraints, predicate->buf, w, d);
  tokenizer_o* tokenizer = engine_tokenizer(d);
  if (tokenizer) {
    d_string* query = new_copy_d_string(filled->buf ? filled->buf : "");
    if (query) read_into(q, query->buf, d, tokenizer, w);
    free_d_string(query);
  } else {
    empty_term_list_record(q->terms);
  }
  d_string* dump = w->texts[TEXT_B];
  reset_d_string(dump);
  dump_term_list(dump, q->terms);
  // The trace must be copied now: argument_text reuses both the slot of the dump and the filled
  // string.
  if (w->trace_flag) {
    set_d_string(w->trace->first, filled->buf ? filled->buf : "");
    append_d_string(w->trace->first, "\n\n");
    append_d_string(w->trace->first, dump->buf ? dump->buf : "");
  }
  // From here on a failure leaves q with its new terms and constraint but without the ready kind,
  // and its transformation text stays as it was.
  uint32_t index = find_static_hash_string(predicate->buf, d->template_index);
  if (index == QB_ABSENT || index >= d->template_count || !d->templates->items[index]) {
    REPORT_ERROR(ERR_WARNING, "No template associated to that predicate %s", predicate->buf);
    free_d_string(filled);
    return 0;
  }
  fsobject* templ = (fsobject*)d->templates->items[index];
  argument_text(filled, w, d, tokenizer);
  // The automaton is kept from question to question and emptied before it is filled again, so that
  // states of the previous question do not mix with the new ones.
  if (w->automaton) {
    w->automaton->clearFSO(w->automaton);
  } else {
    w->automaton = new_fso_like(templ, 1);
  }
  if (!w->automaton || !expand_labels_fso(w->automaton, templ, filled->buf ? filled->buf : "", 0)) {
    free_d_string(filled);
    return 0;
  }
  transformation_holder* h = q->transformation;
  // The writer only appends, so the previous text has to go first.
  reset_d_string(h->primary);
  write_fso_text_template(h->primary, w->automaton);
  h->second_flag = 0;
  if (w->trace_flag) set_d_string(w->trace->second, h->primary->buf);
  // Success is told by this kind, set once the transformation is written; the return value is 0 on
  // this path as well.
  q->kind = QUESTION_KIND_READY;
  free_d_string(filled);
  return 0;
}
