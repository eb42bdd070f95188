// Fact rule automata: the four-band conversion, the fact_rules record built
// from it, label substitution, and the record's stored form.
#include <string.h>

#include "platform/native_path.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_rules.h"
#include "facts/relations/ssem_db.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t OUTPUT_DICTIONARY_CAPACITY = 1000;
constexpr uint32_t MAX_SUBSTITUTION_BANDS = 9;
constexpr uint32_t TEXT_CAPACITY = 64;
constexpr uint32_t QUESTION_DICTIONARY_CAPACITY = 100;

// Accepts null, so the failure paths below can pass whatever they hold without testing it first.
void drop_fso(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// A new empty dictionary alphabet; null when no memory.
alph_o* new_dictionary_alph(uint32_t capacity) {
  // The dictionary is freed here only when wrapping it failed; after a successful init the
  // alphabet is what callers hold and release.
  alp_dic_d143* d = new_alp_dic_d143(capacity);
  if (!d) return nullptr;
  alph_o* a = init_alp_dic_d143(d);
  if (!a) rm_alp_dic_d143(d, 0);
  return a;
}

// The text of a label, or false when the alphabet has none for it.
bool label_text(alph_o* a, d_string* out, uint32_t label) {
  // The alphabet's str function answers ABSENT for a label it has no text for, so both a missing
  // alphabet and an unknown label end as false. The text in out may be used only after true.
  if (!a || !a->str || label == ABSENT) return false;
  return a->str(a, out, label) != ABSENT;
}

// Copies every state of in into out with the same final value; false when
// out cannot grow.
bool copy_states(fsobject* out, fsobject* in) {
  for (uint32_t s = 0; s < in->nb_states; s++) {
    // addState gives the new number of states, so s + 1 means the copy has the same number as its
    // source. This holds only if out starts empty: an out that already had two states would give 3
    // for s = 0 and fail. Callers depend on equal numbers, because they reuse arrival states
    // unchanged.
    if (out->addState(out) != s + 1) return false;
    uint32_t type = in->stateType ? in->stateType(in, s) : 0;
    if (type) out->setStateType(out, s, type);
  }
  return true;
}

// Splits "TYPE-N" (N zero or more digits ending the text): the length of
// TYPE and the digits' start, or false when the text has no such shape.
bool argument_mark(const char* text, size_t* type_length, const char** digits) {
  // The cut is at the first dash. "PERSON-1" gives length 6 and digits "1"; "PERSON-" is accepted
  // with empty digits; "PERSON-1x" fails at the x, and "A-B-2" fails because B follows the first
  // dash. The two results are written only on success.
  const char* dash = strchr(text, '-');
  if (!dash) return false;
  const char* p = dash + 1;
  while (*p >= '0' && *p <= '9') p++;
  if (*p) return false;
  *type_length = (size_t)(dash - text);
  *digits = dash + 1;
  return true;
}

}  // namespace

// ---- conversion to four bands

fsobject* convert_fact_rules_fso(fsobject* in, const char* predicate) {
  // Two input bands are the minimum, since bands 0 and 1 are both read for every transition.
  // Further input bands are not carried into the result.
  if (!in || in->spaceDim(in) < 2) return nullptr;
  alph_o* in0 = in->getAlph(in, 0);
  alph_o* in1 = in->getAlph(in, 1);
  // This adds to the input's own alphabet, which the result then shares as band 0. The predicate
  // therefore gets a label there even though no transition uses it.
  if (in0 && in0->add && predicate) in0->add(in0, predicate);
  // Band 0 is the input's alphabet, so its labels can be copied as numbers. Band 1 needs a new
  // dictionary because marks are new texts, and bands 2 and 3 hold plain integers.
  alph_o* bands[4] = {in0, new_dictionary_alph(OUTPUT_DICTIONARY_CAPACITY), new_alph_o_int(), new_alph_o_int()};
  fsobject* out = nullptr;
  if (bands[1] && bands[2] && bands[3]) out = new_fso_from_alphs(4, bands, 1);
  // The new object holds its own references; the integer bands come fresh.
  for (uint32_t b = 1; b < 4; b++)
    if (bands[b] && (!out || bands[b]->refcount == 0)) release_alph_o(bands[b], bands[b]->owner);
  if (!out) return nullptr;
  alph_o* out1 = out->getAlph(out, 1);
  d_string* text = new_d_string(TEXT_CAPACITY);
  d_string* mark = new_d_string(TEXT_CAPACITY);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, in->spaceDim(in));
  fso_iter* it = in->getTransX(in);
  // All states are copied before any transition is added, so an arrival state exists in out even
  // when it lies ahead of the state being walked.
  bool ok = text && mark && labels && it && copy_states(out, in);
  for (uint32_t s = 0; ok && s < in->nb_states; s++) {
    // The callback reports a failed addTrans by clearing ok, and the walk's own result is then
    // assigned to the same variable. The "&& ok" after the call is evaluated once the walk is
    // over, before that assignment, so the callback's failure is not lost.
    ok = each_trans_fso(in, it, labels, s, __FILE__, __LINE__, [&](uint32_t* l, uint32_t arrival) {
      // Defaults for a transition whose band 1 has no text: no output label, code 0 and weight 0.
      uint32_t four[4] = {l[0], ABSENT, 0, 0};
      if (label_text(in1, text, l[1])) {
        size_t type_length = 0;
        const char* digits = nullptr;
        // An argument mark is rewritten with its predicate: "PERSON-1" with WORKS_FOR becomes
        // "PERSON|1|WORKS_FOR", and "PERSON-" becomes "PERSON||WORKS_FOR". rule_mark later reads
        // this exact shape, so the two must change together. With a null predicate the text ends
        // after the second bar.
        if (argument_mark(text->buf, &type_length, &digits)) {
          set_n_d_string(mark, text->buf, type_length);
          append_d_string(mark, "|");
          append_d_string(mark, digits);
          append_d_string(mark, "|");
          append_d_string(mark, predicate ? predicate : "");
          four[1] = out1->add(out1, mark->buf);
          four[2] = FACT_ARGUMENT_CODE;
          four[3] = FACT_ARGUMENT_WEIGHT;
        } else {
          // Any other text is copied as it is and keeps code and weight 0, which sets it apart
          // from an argument.
          four[1] = out1->add(out1, text->buf);
        }
      }
      if (!out->addTrans(out, s, four, arrival)) ok = false;
    }) && ok;
  }
  if (it) in->freeTransX(in, it);
  if (labels) free_labels_fso(labels, local);
  free_d_string(text);
  free_d_string(mark);
  // The result is all or nothing: after any failure the partly filled automaton is dropped and the
  // caller gets null. The input stays the caller's in both cases.
  if (!ok) {
    drop_fso(out);
    return nullptr;
  }
  if (out->syncCounts) out->syncCounts(out);
  return out;
}

// Every failure ends silently, without a result for the caller to test.
void convert_file_fact_rules_fso(const char* output, const char* input, const char* predicate) {
  if (!output || !input) return;
  fsobject* in = load_fsobject(input);
  if (!in) return;
  fsobject* out = convert_fact_rules_fso(in, predicate);
  // The input can go before the result is written, because the result holds its own reference to
  // the band 0 alphabet they share.
  drop_fso(in);
  if (!out) return;
  // The output is opened only after loading and conversion have succeeded, so a missing or
  // unsuitable input neither creates nor truncates it.
  FILE* f = fopen_native(output, "wb");
  if (f) {
    write_fso(f, out);
    close_file_cookies(f);
  }
  drop_fso(out);
}

// ---- fact_rules

namespace {

// The arrays hold signed integers. The casts here and in get_label_fact_rules carry the unsigned
// value through unchanged, ABSENT included.
bool set_entry(int_array* a, uint32_t i, uint32_t v) { return set_int_array(a, i, (int32_t)v) != nullptr; }

// The start detector: band 0 projected to one band over the rules' alphabet,
// made deterministic and minimal, compiled into a pattern dictionary.
fpat* build_detector(fsobject* a, alph_o* alphabet) {
  alph_o* band[1] = {alphabet};
  fsobject* p = new_fso_from_alphs(1, band, 1);
  if (!p) return nullptr;
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, a->spaceDim(a));
  fso_iter* it = a->getTransX(a);
  bool ok = labels && it && copy_states(p, a);
  for (uint32_t s = 0; ok && s < a->nb_states; s++)
    ok = each_trans_fso(a, it, labels, s, __FILE__, __LINE__, [&](uint32_t* l, uint32_t arrival) {
      // p has a single band, so of the full label row l only the first entry, band 0, is used.
      if (!p->addTrans(p, s, l, arrival)) ok = false;
    }) && ok;
  if (it) a->freeTransX(a, it);
  if (labels) free_labels_fso(labels, local);
  if (!ok) {
    drop_fso(p);
    return nullptr;
  }
  if (p->syncCounts) p->syncCounts(p);
  // p now names the normalized automaton, or null on failure; the earlier one is not used again.
  p = normalize_fso_fpat(p, 0);
  if (!p) return nullptr;
  // The pattern dictionary is compiled from p, which is dropped right after. A null result passes
  // through to the caller, which treats it as failure.
  fpat* d = new_from_fso_fpat(p);
  drop_fso(p);
  return d;
}

// Bands 0 and 1 renumbered into alphabet, in place.
bool renumber_bands(fsobject* a, alph_o* alphabet, d_string* text) {
  if (!a->chgLabelX) return false;
  // The old alphabets are kept at hand because labels have to be turned back into text through
  // them while the loop runs.
  alph_o* from[2] = {a->getAlph(a, 0), a->getAlph(a, 1)};
  fso_iter* it = a->getTransX(a);
  if (!it) return false;
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (fso_iter* x = a->firstTransX(a, it, s); x; x = a->nextTransX(a, x))
      for (uint32_t b = 0; b < 2; b++) {
        uint32_t l = a->labelX(a, x, b);
        // A label moves by its text: whatever number "PERSON" had in the old alphabet, it takes
        // the number that the shared alphabet gives to "PERSON". Labels without text, such as
        // ABSENT, keep their number.
        uint32_t to = label_text(from[b], text, l) ? alphabet->add(alphabet, text->buf) : l;
        if (to != l) a->chgLabelX(a, x, b, to);
      }
  a->freeTransX(a, it);
  // Relabelling can break the label order of a state's transitions, so they are sorted again.
  if (a->sortTrans) a->sortTrans(a);
  // The alphabets are switched only after the last label is rewritten. Switching earlier would
  // leave labels numbered in one alphabet but read through another.
  for (uint32_t b = 0; b < 2; b++)
    if (from[b] != alphabet) a->setAlph(a, b, alphabet);
  return true;
}

// Reads "TYPE|N|PRED" into its parts; false for any other shape.
bool rule_mark(const char* text, d_string* type, uint32_t* position, d_string* predicate) {
  // "PERSON|1|WORKS_FOR" gives PERSON, 1 and WORKS_FOR. Empty digits, as in "PERSON||WORKS_FOR",
  // give position 0. All after the second bar is the predicate, further bars included.
  const char* bar = strchr(text, '|');
  if (!bar) return false;
  const char* p = bar + 1;
  uint64_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (uint64_t)(*p - '0');
    // Tested after each digit, so n is at most 0xFFFFFFFF before it is multiplied and cannot
    // overflow 64 bits. 4294967295 is accepted and 4294967296 makes the whole text no mark.
    if (n > 0xFFFFFFFFull) return false;
    p++;
  }
  if (*p != '|') return false;
  // The output strings are touched only once the whole shape has been accepted.
  set_n_d_string(type, text, (uint64_t)(bar - text));
  set_d_string(predicate, p + 1);
  *position = (uint32_t)n;
  return true;
}

fact_rules* new_fact_rules_record(void) {
  // Zeroed memory leaves detector and automaton null and owner 0, which is what lets
  // free_fact_rules(r, 0) clean up a record at any stage of its building.
  fact_rules* r = (fact_rules*)alloc_zeroed_mem(sizeof(fact_rules));
  if (!r) return nullptr;
  r->types = new_int_array(TEXT_CAPACITY);
  r->positions = new_int_array(TEXT_CAPACITY);
  r->predicate_labels = new_int_array(TEXT_CAPACITY);
  r->predicate_indexes = new_int_array(TEXT_CAPACITY);
  if (!r->types || !r->positions || !r->predicate_labels || !r->predicate_indexes) {
    free_fact_rules(r, 0);
    return nullptr;
  }
  return r;
}

}  // namespace

// Builds the record in three steps that depend on each other: both text bands are renumbered into
// one alphabet, the detector is compiled from the renumbered band 0, then each argument mark in
// band 1 fills the arrays at its own label. The automaton is changed in place, so label numbers
// read from it earlier no longer hold. Without an alphabet, that of band 0 serves.
fact_rules* build_fact_rules(fsobject* automaton, ssem_db* db, alph_o* alphabet) {
  if (!automaton || automaton->spaceDim(automaton) < 4) return nullptr;
  if (!alphabet) alphabet = automaton->getAlph(automaton, 0);
  if (!alphabet || !alphabet->add) return nullptr;
  fact_rules* r = new_fact_rules_record();
  d_string* text = new_d_string(TEXT_CAPACITY);
  d_string* type = new_d_string(TEXT_CAPACITY);
  d_string* predicate = new_d_string(TEXT_CAPACITY);
  bool ok = r && text && type && predicate && renumber_bands(automaton, alphabet, text);
  if (ok) {
    r->automaton = automaton;
    // The record counts a reference of its own. A caller that wants to go on using a newly made
    // automaton after the record is freed must count one too.
    automaton->refcount++;
    r->detector = build_detector(automaton, alphabet);
    ok = r->detector != nullptr;
  }
  fso_iter* it = ok ? automaton->getTransX(automaton) : nullptr;
  ok = ok && it;
  for (uint32_t s = 0; ok && s < automaton->nb_states; s++)
    for (fso_iter* x = automaton->firstTransX(automaton, it, s); ok && x; x = automaton->nextTransX(automaton, x)) {
      uint32_t label = automaton->labelX(automaton, x, 1);
      uint32_t position = 0;
      // Labels without text and texts that are not marks are passed over without an entry and do
      // not raise label_count.
      if (!label_text(alphabet, text, label) || !rule_mark(text->buf, type, &position, predicate)) continue;
      // ABSENT stands for an unresolved predicate, both without a database and for one the
      // database does not know. The mark still gets its entry.
      uint32_t index = db ? find_predicate_ssem_db(predicate->buf, db) : ABSENT;
      // The arrays are indexed by the band 1 label itself. A mark found on several transitions is
      // written again with the same values. Type and predicate are stored as labels of the shared
      // alphabet, not as text.
      ok = set_entry(r->types, label, alphabet->add(alphabet, type->buf)) &&
           set_entry(r->positions, label, position) &&
           set_entry(r->predicate_labels, label, alphabet->add(alphabet, predicate->buf)) &&
           set_entry(r->predicate_indexes, label, index);
      // Ends one past the highest marked label: marks at labels 7 and 12 give 13, whatever order
      // they are met in.
      if (label + 1 > r->label_count) r->label_count = label + 1;
    }
  if (it) automaton->freeTransX(automaton, it);
  free_d_string(text);
  free_d_string(type);
  free_d_string(predicate);
  if (!ok) {
    free_fact_rules(r, 0);
    return nullptr;
  }
  return r;
}

// Does nothing unless owner matches the record's. A count of 2 or more loses one reference; at 0
// or 1 the record goes, together with its detector, its arrays and its reference to the automaton.
void free_fact_rules(fact_rules* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  if (r->detector) free_fpat(r->detector, r->detector->owner);
  drop_fso(r->automaton);
  free_array(r->types);
  free_array(r->positions);
  free_array(r->predicate_labels);
  free_array(r->predicate_indexes);
  free_mem(r);
}

// Any of the output pointers may be null. A return of 1 means only that label lies below
// label_count: labels between two marks also pass, though no mark was recorded for them.
uint32_t get_label_fact_rules(fact_rules* r, uint32_t label, uint32_t* type, uint32_t* position,
                              uint32_t* predicate_label, uint32_t* predicate_index) {
  if (!r || label == ABSENT || label >= r->label_count) return 0;
  if (type) *type = (uint32_t)get_int_array(r->types, label);
  if (position) *position = (uint32_t)get_int_array(r->positions, label);
  if (predicate_label) *predicate_label = (uint32_t)get_int_array(r->predicate_labels, label);
  if (predicate_index) *predicate_index = (uint32_t)get_int_array(r->predicate_indexes, label);
  return 1;
}

// ---- substitution

namespace {

// The VALUE of the first key equal to text: its start and length, or false.
bool find_key(const char* substitutions, const char* text, const char** value, size_t* length) {
  // Entries are KEY=VALUE separated by bars. In "CITY=new/york|STATE=" the text STATE is found
  // with length 0, which is a match and not a failure. The value points into substitutions and has
  // no terminator of its own, so length must go with it.
  size_t n = strlen(text);
  for (const char* p = substitutions; p && *p;) {
    const char* end = strchr(p, '|');
    if (!end) end = p + strlen(p);
    // The search is bounded by the entry's end, so an entry without "=" cannot borrow one from the
    // next. The first "=" splits; later ones belong to the value.
    const char* eq = (const char*)memchr(p, '=', (size_t)(end - p));
    // The lengths must agree too, otherwise CITY would match the key CITY2. With a repeated key
    // the first entry wins.
    if (eq && (size_t)(eq - p) == n && memcmp(p, text, n) == 0) {
      *value = eq + 1;
      *length = (size_t)(end - eq - 1);
      return true;
    }
    p = *end ? end + 1 : end;
  }
  return false;
}

// Overwrites labels[0] and leaves the other bands, so every word of a replaced transition carries
// the same remaining labels.
bool add_word_trans(fsobject* out, alph_o* a0, uint32_t from, uint32_t to, uint32_t* labels, const char* word) {
  labels[0] = a0->add(a0, word);
  return out->addTrans(out, from, labels, to) != 0;
}

}  // namespace

// Copies input into output, replacing each transition whose band 0 text is a key by a path of the
// words in its value. The output must have no states yet, because copy_states needs equal numbers.
// More than nine bands give 0, the size of the fixed label buffers; a missing automaton gives 1
// with nothing done.
uint32_t expand_labels_fso(fsobject* output, fsobject* input, const char* substitutions, uint32_t variants) {
  uint32_t dim = input ? input->spaceDim(input) : 0;
  if (dim > MAX_SUBSTITUTION_BANDS) return 0;
  if (!input || !output) return 1;
  alph_o* in0 = input->getAlph(input, 0);
  alph_o* out0 = output->getAlph(output, 0);
  // An output over other alphabets gets each label by its text, not its id.
  alph_o* in_alphs[MAX_SUBSTITUTION_BANDS];
  alph_o* out_alphs[MAX_SUBSTITUTION_BANDS];
  for (uint32_t b = 0; b < dim; b++) {
    in_alphs[b] = input->getAlph(input, b);
    out_alphs[b] = output->getAlph(output, b);
  }
  uint32_t labels[MAX_SUBSTITUTION_BANDS];
  uint32_t copy[MAX_SUBSTITUTION_BANDS];
  d_string* text = new_d_string(TEXT_CAPACITY);
  d_string* word = new_d_string(TEXT_CAPACITY);
  d_string* variant = new_d_string(TEXT_CAPACITY);
  fso_iter* it = input->getTransX(input);
  bool ok = text && word && variant && it && out0 && out0->add && copy_states(output, input);
  for (uint32_t s = 0; ok && s < input->nb_states; s++) {
    ok = each_trans_fso(input, it, labels, s, __FILE__, __LINE__, [&](uint32_t* l, uint32_t arrival) {
      const char* value = nullptr;
      size_t length = 0;
      // text holds the band 0 word only if label_text succeeded, so the key is looked up last.
      bool keyed =
          label_text(in0, text, l[0]) && substitutions && find_key(substitutions, text->buf, &value, &length);
      memcpy(copy, l, dim * sizeof(uint32_t));
      for (uint32_t b = 0; b < dim; b++)
        if (in_alphs[b] != out_alphs[b] && out_alphs[b] && out_alphs[b]->add && label_text(in_alphs[b], word, l[b]))
          copy[b] = out_alphs[b]->add(out_alphs[b], word->buf);
      if (!keyed) {
        if (!output->addTrans(output, s, copy, arrival)) ok = false;
        return;
      }
      // An empty value removes the transition: with "STATE=" nothing is added between its two
      // states, though both remain.
      if (length == 0) return;
      uint32_t from = s;
      const char* end = value + length;
      // Takes "new/york" on a transition 1 to 2 in a five-state automaton through these steps:
      // state 5 is added, "new" runs from 1 to 5, and "york" from 5 to 2. Only the last word
      // reaches the original arrival. The test w <= end lets an empty word after a closing slash
      // take its turn too.
      for (const char* w = value; w <= end && ok;) {
        const char* slash = (const char*)memchr(w, '/', (size_t)(end - w));
        const char* stop = slash ? slash : end;
        bool last = !slash;
        uint32_t to = arrival;
        if (!last) {
          // addState gives a count, so the new state's number is one less. If it gives 0, the
          // subtraction wraps, to + 1 is 0 again, and the next test catches it because nb_states
          // is not 0 here.
          to = output->addState(output) - 1;
          if (to + 1 != output->nb_states) ok = false;
        }
        set_n_d_string(word, w, (uint64_t)(stop - w));
        ok = ok && add_word_trans(output, out0, from, to, copy, word->buf);
        // "york" also gets York and YORK between the same two states. A word that does not begin
        // with a to z gets no variants.
        if (ok && variants && word->buf[0] >= 'a' && word->buf[0] <= 'z') {
          set_d_string(variant, word->buf);
          variant->buf[0] = (char)(variant->buf[0] - 'a' + 'A');
          ok = add_word_trans(output, out0, from, to, copy, variant->buf);
          // For a single letter both variants would be the same, so "a" only adds "A".
          if (ok && word->len > 1) {
            for (uint64_t i = 0; i < variant->len; i++)
              if (variant->buf[i] >= 'a' && variant->buf[i] <= 'z')
                variant->buf[i] = (char)(variant->buf[i] - 'a' + 'A');
            ok = add_word_trans(output, out0, from, to, copy, variant->buf);
          }
        }
        // The next word starts where this one ended; w then skips the slash.
        from = to;
        w = stop + 1;
        if (last) break;
      }
    }) && ok;
  }
  if (it) input->freeTransX(input, it);
  free_d_string(text);
  free_d_string(word);
  free_d_string(variant);
  if (output->syncCounts) output->syncCounts(output);
  return 1;
}

// ---- stored form

void write_fact_rules(FILE* stream, fact_rules* r) {
  // The order here is the order in which read_fact_rules takes the parts: header, detector,
  // automaton, label count, four arrays. A change to one side needs the same change to the other.
  write_header_stream(stream, FACT_RULES_TYPE, FACT_RULES_VERSION);
  if (r && r->detector) {
    write_uint32_stream(stream, FACT_RULES_DETECTOR_MARK);
    write_fpat(stream, r->detector);
  } else {
    // ABSENT stands in the place of the part's mark, so the reader knows that nothing follows for
    // it.
    write_uint32_stream(stream, ABSENT);
  }
  if (r && r->automaton && r->automaton->write) {
    write_uint32_stream(stream, FACT_RULES_AUTOMATON_MARK);
    r->automaton->write(r->automaton, stream);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
  write_uint32_stream(stream, r ? r->label_count : 0);
  write_int_array(stream, r ? r->types : nullptr);
  write_int_array(stream, r ? r->positions : nullptr);
  write_int_array(stream, r ? r->predicate_labels : nullptr);
  write_int_array(stream, r ? r->predicate_indexes : nullptr);
}

fact_rules* read_fact_rules(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != FACT_RULES_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type");
    return nullptr;
  }
  if (version != FACT_RULES_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // The arrays come from the stream, so the record starts zeroed and not through
  // new_fact_rules_record, which would make arrays only to have them replaced.
  fact_rules* r = (fact_rules*)alloc_zeroed_mem(sizeof(fact_rules));
  if (!r) return nullptr;
  uint32_t mark = 0;
  bool ok = read_uint32_checked_stream(stream, &mark);
  // Any other mark leaves the detector null and is no error. After the right mark, a part that
  // cannot be read fails the whole record.
  if (ok && mark == FACT_RULES_DETECTOR_MARK) ok = (r->detector = read_fpat(stream)) != nullptr;
  ok = ok && read_uint32_checked_stream(stream, &mark);
  if (ok && mark == FACT_RULES_AUTOMATON_MARK) ok = (r->automaton = read_internal_fsobject(stream)) != nullptr;
  ok = ok && read_uint32_checked_stream(stream, &r->label_count);
  // Each step runs only if the ones before it succeeded, so nothing is read from a position
  // already lost. Fields not reached stay null for free_fact_rules.
  ok = ok && (r->types = read_int_array(stream)) != nullptr;
  ok = ok && (r->positions = read_int_array(stream)) != nullptr;
  ok = ok && (r->predicate_labels = read_int_array(stream)) != nullptr;
  ok = ok && (r->predicate_indexes = read_int_array(stream)) != nullptr;
  if (!ok) {
    free_fact_rules(r, 0);
    return nullptr;
  }
  return r;
}

// ---- question rules

uint32_t set_question_rules_lei_d(lei_d* engine, fsobject* question, const char* substitutions,
                                  const char* relation, lei_d* source) {
  if (!engine) return 1;
  // Both bands over one new dictionary; ten bands or more give an empty automaton.
  alph_o* shared = new_dictionary_alph(QUESTION_DICTIONARY_CAPACITY);
  alph_o* bands[2] = {shared, shared};
  fsobject* expanded = shared ? new_fso_from_alphs(2, bands, 1) : nullptr;
  // An automaton that was built has counted its references, so a count of 0 means nothing took the
  // alphabet and it has to go here.
  if (shared && shared->refcount == 0) release_alph_o(shared, shared->owner);
  if (expanded && question) expand_labels_fso(expanded, question, substitutions, 1);

  // The concept set is shared with the source engine, counted, so that each
  // engine gives back its own reference.
  concepts* set = source ? source->concept_set : nullptr;
  // Counted before the old set is given up: if both engines already share this set, or are the
  // same engine, freeing first could destroy it while it is still needed.
  if (set) set->ref_count++;
  if (engine->concept_set) free_concepts(engine->concept_set, 0);
  engine->concept_set = set;

  d_string* name = new_d_string(TEXT_CAPACITY);
  // This also fills name with the predicate, "LIVES" for "LIVES(PERSON,CITY)", so it has to run
  // before the conversion that puts the name into the marks.
  ssem_db* db = name && relation ? build_predicate_ssem_db(name, relation) : nullptr;
  if (engine->relations) free_ssem_db(engine->relations, 0);
  engine->relations = db;

  fsobject* four = expanded && name ? convert_fact_rules_fso(expanded, name->buf) : nullptr;
  drop_fso(expanded);
  // The null alphabet makes the rules use the automaton's own band 0 dictionary, and band 1 is
  // renumbered into it.
  fact_rules* rules = four ? build_fact_rules(four, db, nullptr) : nullptr;
  if (!rules) drop_fso(four);
  free_fact_rules(engine->facts, 0);
  // If any step above gave nothing, facts becomes null; the earlier rules are gone by then and do
  // not stay in force for a new question.
  engine->facts = rules;
  free_d_string(name);
  return 1;
}
