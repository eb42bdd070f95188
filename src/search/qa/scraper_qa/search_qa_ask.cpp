// Asking: a question's facts become scraper queries; the results' abstracts
// give candidate answers, ranked by the number of results that give them.
#include <string.h>
#include <strings.h>

#include "search/qa/qa_record/qa_record.h"
#include "search/qa/scraper_qa/search_qa.h"
#include "search/qa/scraper/search_scraper.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_listing.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "base/static_tables/static_d_strings.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_names.h"
#include "extract/concepts/concepts_result.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_rules.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

// Null means no record could be had: the loop over query alternatives then stops, and the "who "
// fallback is not applied.
search_qa_answer* next_answer_search_qa(search_qa_answers* list);

namespace {

// Lookups return this for a missing key, and an argument count can be this too, so a count is
// tested against it before it bounds a loop.
constexpr uint32_t NONE = 100000000;
constexpr int32_t DOCUMENT_LIMIT = 20;

// out = the argument text of fact i: "$TYPE=token/token|$TYPE=..." with the
// values split by the concepts object's tokenizer; without one each value
// is taken whole.
void argument_text(d_string* out, uint32_t i, search_qa* qa, search_qa_workspace* w) {
  // Emptied first, so the caller gets an empty text when no temporary string can be had. With a
  // tokenizer that cuts at spaces, a CITY argument "New York" followed by a YEAR argument "1990"
  // gives "$CITY=New/York|$YEAR=1990".
  reset_d_string(out);
  d_string* name = get_tmp_d_string(w->scratch);
  d_string* value = get_tmp_d_string(w->scratch);
  if (!name || !value) return;
  tokenizer_o* tk = qa->concept_set ? get_tokenizer_concepts(qa->concept_set) : nullptr;
  uint32_t n = get_nb_arguments_lei_result(i, w->facts);
  for (uint32_t j = 0; n != NONE && j < n; j++) {
    get_argument_lei_result(name, value, i, j, w->facts, qa->question);
    if (j > 0) append_char_d_string(out, '|');
    append_char_d_string(out, '$');
    append_d_string(out, name->buf);
    append_char_d_string(out, '=');
    if (!tk) {
      append_d_string(out, value->buf);
      continue;
    }
    tkzo_state* state = new_state_tokenizer_o(tk);
    // Without a state the value is left out, but the "$TYPE=" already written stays.
    if (!state) continue;
    bool first = true;
    // The walk uses its own pointer because s is null when it ends, while state must still be
    // there to be freed.
    for (tkzo_state* s = first_token_tokenizer_o(tk, state, value->buf); s;
         s = next_token_tokenizer_o(tk, s, value->buf)) {
      if (!first) append_char_d_string(out, '/');
      append_d_string(out, s->text ? s->text->buf : "");
      first = false;
    }
    free_state_tokenizer_o(tk, state, 0);
  }
  release_tmp_d_string(w->scratch, name);
  release_tmp_d_string(w->scratch, value);
}

// Takes a counted reference on a record whose release frees below a count of 2.
template <class T>
T* share(T* object, uint32_t& count) {
  // A count of 0 stands for one holder, so it goes to 2, not 1. At 1 the first release would free
  // the object under the other holder, since a release frees below 2.
  count = (count < 1 ? 1 : count) + 1;
  return object;
}

// A template engine holds rules, relations and the question engine's concept
// set; it reads abstracts through the question engine's tokenizer and
// morphology, which it shares (counted) with that engine.
void share_text_path(lei_d* engine, lei_d* question) {
  // The template engine is reused from question to question, so it may already hold this
  // tokenizer. Comparing the pointers first keeps the count from rising with each template
  // applied; a different one is released before it is replaced.
  if (engine->tokenizer != question->tokenizer) {
    if (engine->tokenizer) free_tokenizer_o(engine->tokenizer, 0);
    engine->tokenizer = question->tokenizer ? share(question->tokenizer, question->tokenizer->ref_count) : nullptr;
  }
  if (engine->morphology != question->morphology) {
    if (engine->morphology) free_mdic(engine->morphology, 0);
    engine->morphology = question->morphology ? share(question->morphology, question->morphology->refcount) : nullptr;
  }
}

// Fills the workspace's template engine from template index with the
// argument text; 1 when the answer list now has it.
int32_t apply_template(search_qa_answers* answers, uint32_t index, const char* arguments, search_qa* qa,
                       search_qa_workspace* w) {
  // An index outside the template list is treated like a missing automaton. On such a failure the
  // answer list keeps a null template engine, and the search then picks its candidates by label or
  // concept type.
  fsobject* automaton = index < qa->template_count ? (fsobject*)get_ptr_array(qa->templates, index) : nullptr;
  const char* text = qa->template_texts ? get_static_d_strings(index, qa->template_texts) : nullptr;
  if (!automaton || !text || !qa->question) return 0;
  if (set_question_rules_lei_d(w->template_engine, automaton, arguments, text, qa->question) != 1) return 0;
  // Done after the rules are filled in, so that whatever tokenizer and morphology the engine has
  // by then give way to those of the question engine.
  share_text_path(w->template_engine, qa->question);
  // The list only borrows the engine: the next template applied in this workspace refills it, so
  // the searches of one question must be run before another question is analysed there.
  answers->template_engine = w->template_engine;
  return 1;
}

// Candidate answers and their counts, in the order first seen.
struct candidates {
  // The three arrays run in parallel: entry i of each describes the same candidate, and only
  // entries below n are valid.
  d_strings* texts;
  int_array* counts;
  int_array* firsts;  // collected index of the result that gave it first
  uint32_t n;
};

// Texts are compared byte for byte, so "Paris" and "paris" are two candidates. Null and empty
// texts are ignored.
void record(candidates* c, const char* text, uint32_t result) {
  if (!text || !*text) return;
  for (uint32_t i = 0; i < c->n; i++) {
    if (strcmp(get_d_strings(nullptr, c->texts, i), text) != 0) continue;
    if ((uint32_t)get_int_array(c->firsts, i) != result)
      set_int_array(c->counts, i, get_int_array(c->counts, i) + 1);
    return;
  }
  // The new entry is written at index n, and n grows only when all three writes succeed. A failed
  // write thus leaves a partial entry that no loop reaches.
  if (!set_d_strings(c->texts, c->n, text) || !set_int_array(c->counts, c->n, 1) ||
      !set_int_array(c->firsts, c->n, (int32_t)result))
    return;
  c->n++;
}

// Text, count and first result move together; swapping only some of them would attach a candidate
// to another one's document.
void swap_candidates(candidates* c, uint32_t i, uint32_t j) {
  swap_d_strings(c->texts, i, j);
  int32_t t = get_int_array(c->counts, i);
  set_int_array(c->counts, i, get_int_array(c->counts, j));
  set_int_array(c->counts, j, t);
  t = get_int_array(c->firsts, i);
  set_int_array(c->firsts, i, get_int_array(c->firsts, j));
  set_int_array(c->firsts, j, t);
}

}  // namespace

// Each query alternative of each fact becomes one answer record. A predicate found in the label
// table sets the label mode; otherwise a template may be applied. A return of 0 can still leave
// queries in the list, when facts gave queries but neither a label nor a template was found.
int32_t analyze_question_search_qa(search_qa_answers* answers, const char* question, search_qa* qa,
                                   search_qa_settings* settings, search_qa_workspace* w) {
  if (!answers || !question || !qa || !settings || !w) return 0;
  answers->count = 0;
  answers->template_engine = nullptr;
  if (settings->trace) reset_d_string(w->trace_queries);
  // Facts of the previous question must go even when there is no question engine; the loop below
  // then sees none and only the "who " fallback is left.
  clear_lei_result(w->facts);
  if (qa->question) {
    w->fact_settings->whole_text = 1;
    extract_lei(w->facts, question, qa->question, w->fact_settings, w->question_work);
  }
  d_string* predicate = get_tmp_d_string(w->scratch);
  d_string* value = get_tmp_d_string(w->scratch);
  d_string* filled = get_tmp_d_string(w->scratch);
  d_string* alternative = get_tmp_d_string(w->scratch);
  d_string* arguments = get_tmp_d_string(w->scratch);
  d_string* taken[] = {predicate, value, filled, alternative, arguments};
  if (!predicate || !value || !filled || !alternative || !arguments) {
    for (d_string* t : taken)
      if (t) release_tmp_d_string(w->scratch, t);
    return 0;
  }
  bool recognised = false, first_alternative = true;
  const uint32_t facts = get_nb_facts_lei_result(w->facts);
  for (uint32_t i = 0; i < facts; i++) {
    if (!get_predicate_lei_result(predicate, i, w->facts, qa->question)) continue;
    // A fact whose predicate has no query text makes no answer record, so it cannot be recognised
    // either.
    if (!qa->question_to_query || get_svalue_static_hash_string(value, predicate->buf, qa->question_to_query) == NONE ||
        !value->len)
      continue;
    // Walks the alternatives between bars: "q1|q2" makes two records, the first from the text up
    // to the bar, the second from the rest, where no bar is found and the loop ends.
    for (const char* p = value->buf;;) {
      const char* bar = strchr(p, '|');
      set_n_d_string(alternative, p, bar ? (uint64_t)(bar - p) : strlen(p));
      reset_d_string(filled);
      expand_template_lei_result(filled, alternative->buf, i, w->facts, qa->question, nullptr);
      search_qa_answer* a = next_answer_search_qa(answers);
      if (!a) break;
      if (qa->question_to_answer &&
          get_svalue_static_hash_string(a->label, predicate->buf, qa->question_to_answer) != NONE) {
        // The table value is cut at its first colon: "CAPITAL:CITY" leaves the label "CAPITAL" and
        // the value type "CITY". The length is stored apart from the text, so it is set again,
        // here to 7.
        char* colon = strchr(a->label->buf, ':');
        if (colon) {
          set_d_string(a->value_type, colon + 1);
          *colon = 0;
          a->label->len = (uint64_t)(colon - a->label->buf);
        }
        a->label_flag = 1;
        recognised = true;
      } else if (first_alternative && qa->template_index) {
        // Reached only for the first query made for the whole question, not the first of each
        // fact, because the workspace has a single template engine. A label found for the
        // predicate takes precedence.
        uint32_t index = find_static_hash_string(predicate->buf, qa->template_index);
        if (index != NONE) {
          argument_text(arguments, i, qa, w);
          apply_template(answers, index, arguments->buf, qa, w);
          a->template_flag = 1;
          if (settings->trace) {
            fact_rules* rules = w->template_engine->facts;
            if (rules && rules->automaton)
              sprint_fso(w->trace_listing, rules->automaton);
            else
              reset_d_string(w->trace_listing);
          }
          recognised = true;
        }
      }
      // Cleared after a labelled alternative too, so a later fact cannot bring in a template once
      // any query has been prepared.
      first_alternative = false;
      if (settings->trace) {
        append_d_string(w->trace_queries, filled->buf);
        append_char_d_string(w->trace_queries, '\n');
      }
      set_d_string(a->query, filled->buf);
      a->document_limit = DOCUMENT_LIMIT;
      if (!bar) break;
      p = bar + 1;
    }
  }
  int32_t result = recognised ? 1 : 0;
  // The case of "who " is ignored and its four characters are dropped: "Who wrote Hamlet" becomes
  // the quoted query "wrote Hamlet". The record is added after any queries the facts have already
  // made.
  if (!recognised && strncasecmp(question, "who ", 4) == 0) {
    search_qa_answer* a = next_answer_search_qa(answers);
    if (a) {
      set_printf_d_string(a->query, "\"%s\"", question + 4);
      set_d_string(a->answer_type, "FULLNAME");
      a->document_limit = DOCUMENT_LIMIT;
      result = 1;
    }
  }
  for (d_string* t : taken) release_tmp_d_string(w->scratch, t);
  return result;
}

int32_t search_answers_search_qa(search_qa_result* result, search_qa_answers* answers, search_qa* qa,
                                 search_qa_settings* settings, search_qa_workspace* w) {
  if (!result || !answers || !qa || !settings || !w) return 0;
  // Both parts are emptied before the checks below, so a return of 0 does not leave the results or
  // answers of an earlier search.
  clear_search_scraper_results(result->results);
  clear_qa_query_record(result->answers);
  if (answers->count == 0) return 0;
  // Only kinds 1 to 6 have a scraper: no search is attempted for another.
  if (qa->scraper_kind < SCRAPER_FAKE || qa->scraper_kind > SCRAPER_WEB_P) return 0;
  // The scraper stays in qa for later searches. The canned file is handed over here because its
  // name may have been set before any scraper existed.
  if (!qa->scraper) {
    qa->scraper = new_kind_search_scraper(qa->scraper_kind);
    if (!qa->scraper) return 0;
    if (qa->scraper_kind == SCRAPER_FAKE) set_file_fake_search_scraper(qa->scraper, qa->scraper_file->buf);
  }
  // The count was checked above, so there is a first record.
  search_qa_answer* first = (search_qa_answer*)get_ptr_array(answers->answers, 0);
  const char* answer_type = first->answer_type->buf;

  // Every search is started before any list is read, so they run at once.
  ptr_array* lists = new_ptr_array(answers->count);
  if (!lists) return 0;
  for (uint32_t j = 0; j < answers->count; j++) {
    search_scraper_results* l = new_search_scraper_results();
    if (!l) break;
    set_ptr_array(lists, j, l);
    start_search_search_scraper(qa->scraper, ((search_qa_answer*)get_ptr_array(answers->answers, j))->query->buf, l);
  }
  // The first labelled record decides the label and value type for all abstracts, whichever query
  // brought them in.
  const search_qa_answer* labelled = nullptr;
  for (uint32_t j = 0; j < answers->count && !labelled; j++) {
    search_qa_answer* a = (search_qa_answer*)get_ptr_array(answers->answers, j);
    if (a->label_flag) labelled = a;
  }

  // The distinct results, by URL, in the order the lists give them.
  hash_string* seen = take_hash_string_scratch_pool(w->scratch);
  if (seen) clear_hash_string(seen);
  search_scraper_results* collected = result->results;
  for (uint32_t j = 0; j < answers->count; j++) {
    search_scraper_results* l = (search_scraper_results*)get_ptr_array(lists, j);
    // A slot is empty when the loop that starts the searches stopped early; the lists that were
    // made are still read and freed.
    if (!l) continue;
    const uint32_t n = count_search_scraper_results(l);
    // Without the table of seen URLs nothing is collected, so the search ends with no answers but
    // still returns 1.
    for (uint32_t k = 0; k < n && seen; k++) {
      const char* url = get_url_search_scraper_results(l, k);
      if (find_hash_string(url, seen) != NONE) continue;
      // The count before the add is the index the new result will get.
      set_hash_string(seen, url, collected->count);
      if (!add_search_scraper_results(collected)) break;
      set_url_search_scraper_results(collected, url);
      set_title_search_scraper_results(collected, get_title_search_scraper_results(l, k));
      set_abstract_search_scraper_results(collected, get_abstract_search_scraper_results(l, k));
    }
    free_search_scraper_results(l);
  }
  free_array(lists);
  if (seen) recycle_hash_string_scratch_pool(w->scratch, seen);

  // The count of 0 makes anything already in these recycled arrays irrelevant: entries are written
  // before they are read.
  candidates c = {take_string_table_scratch_pool(w->scratch), take_int_array_scratch_pool(w->scratch),
                  take_int_array_scratch_pool(w->scratch), 0};
  d_string* name = get_tmp_d_string(w->scratch);
  d_string* text = get_tmp_d_string(w->scratch);
  d_string* document = get_tmp_d_string(w->scratch);
  // One way of finding candidates serves the whole search: the template first, then the label,
  // then the concept type.
  const bool template_mode = answers->template_engine != nullptr;
  if (c.texts && c.counts && c.firsts && name && text && document) {
    w->fact_settings->whole_text = 1;
    for (uint32_t n = 0; n < collected->count; n++) {
      const char* abstract = get_abstract_search_scraper_results(collected, n);
      if (template_mode) {
        extract_lei(w->facts, abstract, answers->template_engine, w->fact_settings, w->answer_work);
        // Only the first argument of the first fact is taken, so an abstract gives at most one
        // candidate in this mode.
        uint32_t args = get_nb_arguments_lei_result(0, w->facts);
        if (get_nb_facts_lei_result(w->facts) > 0 && args != NONE && args >= 1 &&
            get_argument_lei_result(name, text, 0, 0, w->facts, answers->template_engine))
          record(&c, text->buf, n);
      } else if (labelled) {
        // A label without an answer engine yields no candidates; there is no fall back to concept
        // types.
        if (!qa->answer) continue;
        extract_lei(w->facts, abstract, qa->answer, w->fact_settings, w->answer_work);
        bool found = false;
        for (uint32_t f = 0; f < get_nb_facts_lei_result(w->facts) && !found; f++) {
          if (!get_predicate_lei_result(name, f, w->facts, qa->answer) || strcmp(name->buf, labelled->label->buf))
            continue;
          uint32_t args = get_nb_arguments_lei_result(f, w->facts);
          // name holds the predicate until it has been compared, then the type of each argument.
          // The first argument of the wanted type ends both loops, so one abstract gives at most
          // one candidate.
          for (uint32_t j = 0; args != NONE && j < args && !found; j++) {
            if (get_argument_lei_result(name, text, f, j, w->facts, qa->answer) &&
                strcmp(name->buf, labelled->value_type->buf) == 0) {
              record(&c, text->buf, n);
              found = true;
            }
          }
        }
      } else if (qa->concept_set) {
        extract_concepts(result->concept_matches, abstract, qa->concept_set, settings->context, w->concepts_work);
        const uint32_t found = get_nb_results_concepts_result(result->concept_matches);
        // Unlike the other two modes, one abstract can give several candidates here, one for each
        // concept of the wanted type.
        for (uint32_t r = 0; r < found; r++) {
          reset_d_string(name);
          get_type_concepts_result(name, r, qa->concept_set, result->concept_matches);
          if (strcmp(name->buf, answer_type) != 0) continue;
          if (get_string_concepts_result(text, r, result->concept_matches)) record(&c, text->buf, n);
        }
      }
    }
    // The exchange sort fixes the order of equal counts.
    for (uint32_t i = 0; i < c.n; i++)
      for (uint32_t j = i + 1; j < c.n; j++)
        if (get_int_array(c.counts, j) > get_int_array(c.counts, i)) swap_candidates(&c, i, j);
    for (uint32_t i = 0; i < c.n; i++) {
      const int32_t count = get_int_array(c.counts, i);
      // Two counts are enough for 5: counts of 3, 2 and 1 give 5, 5 and 3. A template answer gets
      // 5 even with a count of 1.
      const int32_t relevancy = template_mode || count >= 2 ? 5 : 3;
      uint32_t answer = add_answer_qa_query_record(result->answers, get_d_strings(nullptr, c.texts, i), relevancy);
      // Candidates are added in ranked order, so stopping here loses only the lower ones.
      if (answer == NONE) break;
      // This is an index into collected, which must therefore keep its order from the time
      // candidates are recorded.
      const uint32_t at = (uint32_t)get_int_array(c.firsts, i);
      set_printf_d_string(document, "URL=%s\nCONTEXT=%s\ntitle=%s\n", get_url_search_scraper_results(collected, at),
                          get_abstract_search_scraper_results(collected, at),
                          get_title_search_scraper_results(collected, at));
      add_doc_qa_query_record(result->answers, answer, (int32_t)at, 1, document->buf);
    }
  }
  if (c.texts) recycle_string_table_scratch_pool(w->scratch, c.texts);
  if (c.counts) recycle_int_array_scratch_pool(w->scratch, c.counts);
  if (c.firsts) recycle_int_array_scratch_pool(w->scratch, c.firsts);
  if (name) release_tmp_d_string(w->scratch, name);
  if (text) release_tmp_d_string(w->scratch, text);
  if (document) release_tmp_d_string(w->scratch, document);
  return 1;
}
