#include "sentiment/sam_stat/samstat.h"

#include <ctype.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <initializer_list>

#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "containers/sort/callback_sort.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_text.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/stopwords/stopwords.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_rule_words.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool.h"
#include "base/shared/shared_bodies.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_names.h"
#include "extract/concepts/concepts_result.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/array/array_put.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr uint32_t TOKENIZER_TAG = 8872393;
constexpr uint32_t SENTENCES_TAG = 9238743;
constexpr uint32_t LI_TAG = 2093840;
constexpr uint32_t STRINGS_TAG = 9234323;
constexpr uint32_t MATCH_OWNER = 1;
constexpr float EXPONENT_LIMIT = 80.0f;
constexpr float CAP = 100000000.0f;
// Texts from this length on have their keyword highlights counted before they are stored.
constexpr size_t LONG_TEXT_BYTES = 256 * 1024;

const char* const SKIPPED_TAGS[] = {"Md",      "date",   "time",    "url",    "Prep",    "PREP",    "Pro",
                                    "ABBR",    "BE",     "BE3sg",   "BEpp",   "BEpt",    "Det",     "DET",
                                    "DO",      "DO3sg",  "DOing",   "DOpp",   "DOpt",    "HAVE",    "HAVE3sg",
                                    "HAVEing", "HAVEpp", "HAVEpt",  "Int",    "INTJ",    "Interj",  "PFS",
                                    "PossDet", "PossPro", "PreDet", "ProBE"};
const char* const SKIPPED_UTAGS[] = {"E", "F", "K", "O", "U", "inc", "Y", "YG"};

template <size_t N>
bool listed(const char* tag, const char* const (&list)[N]) {
  if (!tag) return false;
  for (const char* t : list)
    if (strcmp(tag, t) == 0) return true;
  return false;
}

uint32_t owner_of(void* object) { return (uint32_t)get_second_int_member(object); }

// A rule set keeps its owner key before its count.
li* hold_li(li* rules) {
  if (rules && rules->ref_count == 0) rules->ref_count = 1;
  return rules;
}

float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }
bool has(const float_array* a, uint32_t i) { return a && i < a->size; }

bool single_punctuation(const char* s) { return s[0] && !s[1] && !isalnum((unsigned char)s[0]); }

bool is_stop(const char* word, stopwords* s, pool_set_holder* holder) {
  // The scratch pool lends its strings the way the stop-word pool does.
  return s && is_stopword(word, s, holder ? (mrph_scratch_pool*)holder->scratch : nullptr) != 0;
}

// Raised whenever a model is freed or its keyword rules are replaced: a kept
// keyword work or tokenizing state whose model, rule set or tokenizer sit at
// the same addresses may still be of a freed one.
std::atomic<uint64_t> rules_generation{0};

// The feature ids one caller's lookups found in one alphabet (0 for a text it
// lacks), kept in the caller's scratch pool: a model's alphabet finds a text
// by walking a byte trie transition by transition, and the same words come
// back in text after text. A second table gives each token of the tokenizer
// path the id it counts as once the stop words are left out (0 for a stop
// word), sparing it the stop list's lookup too. The memo holds a reference on
// the alphabet and on the stop list and starts again when another alphabet or
// stop list comes, when the alphabet changes size or the stop list gains words.
// The memo also lends a count table that is all zero between texts: the
// extraction gives it back with the entries it counted zeroed again, where a
// pooled array would have to be cleared whole for every text, however short.
// And it keeps the tokenizing state of the tokenizer path from text to text,
// for one tokenizer while no model was freed.
constexpr uint32_t MEMO_LIMIT = 1000000;  // entries kept before the memo starts again

struct feature_memo {
  alph_o* alphabet;
  stopwords* stop_words;
  uint32_t size;
  uint32_t stop_added;   // the stop list's run-time additions
  hash_string* ids;      // text -> id found
  hash_string* tokens;   // token -> id counted
  int_array* counts;     // all zero while not lent
  int_array* marks;      // likewise
  bool lent;             // counts and marks are out
  tkzo_state* state;     // of state_tokenizer, made at state_generation
  tokenizer_o* state_tokenizer;
  uint64_t state_generation;
  bool state_lent;
};

uint32_t added_stopwords(const stopwords* s) { return s && s->added ? s->added->count : 0; }

// Memos of workspaces in several threads hold the one model's alphabet and
// stop list, and their counts are plain words: every memo's take and give
// back goes through this lock, or two threads' updates lose one another (a
// count too low frees the model's parts under it).
pthread_mutex_t memo_holds = PTHREAD_MUTEX_INITIALIZER;

void drop_memo_objects(feature_memo* m) {
  pthread_mutex_lock(&memo_holds);
  if (m->alphabet) release_alph_o(m->alphabet, m->alphabet->owner);
  if (m->stop_words) free_stopwords(m->stop_words, m->stop_words->owner);
  pthread_mutex_unlock(&memo_holds);
  m->alphabet = nullptr;
  m->stop_words = nullptr;
  clear_hash_string(m->ids);
  clear_hash_string(m->tokens);
}

void destroy_memo(void* object) {
  feature_memo* m = (feature_memo*)object;
  drop_memo_objects(m);
  release_hash_string(m->ids, 0);
  release_hash_string(m->tokens, 0);
  if (m->counts) free_array(m->counts);
  if (m->marks) free_array(m->marks);
  if (m->state) free_tkzo_state(m->state, 0);
  free_mem(m);
}

// Copies one memo entry; 0 (stop) when the copy has no memory for it.
int32_t copy_entry(const uint8_t* key, uint32_t, uint32_t value, void* user) {
  hash_string* to = (hash_string*)user;
  uint32_t before = to->count;
  return set_hash_string(to, (const char*)key, value) > before;
}

// The table itself while it holds fewer than two entries a bucket, else its
// entries moved into a table of eight times the buckets (the table stays as it
// is when there is no memory for that): a table never rehashes, and a memo
// that outgrew its first buckets spent its lookups walking long chains.
hash_string* roomy(hash_string* t) {
  if (t->count < 2 * (uint64_t)t->bucket_count) return t;
  hash_string* bigger = new_hash_string(t->bucket_count * 8 < MEMO_LIMIT ? t->bucket_count * 8 : MEMO_LIMIT, 0);
  if (!bigger) return t;
  if (!foreach_hash_string(t, copy_entry, bigger)) {
    release_hash_string(bigger, 0);
    return t;
  }
  release_hash_string(t, 0);
  return bigger;
}

// Objects held by nobody yet, or kept under another owner key, are not held by the memo.
bool holdable(const alph_o* a) { return a->owner == 0 && a->refcount != 0 && a->release; }
bool holdable(const stopwords* s) { return !s || (s->owner == 0 && s->refcount != 0); }

// The pool's memo for alphabet and stop list, ready for lookups; null (look
// up directly) without a pool, for objects the memo may not hold, or when no memory.
feature_memo* memo_for(scratch_pool* pool, alph_o* alphabet, stopwords* stop_words) {
  if (!pool || !pool->destructors || !alphabet->size || !holdable(alphabet) || !holdable(stop_words))
    return nullptr;
  destructor_registry* r = pool->destructors;
  feature_memo* m = (feature_memo*)get_destructor_registry(r, SAM_STAT_FEATURE_MEMO_SLOT);
  if (!m) {
    m = (feature_memo*)alloc_zeroed_mem(sizeof(feature_memo));
    if (!m) return nullptr;
    m->ids = new_hash_string(1024, 0);
    m->tokens = m->ids ? new_hash_string(1024, 0) : nullptr;
    m->counts = m->tokens ? new_int_array(1024) : nullptr;
    m->marks = m->counts ? new_int_array(1024) : nullptr;
    if (!m->marks) {
      if (m->counts) free_array(m->counts);
      if (m->tokens) release_hash_string(m->tokens, 0);
      release_hash_string(m->ids, 0);
      free_mem(m);
      return nullptr;
    }
    add_destructor_registry(r, SAM_STAT_FEATURE_MEMO_SLOT, m, destroy_memo);
    if (get_destructor_registry(r, SAM_STAT_FEATURE_MEMO_SLOT) != m) {
      destroy_memo(m);
      return nullptr;
    }
  }
  uint32_t size = alphabet->size(alphabet);
  if (m->alphabet != alphabet || m->size != size || m->stop_words != stop_words ||
      m->stop_added != added_stopwords(stop_words) || m->ids->count >= MEMO_LIMIT ||
      m->tokens->count >= MEMO_LIMIT) {
    drop_memo_objects(m);
    pthread_mutex_lock(&memo_holds);
    add_ref_alph_o(alphabet);
    if (stop_words) stop_words->refcount++;
    pthread_mutex_unlock(&memo_holds);
    m->alphabet = alphabet;
    m->size = size;
    m->stop_words = stop_words;
    m->stop_added = added_stopwords(stop_words);
  }
  m->ids = roomy(m->ids);
  m->tokens = roomy(m->tokens);
  return m;
}

// Counting one feature string; marks (when given) records the indexes the
// concept and fact sources introduced.
struct counter {
  int_array* features;
  int_array* counts;
  int_array* marks;
  alph_o* alphabet;
  scratch_pool* pool;
  uint32_t occurrences;
  int32_t adding;

  uint32_t find(const char* text) {
    if (!memo) return alphabet->find(alphabet, text, pool);
    uint32_t id = find_hash_string(text, memo->ids);
    if (id != NONE) return id;
    id = alphabet->find(alphabet, text, pool);
    // Ids 0 and none count nothing: both are remembered as 0.
    set_hash_string(memo->ids, text, id == NONE ? 0 : id);
    return id;
  }

  void count(const char* text) {
    if (!text || !text[0]) return;
    count_id(adding ? alphabet->add(alphabet, text) : find(text));
  }

  // A token of the tokenizer path: counted unless it is a stop word.
  void count_token(const char* word, stopwords* s, pool_set_holder* holder) {
    if (!memo || !word[0]) {
      if (!is_stop(word, s, holder)) count(word);
      return;
    }
    uint32_t id = find_hash_string(word, memo->tokens);
    if (id == NONE) {
      // Straight to the alphabet: the token table remembers the answer, and
      // the text table would only hold the same words again.
      id = is_stop(word, s, holder) ? 0 : alphabet->find(alphabet, word, pool);
      if (id == NONE) id = 0;
      set_hash_string(memo->tokens, word, id);
    }
    count_id(id);
  }

  void count_id(uint32_t id) {
    if (id == NONE || id == 0) return;
    uint32_t f = id - 1;
    int32_t n = get_int_array(counts, f);
    if (marks) {
      if (n != 0 && get_int_array(marks, f) == 0) return;  // a token already counted it
      if (n == 0 && !set_int_array(marks, f, 1)) return;
    }
    if (n == 0) {
      if (!set_int_array(counts, f, 1) || !set_int_array(features, count_of_features, (int32_t)f)) {
        // Every count and mark set is listed: the list zeroes them again.
        if (f < counts->size) counts->items[f] = 0;
        if (marks && f < marks->size) marks->items[f] = 0;
        return;
      }
      count_of_features++;
    } else {
      set_int_array(counts, f, n + 1);
    }
    occurrences++;
  }
  uint32_t count_of_features;
  feature_memo* memo;
};

// The memo's tokenizing state for t, made when it has none for t or a model
// was freed since; null when it has none to lend.
tkzo_state* kept_state(feature_memo* m, tokenizer_o* t) {
  if (!m || m->state_lent) return nullptr;
  uint64_t generation = rules_generation.load(std::memory_order_acquire);
  if (m->state && (m->state_tokenizer != t || m->state_generation != generation)) {
    free_tkzo_state(m->state, 0);
    m->state = nullptr;
  }
  if (!m->state) {
    m->state = new_state_tokenizer_o(t);
    m->state_tokenizer = t;
    m->state_generation = generation;
  }
  m->state_lent = m->state != nullptr;
  return m->state;
}

void count_tokens(counter& c, const char* text, tokenizer_o* t, stopwords* s, pool_set_holder* holder) {
  tkzo_state* kept = kept_state(c.memo, t);
  tkzo_state* state = kept ? kept : new_state_tokenizer_o(t);
  if (!state) return;
  for (tkzo_state* r = first_token_tokenizer_o(t, state, text); r; r = next_token_tokenizer_o(t, state, text))
    c.count_token(r->text ? r->text->buf : "", s, holder);
  if (kept)
    c.memo->state_lent = false;
  else
    free_tkzo_state(state, 0);
}

void count_tagged(counter& c, const char* text, htagger* tagger, tokenizer_o* t, sentence_tkzo* sentences,
                  stopwords* s, pool_set_holder* holder) {
  htagger_results* r = new_htagger_results(tagger);
  htagger_workspace* w = new_htagger_workspace();
  d_string* canonical = new_d_string(64);
  if (r && w && canonical) {
    uint32_t n = tag_text_htagger(r, text, nullptr, tagger, w, t, sentences);
    for (uint32_t i = 0; i < n; i++) {
      const char* word = get_word_htagger_results(r, i);
      if (!word || word[0] == '\n') continue;
      get_canonical_htagger_results(canonical, r, i);
      if (is_stop(canonical->buf, s, holder)) continue;
      if (listed(get_tag_htagger_results(r, i), SKIPPED_TAGS)) continue;
      if (single_punctuation(canonical->buf)) continue;
      c.count(canonical->buf);
    }
  }
  free_d_string(canonical);
  free_htagger_workspace(w, 0);
  free_htagger_results(r, 0);
}

// The universal tagger's items, sentence by sentence.
void count_utagged(counter& c, const char* text, uhtagger* tagger, stopwords* s, pool_set_holder* holder) {
  uhtagger_result* r = new_uhtagger_result(tagger);
  uhtagger_context* context = r ? new_uhtagger_context() : nullptr;
  d_string* tags = context ? new_d_string(32) : nullptr;
  if (tags) {
    uint32_t n = tag_text_uhtagger(r, text, 85, tagger, context);
    for (uint32_t i = 0; i < n; i++) {
      const char* word = get_word_uhtagger_result(r, i);
      if (!word || word[0] == '\n' || is_stop(word, s, holder)) continue;
      const char* tag = get_tag_uhtagger_result(r, i);
      if (has_tag_list_uhtagger_result(r, i)) {
        get_tag_list_uhtagger_result(tags, r, i, "_");
        tag = tags->buf;
      }
      if (listed(tag, SKIPPED_UTAGS)) continue;
      c.count(word);
    }
  }
  free_d_string(tags);
  if (context) free_uhtagger_context(context, 0);
  if (r) free_uhtagger_result(r, 0);
}

void count_concepts(counter& c, const char* text, concepts* set) {
  concepts_result* r = new_concepts_result(set);
  concepts_context* context = r ? new_concepts_context() : nullptr;
  concepts_workspace* w = context ? new_concepts_workspace() : nullptr;
  d_string* matched = w ? new_d_string(64) : nullptr;
  if (matched) {
    set_match_type_concepts_context(context, 0);
    set_format_concepts_context(context, "xml");
    uint32_t n = extract_concepts(r, text, set, context, w);
    for (uint32_t i = 0; i < n; i++)
      if (get_string_concepts_result(matched, i, r)) c.count(matched->buf);
  }
  free_d_string(matched);
  if (w) free_concepts_workspace(w, 0);
  if (context) free_concepts_context(context, 0);
  if (r) free_concepts_result(r, 0);
}

// Matches text with rules in a context and state of the call's own; null when no memory.
li_result* match_rules(const char* text, li* rules, bool dedup) {
  start_grammars_sam();
  li_result* r = new_li_result();
  li_context* context = r ? new_li_context() : nullptr;
  li_match_state* state = context ? new_li_match_state() : nullptr;
  if (!state) {
    if (context) free_li_context(context, 0);
    if (r) free_li_result(r, 0);
    return nullptr;
  }
  set_owner_li_match_state(state, MATCH_OWNER);
  set_same_span_li_context(context, 1);
  if (dedup) set_fact_dedup_li_context(context, 1);
  match_text_li(r, text, rules, context, state);
  free_li_context(context, 0);
  free_li_match_state(state, rules, MATCH_OWNER);
  return r;
}


// What classification keeps in the caller's scratch pool for one model's
// keyword rules from text to text: the context prepared with the rule set's
// field selection (it says whether a text is read as XML first and which
// fields a flattened document keeps), the matching context with the
// highlight options, and the word table that matches the keyword concepts
// (each one word) without building the rule engine's match state per text.
struct keyword_work {
  sam_stat* model;
  li* rules;
  uint64_t generation;
  li_context* fields;
  li_context* matching;
  sam_rule_words* words;  // null: the rule set needs the rule engine
};

void drop_keyword_work(keyword_work* k) {
  if (k->fields) free_li_context(k->fields, 0);
  if (k->matching) free_li_context(k->matching, 0);
  free_sam_rule_words(k->words);
  k->fields = k->matching = nullptr;
  k->words = nullptr;
  k->model = nullptr;
  k->rules = nullptr;
}

void destroy_keyword_work(void* object) {
  drop_keyword_work((keyword_work*)object);
  free_mem(object);
}

// The pool's keyword work for the model's keyword rules, made or remade for
// them; null (work per text) without a pool or when no memory.
keyword_work* keyword_work_for(sam_stat* m, pool_set_holder* holder) {
  scratch_pool* pool = holder ? holder->scratch : nullptr;
  if (!pool || !pool->destructors || !m->keyword_rules) return nullptr;
  destructor_registry* r = pool->destructors;
  keyword_work* k = (keyword_work*)get_destructor_registry(r, SAM_STAT_KEYWORD_WORK_SLOT);
  if (!k) {
    k = (keyword_work*)alloc_zeroed_mem(sizeof(keyword_work));
    if (!k) return nullptr;
    add_destructor_registry(r, SAM_STAT_KEYWORD_WORK_SLOT, k, destroy_keyword_work);
    if (get_destructor_registry(r, SAM_STAT_KEYWORD_WORK_SLOT) != k) {
      destroy_keyword_work(k);
      return nullptr;
    }
  }
  uint64_t generation = rules_generation.load(std::memory_order_acquire);
  if (k->fields && k->model == m && k->rules == m->keyword_rules && k->generation == generation) return k;
  drop_keyword_work(k);
  k->fields = new_li_context();
  k->matching = k->fields ? new_li_context() : nullptr;
  if (!k->matching) {
    drop_keyword_work(k);
    return nullptr;
  }
  prepare_ignore_fields_li_context(k->fields, m->keyword_rules, nullptr);
  set_same_span_li_context(k->matching, 1);
  set_fact_dedup_li_context(k->matching, 1);
  k->words = new_sam_rule_words(m->keyword_rules);
  k->model = m;
  k->rules = m->keyword_rules;
  k->generation = generation;
  return k;
}

// With keyword rules, the features of an XML document are counted from the
// text the rules' matcher reads: when the rule set's context reads XML first
// (formats 0 and 2) and the text parses, the whole document flattened with the
// rule set's ignored fields framed and "." after every piece. A text without
// '<' holds no element and never parses, so it is not handed to the parser.
// Null when the text is to be taken as it stands; else a string of the
// holder's to give back. context is the prepared one of the keyword work, or
// null to prepare one for this text.
d_string* flatten_for_rules(const char* text, li* rules, li_context* prepared, pool_set_holder* holder) {
  if (!text || !rules || !holder || !strchr(text, '<')) return nullptr;
  li_context* context = prepared ? prepared : new_li_context();
  if (!context) return nullptr;
  if (!prepared) prepare_ignore_fields_li_context(context, rules, nullptr);
  d_string* flat = nullptr;
  int32_t format = get_document_type_li_context(context);
  if (format == 0 || format == 2) {
    start_grammars_sam();
    nxml_doc* doc = new_nxml_doc();
    nxml_parser* parser = doc ? new_nxml_parser() : nullptr;
    if (parser && parse_str_nxml_doc(doc, text, parser) && (flat = get_tmp_d_string(holder->scratch)) != nullptr) {
      uint32_t tokens = 0, bytes = 0;
      get_text_nxml_doc(flat, doc, "all", nullptr, nullptr, &tokens, nullptr, &bytes, nullptr, nullptr,
                        context->ignored_fields, 1, ".");
    }
    free_nxml_parser(parser, 0);
    free_nxml_doc(doc, 0);
  }
  if (!prepared) free_li_context(context, 0);
  return flat;
}

// Type 0 (a keyword) at h. An entry that is zero already is left alone: a
// long text's types are all zero, and pages of a reserved array that are
// never written take no memory. Entries from zero_from on were zeroed by the
// reserve and are not even read: some kernels give a read of a fresh page a
// page of its own, which would make the whole array resident.
bool keyword_type(int_array* types, uint32_t h, uint32_t zero_from) {
  if (h < types->size && h >= zero_from) return true;
  return (h < types->size && types->items[h] == 0) || set_int_array(types, h, 0);
}

// One keyword match of a text: a highlight of the result unless the matched
// text is a stop word, the rule is no keyword rule or the keyword's score is
// not above the cutoff. False when the result has no memory for more.
// With counting set, highlights and bytes only count what add would append
// (each match text with its NUL), so that a long text's result can be given
// its room at once.
struct highlighter {
  sam_result* result;
  sam_stat* model;
  sam_stat_options* options;
  pool_set_holder* holder;
  feature_memo* memo;  // for the model's alphabet and stop list, or null
  bool full;
  bool counting;
  uint64_t highlights;
  uint64_t bytes;
  // The first type entry the reserve made (all zero, written by no one
  // since): only keyword types, which are zero, are set while it holds.
  uint32_t types_zero_from = UINT32_MAX;

  // A token the feature memo counted as a feature is no stop word: the
  // memo starts again whenever the stop list gains words.
  bool stop(const char* matched) {
    if (memo) {
      uint32_t id = find_hash_string(matched, memo->tokens);
      if (id != NONE && id != 0) return false;
    }
    return is_stop(matched, model->stop_words, holder);
  }

  // The keyword of a match the result keeps; false for a match it skips.
  bool keyword(const char* name, const char* matched, uint32_t* keyword) {
    if (stop(matched)) return false;
    if (strncmp(name, "KEY", 3) != 0) return false;
    // "KEYWORD" and a number as sscanf's "KEYWORD%d" reads it, without the
    // format interpreter that cost a fifth of a short text's analysis.
    if (strncmp(name, "KEYWORD", 7) != 0) return false;
    const char* d = name + 7;
    uint32_t k = 0, n = 0;
    // Up to nine digits read here; a sign, a space or more digits go to strtol.
    while (n < 9 && d[n] >= '0' && d[n] <= '9') k = k * 10 + (uint32_t)(d[n++] - '0');
    if (n == 0 || (d[n] >= '0' && d[n] <= '9')) {
      char* digits_end = nullptr;
      long value = strtol(d, &digits_end, 10);
      if (digits_end == d) return false;
      int32_t number = (int32_t)value;
      if (number < 0) return false;
      k = (uint32_t)number;
    }
    if (!has(model->keyword_score, k) || !(float_at(model->keyword_score, k) > options->cutoff)) return false;
    *keyword = k;
    return true;
  }

  void add(const char* name, int32_t start, int32_t end, const char* matched) {
    uint32_t k;
    if (full || !keyword(name, matched, &k)) return;
    if (counting) {
      highlights++;
      bytes += strlen(matched) + 1;
      return;
    }
    uint32_t h = result->highlight_count;
    if (!put_int_array(result->highlight_bounds, 2 * h, start) || !put_int_array(result->highlight_bounds, 2 * h + 1, end) ||
        !put_float_array(result->highlight_weights, h, float_at(model->keyword_score, k)) ||
        !put_float_array(result->highlight_positive, h, float_at(model->keyword_positive, k)) ||
        !put_float_array(result->highlight_negative, h, float_at(model->keyword_negative, k)) ||
        !keyword_type(result->highlight_types, h, types_zero_from)) {
      full = true;
      return;
    }
    if (result->match_texts) set_d_strings(result->match_texts, h, matched);
    result->highlight_count = h + 1;
  }
};

void highlight_found(void* data, const char* name, int32_t start, int32_t end, const char* matched) {
  ((highlighter*)data)->add(name, start, end, matched);
}

// Gives the result room for n more highlights whose match texts take bytes
// (NULs included); what cannot be had is left to grow as highlights come.
void reserve_highlights(sam_result* r, uint64_t n, uint64_t bytes) {
  uint64_t total = (uint64_t)r->highlight_count + n;
  if (n == 0 || 2 * total >= UINT32_MAX) return;
  if (r->highlight_bounds && r->highlight_bounds->size < 2 * total)
    reserve_exact_int_array(r->highlight_bounds, (uint32_t)(2 * total));
  for (float_array* a : {r->highlight_weights, r->highlight_positive, r->highlight_negative})
    if (a && a->size < total) reserve_float_array(a, (uint32_t)total);
  if (r->highlight_types && r->highlight_types->size < total) reserve_exact_int_array(r->highlight_types, (uint32_t)total);
  d_strings* t = r->match_texts;
  if (!t || t->owner == -1) return;
  if (t->offsets->size < total) reserve_exact_int_array(t->offsets, (uint32_t)total);
  uint64_t need = (uint64_t)t->bytes_used + bytes + 10;
  if (need < UINT32_MAX) reserve_d_string(t->chars, need);
}

void count_facts(counter& c, const char* text, li* rules) {
  li_result* r = match_rules(text, rules, false);
  d_string* matched = r ? new_d_string(64) : nullptr;
  if (matched) {
    uint32_t n = get_nb_facts_li_result(r);
    for (uint32_t i = 0; i < n; i++)
      if (get_fact_text_li_result(matched, i, r)) c.count(matched->buf);
  }
  free_d_string(matched);
  if (r) free_li_result(r, 0);
}

// ---- stored form

bool read_word(FILE* f, uint32_t* w) { return read_uint32_checked_stream(f, w); }

template <class T, class Read>
bool read_part(FILE* f, uint32_t tag, T** out, Read read) {
  uint32_t w;
  if (!read_word(f, &w)) return false;
  if (w != tag) return true;  // absent
  *out = read(f);
  return *out != nullptr;
}

void write_array(FILE* f, const float_array* a) {
  if (a && a->size)
    write_float_array(f, a);
  else
    write_uint32_stream(f, 0);
}

void write_optional_array(FILE* f, const float_array* a) {
  if (!a) {
    write_uint32_stream(f, NONE);
    return;
  }
  write_uint32_stream(f, 0);
  write_array(f, a);
}

bool read_optional_array(FILE* f, float_array** out) {
  uint32_t w;
  if (!read_word(f, &w)) return false;
  if (w != 0) return true;
  *out = read_float_array(f);
  return *out != nullptr;
}

// An int array of exactly the stored count (read_int_array gives an empty one a slot).
int_array* read_counted_ints(FILE* f) {
  uint32_t n;
  if (!read_word(f, &n)) return nullptr;
  int32_t* items = (int32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
  int_array* a = items ? new_int_array(0) : nullptr;
  if (!a) {
    free_mem(items);
    return nullptr;
  }
  free_mem(a->items);
  a->items = items;
  a->size = n;
  return a;
}

void release(sam_stat* m) {
  note_rules_changed_sam_stat();
  if (m->fact_rules) free_li(m->fact_rules, m->fact_rules->owner);
  if (m->concepts_set) free_concepts(m->concepts_set, owner_of(m->concepts_set));
  if (m->sentences) free_sentence_tkzo(m->sentences, owner_of(m->sentences));
  if (m->tokenizer) free_tokenizer_o(m->tokenizer, owner_of(m->tokenizer));
  if (m->tagger) free_htagger(m->tagger, (int32_t)owner_of(m->tagger));
  if (m->utagger) free_uhtagger(m->utagger, 0);
  if (m->stop_words) free_stopwords(m->stop_words, (int32_t)owner_of(m->stop_words));
  if (m->alphabet) release_alph_o(m->alphabet, (int32_t)owner_of(m->alphabet));
  for (float_array* a : {m->positive_weights, m->negative_weights, m->risk_ratio, m->chi_square, m->info_gain,
                         m->cutoffs, m->sv_coefficients, m->keyword_positive, m->keyword_negative,
                         m->keyword_score})
    if (a) free_array(a);
  if (m->sv_lengths) free_array(m->sv_lengths);
  free_int_array_2d(m->sv_indexes);
  free_float_array_2d(m->sv_values);
  if (m->keyword_rules) free_li(m->keyword_rules, m->keyword_rules->owner);
  if (m->keyword_texts) free_static_d_strings(m->keyword_texts, (int32_t)owner_of(m->keyword_texts));
  free_mem(m);
}

// Scratch arrays of one extraction: the distinct features and their counts
// (the memo's when it lent them).
struct feature_scratch {
  int_array* features;
  int_array* counts;
  uint32_t n;
  uint32_t occurrences;
  feature_memo* lender;
};

void count_sources(counter& c, const char* text, li* fact_rules, concepts* concepts_set, tokenizer_o* tokenizer,
                   sentence_tkzo* sentences, htagger* tagger, uhtagger* utagger, stopwords* stop_words,
                   pool_set_holder* holder);

bool extract_with_model(feature_scratch* fs, const char* text, sam_stat* m, pool_set_holder* holder) {
  scratch_pool* pool = holder->scratch;
  feature_memo* memo = text && m->alphabet ? memo_for(pool, m->alphabet, m->stop_words) : nullptr;
  fs->lender = memo && !memo->lent ? memo : nullptr;
  fs->features = take_int_array_scratch_pool(pool);
  fs->counts = !fs->features ? nullptr : fs->lender ? fs->lender->counts : take_int_array_scratch_pool(pool);
  if (!fs->counts) {
    if (fs->features) recycle_int_array_scratch_pool(pool, fs->features);
    return false;
  }
  if (fs->lender)
    fs->lender->lent = true;
  else
    clear_int_array(fs->counts);
  fs->n = 0;
  fs->occurrences = 0;
  if (!text || !m->alphabet) return true;
  counter c{fs->features, fs->counts, nullptr, m->alphabet, pool, 0, 0, 0, memo};
  count_sources(c, text, m->fact_rules, m->concepts_set, get_tokenizer_sam_stat(m), m->sentences, m->tagger,
                m->utagger, m->stop_words, holder);
  fs->n = c.count_of_features;
  fs->occurrences = c.occurrences;
  return true;
}

void give_back(feature_scratch* fs, pool_set_holder* holder) {
  for (uint32_t i = 0; i < fs->n; i++) set_int_array(fs->counts, (uint32_t)get_int_array(fs->features, i), 0);
  if (fs->lender)
    fs->lender->lent = false;
  else
    recycle_int_array_scratch_pool(holder->scratch, fs->counts);
  recycle_int_array_scratch_pool(holder->scratch, fs->features);
}

float kernel_value(const sam_stat* m, const int32_t* xi, const float* xv, uint32_t xn, const int32_t* zi,
                   const float* zv, uint32_t zn) {
  float dot = 0, dist = 0;
  uint32_t a = 0, b = 0;
  while (a < xn || b < zn) {
    if (b >= zn || (a < xn && xi[a] < zi[b])) {
      dist += xv[a] * xv[a];
      a++;
    } else if (a >= xn || zi[b] < xi[a]) {
      dist += zv[b] * zv[b];
      b++;
    } else {
      dot += xv[a] * zv[b];
      float d = xv[a] - zv[b];
      dist += d * d;
      a++, b++;
    }
  }
  switch (m->kernel) {
    case 0: return dot;
    case 1: return powf(m->gamma * dot + m->coef0, m->degree);
    case 2: return expf(-m->gamma * dist);
    case 3: return tanhf(m->gamma * dot + m->coef0);
    default: return 0;
  }
}

}  // namespace

void note_rules_changed_sam_stat(void) { rules_generation.fetch_add(1, std::memory_order_acq_rel); }

void init_sam_stat_options(sam_stat_options* options) {
  options->threshold = 0.5f;
  options->ranking = 0;
  options->cutoff = 0;
}

void set_threshold_sam_stat_options(sam_stat_options* options, float threshold) { options->threshold = threshold; }

sam_stat* new_sam_stat(void) { return (sam_stat*)alloc_zeroed_mem(sizeof(sam_stat)); }

void free_sam_stat(sam_stat* model, uint32_t owner) {
  if (!model) return;
  if (model->ref_count <= 1)
    release(model);
  else if (owner == model->owner)
    model->ref_count--;
}

void write_sam_stat(FILE* f, sam_stat* m) {
  if (!m->cutoffs) {
    REPORT_ERROR(ERR_ERROR, "Error: You are using an obselete verion of SAM object!");
    return;
  }
  if (m->kind == 1 && m->kernel != 0) {
    report_error_text(ERR_ERROR, "Error: this kernel cannot be stored.\n");
    return;
  }
  write_header_stream(f, SAM_STAT_TAG, SAM_STAT_VERSION);
  write_uint32_stream(f, m->kind);
  write_alph_o(f, m->alphabet);
  if (m->tokenizer) {
    write_uint32_stream(f, TOKENIZER_TAG);
    write_body_tokenizer_o(m->tokenizer, f);
  } else {
    write_uint32_stream(f, NONE);
  }
  auto optional = [f](void* object, uint32_t tag, auto write) {
    if (!object) {
      write_uint32_stream(f, NONE);
      return;
    }
    write_uint32_stream(f, tag);
    write(f, object);
  };
  optional(m->concepts_set, CONCEPTS_TAG, [](FILE* s, void* o) { write_concepts(s, (concepts*)o); });
  optional(m->sentences, SENTENCES_TAG, [](FILE* s, void* o) { write_sentence_tkzo(s, (sentence_tkzo*)o); });
  if (m->utagger)
    optional(m->utagger, UHTAGGER_TAG, [](FILE* s, void* o) { write_uhtagger(s, (uhtagger*)o); });
  else
    optional(m->tagger, HTAGGER_TAG, [](FILE* s, void* o) { write_htagger(s, (htagger*)o); });
  optional(m->fact_rules, LI_TAG, [](FILE* s, void* o) { write_li(s, (li*)o); });
  optional(m->stop_words, STOPWORDS_TAG, [](FILE* s, void* o) { write_stopwords(s, (stopwords*)o); });
  write_uint32_stream(f, m->mode);
  write_uint32_stream(f, m->best_ranking);
  for (float v : {m->avg_length, m->avg_distinct, m->avg_occurrences, m->k1, m->slope, m->smoothing, m->threshold,
                  m->prior_positive, m->prior_negative})
    write_float_stream(f, v);
  write_uint32_stream(f, m->feature_count);
  for (const float_array* a :
       {m->positive_weights, m->negative_weights, m->risk_ratio, m->chi_square, m->info_gain, m->cutoffs})
    write_array(f, a);
  for (float v : {m->norms[0], m->norms[1], m->norms[2], m->degree, m->gamma, m->coef0, m->rho, m->c})
    write_float_stream(f, v);
  write_array(f, m->sv_coefficients);
  if (m->sv_lengths && m->sv_lengths->size)
    write_int_array(f, m->sv_lengths);
  else
    write_uint32_stream(f, 0);
  if (m->sv_indexes) {
    write_int_array_2d(f, m->sv_indexes);
  } else {
    write_uint32_stream(f, 0);
    write_uint32_stream(f, NONE);
  }
  if (m->sv_values)
    write_float_array_2d(f, m->sv_values);
  else
    write_uint32_stream(f, 0);
  write_uint32_stream(f, m->sv_count);
  optional(m->keyword_rules, LI_TAG, [](FILE* s, void* o) { write_li(s, (li*)o); });
  write_uint32_stream(f, m->keyword_count);
  optional(m->keyword_texts, STRINGS_TAG,
           [](FILE* s, void* o) { write_static_d_strings(s, (static_d_strings*)o); });
  write_optional_array(f, m->keyword_score);
  write_optional_array(f, m->keyword_positive);
  write_optional_array(f, m->keyword_negative);
}

sam_stat* read_sam_stat(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_word(f, &tag) || tag != SAM_STAT_TAG) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (!read_word(f, &version) || (version != 1 && version != 2)) {
    report_error_text(ERR_ERROR, "Unknown version of statistical object");
    return nullptr;
  }
  sam_stat* m = new_sam_stat();
  if (!m) return nullptr;
  m->ref_count = 1;
  bool ok = read_word(f, &m->kind);
  if (ok) {
    m->alphabet = read_alph_o_fs(f);
    ok = m->alphabet != nullptr;
    // The model holds its own reference, whoever else shares the stream's
    // alphabet: one already held by another holder needs one more, not none.
    if (ok && m->alphabet->owner == 0) add_ref_alph_o(m->alphabet);
  }
  ok = ok && read_part(f, TOKENIZER_TAG, &m->tokenizer, read_tokenizer_o);
  ok = ok && read_part(f, CONCEPTS_TAG, &m->concepts_set, read_concepts);
  ok = ok && read_part(f, SENTENCES_TAG, &m->sentences, read_sentence_tkzo);
  uint32_t w = 0;
  if (ok && (ok = read_word(f, &w))) {
    if (w == UHTAGGER_TAG) ok = (m->utagger = read_uhtagger(f)) != nullptr;
    else if (w == HTAGGER_TAG) ok = (m->tagger = read_htagger(f)) != nullptr;
  }
  ok = ok && read_part(f, LI_TAG, &m->fact_rules, read_li);
  ok = ok && read_part(f, STOPWORDS_TAG, &m->stop_words, read_stopwords);
  ok = ok && read_word(f, &m->mode) && read_word(f, &m->best_ranking);
  float* floats[] = {&m->avg_length, &m->avg_distinct, &m->avg_occurrences, &m->k1, &m->slope,
                     &m->smoothing,  &m->threshold,    &m->prior_positive,  &m->prior_negative};
  for (float* v : floats) {
    uint32_t bits = 0;
    ok = ok && read_word(f, &bits);
    if (ok) memcpy(v, &bits, 4);
  }
  ok = ok && read_word(f, &m->feature_count);
  float_array** arrays[] = {&m->positive_weights, &m->negative_weights, &m->risk_ratio,
                            &m->chi_square,       &m->info_gain,        &m->cutoffs};
  for (uint32_t i = 0; i < 6 && ok; i++) {
    if (i == 5 && version == 1) break;
    ok = (*arrays[i] = read_float_array(f)) != nullptr;
  }
  float* more[] = {&m->norms[0], &m->norms[1], &m->norms[2], &m->degree, &m->gamma, &m->coef0, &m->rho, &m->c};
  for (float* v : more) {
    uint32_t bits = 0;
    ok = ok && read_word(f, &bits);
    if (ok) memcpy(v, &bits, 4);
  }
  ok = ok && (m->sv_coefficients = read_float_array(f)) != nullptr;
  ok = ok && (m->sv_lengths = read_counted_ints(f)) != nullptr;
  ok = ok && (m->sv_indexes = read_int_array_2d(f)) != nullptr;
  ok = ok && (m->sv_values = read_float_array_2d(f)) != nullptr;
  ok = ok && read_word(f, &m->sv_count);
  ok = ok && read_part(f, LI_TAG, &m->keyword_rules, read_li);
  ok = ok && read_word(f, &m->keyword_count);
  ok = ok && read_part(f, STRINGS_TAG, &m->keyword_texts, read_static_d_strings);
  ok = ok && read_optional_array(f, &m->keyword_score) && read_optional_array(f, &m->keyword_positive) &&
       read_optional_array(f, &m->keyword_negative);
  // Sub-objects read are held with one reference each.
  for (void* o : {(void*)m->tokenizer, (void*)m->concepts_set, (void*)m->sentences, (void*)m->tagger,
                  (void*)m->stop_words, (void*)m->keyword_texts})
    if (o && get_first_int_member(o) == 0) add_ref_object(o);
  hold_li(m->fact_rules);
  hold_li(m->keyword_rules);
  if (!ok) {
    m->ref_count = 0;
    release(m);
    return nullptr;
  }
  return m;
}

tokenizer_o* get_tokenizer_sam_stat(sam_stat* model) {
  if (model->tokenizer) return model->tokenizer;
  if (model->concepts_set) return get_tokenizer_concepts(model->concepts_set);
  return nullptr;
}

void add_runtime_stopword_sam_stat(sam_stat* model, const char* word) {
  if (!word || !model->stop_words) return;
  add_stopword(model->stop_words, word);
}

namespace {

// Counts the text's features from each source in turn into c.
void count_sources(counter& c, const char* text, li* fact_rules, concepts* concepts_set, tokenizer_o* tokenizer,
                   sentence_tkzo* sentences, htagger* tagger, uhtagger* utagger, stopwords* stop_words,
                   pool_set_holder* holder) {
  if (utagger)
    count_utagged(c, text, utagger, stop_words, holder);
  else if (!tagger && tokenizer)
    count_tokens(c, text, tokenizer, stop_words, holder);
  else if (tagger)
    count_tagged(c, text, tagger, tokenizer, sentences, stop_words, holder);
  if (concepts_set || fact_rules) {
    // The memo's marks when it lent its counts (all zero), else a cleared array.
    bool lent = c.memo && c.memo->lent && c.counts == c.memo->counts;
    int_array* marks = lent ? c.memo->marks : holder ? take_int_array_scratch_pool(holder->scratch) : new_int_array(100);
    if (marks) {
      if (!lent) clear_int_array(marks);
      c.marks = marks;
      if (concepts_set) count_concepts(c, text, concepts_set);
      if (fact_rules) count_facts(c, text, fact_rules);
      for (uint32_t i = 0; i < c.count_of_features; i++)
        set_int_array(marks, (uint32_t)get_int_array(c.features, i), 0);
      c.marks = nullptr;
      if (!lent && holder)
        recycle_int_array_scratch_pool(holder->scratch, marks);
      else if (!lent)
        free_array(marks);
    }
  }
}

}  // namespace

uint32_t extract_features_sam_stat(int_array* features, int_array* counts, uint32_t* occurrences,
                                   const char* text, li* fact_rules, concepts* concepts_set,
                                   tokenizer_o* tokenizer, sentence_tkzo* sentences, htagger* tagger,
                                   uhtagger* utagger, stopwords* stop_words, alph_o* alphabet, int32_t adding,
                                   pool_set_holder* holder) {
  counter c{features, counts, nullptr, alphabet, holder ? holder->scratch : nullptr, 0, adding, 0, nullptr};
  if (!text || !alphabet) {
    if (occurrences) *occurrences = 0;
    return 0;
  }
  if (!adding) c.memo = memo_for(c.pool, alphabet, stop_words);
  count_sources(c, text, fact_rules, concepts_set, tokenizer, sentences, tagger, utagger, stop_words, holder);
  if (occurrences) *occurrences = c.occurrences;
  return c.count_of_features;
}

float compute_bayes_score_sam_stat(const char* text, sam_stat* m, sam_stat_options* options,
                                   pool_set_holder* holder) {
  feature_scratch fs{};
  if (!extract_with_model(&fs, text, m, holder)) return 0.5f;
  if (options->ranking == 0) options->ranking = (int32_t)m->best_ranking;
  const float_array* scores = options->ranking == 1   ? m->risk_ratio
                              : options->ranking == 2 ? m->chi_square
                              : options->ranking == 3 ? m->info_gain
                                                      : nullptr;
  float norm = options->ranking >= 1 && options->ranking <= 3 ? m->norms[options->ranking - 1] : 1.0f;
  float a = 0, b = 0;
  uint32_t contributing = 0;
  for (uint32_t i = 0; i < fs.n; i++) {
    uint32_t f = (uint32_t)get_int_array(fs.features, i);
    // A feature the weight tables do not cover (a corrupt model) is no evidence.
    if (!has(m->positive_weights, f) || !has(m->negative_weights, f)) continue;
    float n = (float)get_int_array(fs.counts, f);
    float p = float_at(m->positive_weights, f), q = float_at(m->negative_weights, f);
    if (!scores) {
      a += n * logf(p / q);
      b += n * logf(q / p);
    } else {
      if (!has(scores, f)) continue;
      float s = float_at(scores, f);
      if (!(s > options->cutoff)) continue;
      a += s * n * logf(p / q) / norm;
      b += s * n * logf(q / p) / norm;
    }
    contributing++;
  }
  give_back(&fs, holder);
  if (contributing == 0) return 0.5f;
  if (a > EXPONENT_LIMIT) a = EXPONENT_LIMIT;
  if (a < -EXPONENT_LIMIT) a = -EXPONENT_LIMIT;
  if (b > EXPONENT_LIMIT) b = EXPONENT_LIMIT;
  if (b < -EXPONENT_LIMIT) b = -EXPONENT_LIMIT;
  float e = expf(a), x = e > CAP ? 1.0f : e * m->prior_positive / (m->prior_negative + e * m->prior_positive);
  float g = expf(b), y = g > CAP ? 1.0f : g * m->prior_negative / (m->prior_positive + g * m->prior_negative);
  return x / (y + x);
}

int32_t compare_ints_ascending(uint32_t a, uint32_t b, void* data) {
  const int_array* arr = (const int_array*)data;
  int32_t x = get_int_array(arr, a), y = get_int_array(arr, b);
  return x < y ? -1 : x > y ? 1 : 0;
}

namespace {
void swap_ints(uint32_t a, uint32_t b, void* data) {
  int_array* arr = (int_array*)data;
  int32_t t = arr->items[a];
  arr->items[a] = arr->items[b];
  arr->items[b] = t;
}
}  // namespace

float predict_svm_sam_stat(const char* text, sam_stat* m, pool_set_holder* holder) {
  feature_scratch fs{};
  float sum = 0;
  if (extract_with_model(&fs, text, m, holder)) {
    float_array* values = take_float_array_scratch_pool(holder->scratch);
    if (values && (fs.n == 0 || reserve_float_array(values, fs.n))) {
      sort_with_callbacks(fs.n, compare_ints_ascending, swap_ints, fs.features);
      for (uint32_t i = 0; i < fs.n; i++)
        values->items[i] = (float)get_int_array(fs.counts, (uint32_t)get_int_array(fs.features, i));
      uint32_t rows = m->sv_indexes ? (uint32_t)m->sv_indexes->top + 1 : 0;
      for (uint32_t k = 0; k < m->sv_count; k++) {
        int_array* idx = k < rows && m->sv_indexes->rows ? (int_array*)get_ptr_array(m->sv_indexes->rows, k) : nullptr;
        float_array* val = m->sv_values && k < (uint32_t)m->sv_values->top && m->sv_values->rows
                               ? (float_array*)get_ptr_array(m->sv_values->rows, k)
                               : nullptr;
        uint32_t len = m->sv_lengths && k < m->sv_lengths->size ? (uint32_t)m->sv_lengths->items[k] : 0;
        // A stored length beyond its rows (a corrupt model) is cut to what the rows hold.
        if (!idx || !val) len = 0;
        if (idx && len > idx->size) len = idx->size;
        if (val && len > val->size) len = val->size;
        float kv = kernel_value(m, idx ? idx->items : nullptr, val ? val->items : nullptr, len, fs.features->items,
                                values->items, fs.n);
        sum += float_at(m->sv_coefficients, k) * kv;
      }
    }
    if (values) recycle_item_pool(holder->scratch->float_arrays, values);
    give_back(&fs, holder);
  }
  return 1.0f / (1.0f + expf(m->rho - sum));
}

int32_t classify_sam_stat(sam_result* result, sam_summary* summary, const char* text, sam_stat* m,
                          sam_stat_options* options, pool_set_holder* holder) {
  float t, score;
  keyword_work* work = keyword_work_for(m, holder);
  d_string* flat =
      m->keyword_rules ? flatten_for_rules(text, m->keyword_rules, work ? work->fields : nullptr, holder) : nullptr;
  const char* analysed = flat ? (flat->buf ? flat->buf : "") : text;
  if (m->kind == 1) {
    t = 0.5f;
    score = predict_svm_sam_stat(analysed, m, holder);
  } else {
    t = options->threshold > 0 && options->threshold < 1 ? options->threshold : m->threshold;
    score = compute_bayes_score_sam_stat(analysed, m, options, holder);
  }
  if (flat) release_tmp_d_string(holder->scratch, flat);
  result->probability = score;
  if (score == t) {
    result->polarity = 3;
    result->confidence = 0;
  } else if (score > t) {
    result->polarity = 1;
    result->confidence = (score - t) / (1 - t);
  } else {
    result->polarity = 2;
    result->confidence = (t - score) / t;
  }
  if (summary) {
    summary->document_count++;
    if (score > t) summary->positive_documents++;
    else if (score < t) summary->negative_documents++;
    else summary->neutral_documents++;
  }
  if (m->keyword_rules && m->keyword_count > 0 && text) {
    scratch_pool* pool = holder ? holder->scratch : nullptr;
    feature_memo* memo = m->alphabet ? memo_for(pool, m->alphabet, m->stop_words) : nullptr;
    highlighter h{result, m, options, holder, memo, false, false, 0, 0};
    size_t length = strlen(text);
    bool table = work && work->words;
    // A long text's highlights are counted first and the result given room
    // for all of them at once: grown step by step, its arrays leave their
    // outgrown buffers behind and take more memory than the result holds.
    if (table && length >= LONG_TEXT_BYTES) {
      h.counting = true;
      if (match_sam_rule_words(work->words, text, length, work->matching, nullptr, highlight_found, &h)) {
        int_array* types = result->highlight_types;
        uint32_t before = types ? types->size : UINT32_MAX;
        reserve_highlights(result, h.highlights, h.bytes);
        if (types && types->size > before) h.types_zero_from = before;
      }
      h.counting = false;
    }
    // The word table gives the rule engine's matches in its order; where it
    // declines (a text the engine may read as XML, a rule set of other
    // rules) the engine matches.
    if (!table || !match_sam_rule_words(work->words, text, length, work->matching, nullptr, highlight_found, &h)) {
      li_result* r = match_rules(text, m->keyword_rules, true);
      d_string* name = r ? new_d_string(32) : nullptr;
      d_string* matched = name ? new_d_string(64) : nullptr;
      if (matched) {
        uint32_t concepts = get_nb_concepts_li_result(r), facts = get_nb_facts_li_result(r);
        for (uint32_t i = 0; i < concepts + facts; i++) {
          int32_t start = 0, end = 0, ws, we;
          bool is_concept = i < concepts;
          uint32_t j = is_concept ? i : i - concepts;
          if (is_concept) {
            get_concept_text_li_result(matched, j, r);
            get_concept_name_li_result(name, j, r);
            get_concept_positions_li_result(&start, &end, &ws, &we, j, r);
          } else {
            get_fact_text_li_result(matched, j, r);
            get_fact_name_li_result(name, j, r);
            get_fact_positions_li_result(&start, &end, &ws, &we, j, r);
          }
          h.add(name->buf, start, end, matched->buf);
        }
      }
      free_d_string(matched);
      free_d_string(name);
      if (r) free_li_result(r, 0);
    }
  }
  return score >= t ? 1 : -1;
}

void evaluate_sam_stat(sam_doc_set* set, sam_stat* model, sam_stat_options* options, pool_set_holder* holder) {
  sam_result* result = new_sam_result();
  d_string* text = result ? new_d_string(1024) : nullptr;
  if (!text) {
    free_sam_result(result);
    return;
  }
  struct cls {
    d_strings* list;
    uint32_t count;
    int which;  // 1 positive, 2 negative, 3 neutral
  };
  const cls classes[3] = {{set->pos_test, set->pos_test_count, 1},
                          {set->neg_test, set->neg_test_count, 2},
                          {set->neu_test, set->neu_test_count, 3}};
  uint32_t correct[3] = {0, 0, 0};
  uint32_t total = 0;
  for (int c = 0; c < 3; c++) {
    for (uint32_t i = 0; i < classes[c].count; i++) {
      reset_d_string(text);
      load_file_sized_d_string(text, get_d_strings(nullptr, classes[c].list, i));
      clear_sam_result(result);
      sam_stat_options o = *options;
      classify_sam_stat(result, nullptr, text->buf, model, &o, holder);
      float p = result->probability;
      if ((c == 0 && p > 0.5f) || (c == 1 && p < 0.5f) || (c == 2 && p == 0.5f)) correct[c]++;
    }
    total += classes[c].count;
  }
  auto share = [](uint32_t k, uint32_t n) { return k ? (float)k / (float)n : 0.0f; };
  set->positive_accuracy = share(correct[0], classes[0].count);
  set->negative_accuracy = share(correct[1], classes[1].count);
  set->neutral_accuracy = share(correct[2], classes[2].count);
  set->accuracy = share(correct[0] + correct[1] + correct[2], total);
  free_d_string(text);
  free_sam_result(result);
}
