// Allocation failures while rule sets, rule collections, rule-script programs
// and trigger sets are read, and while a trigger set is built: a clean failure
// or a complete object at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "li_trigset_kit.h"
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "rules/script_program/pli_program.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"

namespace {

using oom::stream_loader;
using oom::sweep;

// Runs an object's own writer on a temporary file and returns the stored bytes. The writer is a
// plain function pointer taking void*, so callers pass lambdas without captures that cast back to
// the real type.
std::string form_of(void (*write)(FILE*, void*), void* object) {
  FILE* f = tmpfile();
  write(f, object);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

// Copies the words into a block from alloc_mem, four bytes each, so {42, 43} takes 8 bytes. The
// caller owns the block.
uint32_t* words_of(std::initializer_list<uint32_t> w) {
  uint32_t* p = (uint32_t*)alloc_mem(w.size() * 4);
  memcpy(p, w.begin(), w.size() * 4);
  return p;
}

// The growable list only carries the texts into new_static_d_strings and is freed before the
// return; the caller owns the static table.
static_d_strings* strings(std::initializer_list<const char*> texts) {
  d_strings* l = new_d_strings((uint32_t)texts.size());
  for (const char* t : texts) append_d_strings(l, t);
  static_d_strings* s = new_static_d_strings((uint32_t)texts.size(), l);
  free_d_strings(l, 0);
  return s;
}

// Maps each text to its position in the list, so {"A", "B"} gives A the value 0 and B the value 1.
// The building hash is freed once the static one is made from it.
static_hash_string* names(std::initializer_list<const char*> texts) {
  hash_string* h = new_hash_string(7, 0);
  uint32_t i = 0;
  for (const char* t : texts) set_hash_string(h, t, i++);
  static_hash_string* s = new_static_hash_string(h);
  free_hash_string(h);
  return s;
}

using li_classifier_test::lists;
using li_classifier_test::words;

// The vector dies with the call, so its bytes are copied into an allocated block that the caller
// owns.
uint8_t* byte_array(std::vector<uint8_t> v) {
  uint8_t* b = (uint8_t*)alloc_mem(v.size());
  memcpy(b, v.data(), v.size());
  return b;
}

// Two classes; every group present: two functions (one of kind 1, one with its
// text and flag), one flagged import, globals and one byte block.
pli_classes* full_classes() {
  // Zeroed memory leaves each count at 0 and each pointer null until it is set. Counts and tables
  // are filled by hand below and must stay in step, because the writer and the free function have
  // only these fields to go by.
  pli_classes* c = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
  c->classes = 2;
  c->class_words = words({0, 1});
  c->class_index = names({"A", "B"});
  c->notes = 1;
  // Class 0 starts at note 0. With a single note in the table, 100000000 cannot be an index, so
  // class 1 points at no note.
  c->note_first = words({0, 100000000});
  c->note_texts = strings({"a note"});
  c->members = 1;
  // Class 1 starts at 1, which equals the member count, so no member lies at its start. The method
  // and field starts below follow the same pattern.
  c->member_first = words({0, 1});
  // The loop variable is a reference to the pointer, so the assignment fills the slot itself. Each
  // slot gets a block of its own; a shared block would be freed more than once.
  for (uint32_t*& a : c->member_words) a = words({7});
  c->methods = 1;
  c->method_first = words({0, 1});
  c->method_bytes = byte_array({3});
  for (uint32_t*& a : c->method_words) a = words({5});
  c->method_lists = lists({{1, 2}});
  c->fields = 1;
  c->field_first = words({0, 1});
  c->field_bytes = byte_array({1});
  c->field_names = strings({"f"});
  for (uint32_t*& a : c->field_words) a = words({2});
  for (static_int_lists*& l : c->field_lists) l = lists({{4}});
  for (uint32_t*& a : c->field_more) a = words({9});
  c->functions = 2;
  c->second_count = 1;
  // Here the count is 2, so the starts 0 and 1 both point at a real function, one for each class.
  c->function_first = words({0, 1});
  c->second_values = words({11});
  c->list_count = 1;
  c->function_entries = words({0, 1});
  c->function_kinds = byte_array({1, 0});
  c->function_names = strings({"g", "h"});
  c->function_words[0] = words({1, 2});
  c->function_words[1] = words({1, 1});  // function 0 has kind 1: no text
  // Zeroed so that slot 0 stays null, in line with kind 1 of function 0; only function 1 gets a
  // table.
  c->function_texts = (static_d_strings**)alloc_zeroed_mem(2 * sizeof(void*));
  c->function_texts[1] = strings({"h text"});
  for (static_int_lists*& l : c->function_lists) l = lists({{1}, {2}});
  c->function_flags = words({0, 1});
  // Follows function_flags {0, 1}: slot 0 stays null for the unflagged function and slot 1 is
  // filled.
  c->flagged_texts = (static_d_strings**)alloc_zeroed_mem(2 * sizeof(void*));
  c->flagged_texts[1] = strings({"flagged"});
  for (static_int_lists*& l : c->function_more_lists) l = lists({{3}});
  c->extra_lists = (static_int_lists**)alloc_zeroed_mem(sizeof(void*));
  c->extra_lists[0] = lists({{8, 9}});
  c->function_last = words({4, 4});
  c->function_last_lists = lists({{6}});
  c->imports = 1;
  c->import_names = strings({"lib"});
  c->import_flags = words({1});
  c->import_texts = (static_d_strings**)alloc_zeroed_mem(sizeof(void*));
  c->import_texts[0] = strings({"lib text"});
  c->import_words = words({12});
  c->has_globals = 1;
  for (static_d_strings*& t : c->globals) t = strings({"x"});
  c->blocks = 1;
  c->block_names = strings({"blk"});
  // Must equal the length of block_bytes[0], which is a bare pointer to the three bytes 1, 2, 3
  // and carries no size.
  c->block_sizes = words({3});
  c->block_bytes = (uint8_t**)alloc_zeroed_mem(sizeof(void*));
  c->block_bytes[0] = byte_array({1, 2, 3});
  c->block_words = words({13});
  c->block_lists = lists({{14}});
  return c;
}

// A program with both string tables, data, 14 code words and classes with every group.
pli_program* sample_program() {
  pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
  p->has_strings = 1;
  p->first_strings = strings({"s1"});
  p->second_strings = strings({"s2", "s3"});
  // Has to match the three bytes in data, for the same reason as the block sizes in full_classes.
  p->data_size = 3;
  p->data = byte_array({9, 8, 7});
  p->code_size = 14;
  p->code = (uint32_t*)alloc_zeroed_mem(14 * 4);
  // The words run from 100 to 113, all different, so a lost or shifted word would change the
  // written form.
  for (uint32_t i = 0; i < 14; i++) p->code[i] = 100 + i;
  p->instructions = words_of({42, 43});
  p->classes = full_classes();
  return p;
}

// Identifiers are switched on in the hash before the alphabet is built over it and the names are
// added. Unlike in names, the hash is not freed here: it is handed to the alphabet.
alph_o* alphabet_of(std::initializer_list<const char*> concepts) {
  hash_string* h = new_hash_string(16, 0);
  enable_ids_hash_string(h);
  alph_o* a = new_alph_o_hash_string(h);
  for (const char* n : concepts) add_alph_o(a, n);
  return a;
}

// A rule set in the newest layout: alphabet, one listed classifier, trigger
// sets for a level, removals and exceptions, enabled concepts, an export, a
// concept map and one stored program.
li* sample_rules() {
  // Each nb_ count below is set by hand and must match the array beside it.
  li* r = new_li();
  r->alphabet = alphabet_of({"a", "b", "c"});
  r->nb_classifiers = 1;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();
  r->nb_levels = 2;
  // Zeroed, so level 0 stays null while level 1 holds a trigger set; the writer and reader thus
  // meet both an absent and a present level. The exceptions do the same with slot 1 left null.
  r->levels = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  r->levels[1] = trigset_of_sequences({{2, 4, 100, 5, 1, 3}, {2, 4, 101, 5, 2, 3}});
  r->removal = trigset_of_sequences({{27, 1, 21}});
  r->nb_exceptions = 2;
  r->exceptions = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  r->exceptions[0] = trigset_of_sequences({{2, 59, 7, 60, 3}});
  r->enabled = new_hash_long(7);
  set_hash_long(r->enabled, 2, 1);
  r->nb_enabled = 1;
  // The two export arrays run in parallel: entry 0 pairs concept 2 with type 9, and nb_exports
  // counts the pairs.
  r->export_concepts = new_int_array(1);
  set_int_array(r->export_concepts, 0, 2);
  r->export_types = new_int_array(1);
  set_int_array(r->export_types, 0, 9);
  r->nb_exports = 1;
  hash_long* h = new_hash_long(7);
  set_hash_long(h, 1, 2);
  // The static map is built from the temporary hash, which is then freed; it holds the single pair
  // 1 to 2.
  r->concept_map = new_static_hash_long(h);
  free_hash_long(h);
  r->nb_programs = 1;
  r->programs = (pli_program**)alloc_zeroed_mem(sizeof(pli_program*));
  r->programs[0] = sample_program();
  r->program_names = strings({"prog"});
  // The name maps to 0, the slot of the program in programs and of its text in program_names.
  r->program_index = names({"prog"});
  return r;
}

// Sizes the array from the list and stores each value at its list position.
int_array* ints(std::initializer_list<int32_t> v) {
  int_array* a = new_int_array((uint32_t)v.size());
  uint32_t i = 0;
  for (int32_t x : v) set_int_array(a, i++, x);
  return a;
}

// A collection with a classifier, a field classifier, rules, predicates and a program.
eli* sample_collection() {
  eli* e = new_eli();
  e->alphabet = alphabet_of({"a", "b", "c"});
  e->classifiers = new_ptr_array(1);
  // Each classifier array gets a sample of its own, so that no classifier is owned twice when the
  // collection is freed.
  set_ptr_array(e->classifiers, 0, li_classifier_test::sample());
  e->nb_classifiers = 1;
  e->field_classifiers = new_ptr_array(1);
  set_ptr_array(e->field_classifiers, 0, li_classifier_test::sample());
  e->field_ids = ints({0});
  e->nb_field_classifiers = 1;
  e->nb_rules = 2;
  // The starts cut rule_items into rules: rule 0 has items 0 to 2 (1, 2, 100000001) and rule 1 has
  // items 3 and 4 (0, 100000001). Both end with 100000001.
  e->rule_starts = ints({0, 3});
  e->rule_items = ints({1, 2, 100000001, 0, 100000001});
  e->rule_index = ints({0, 1});
  e->rule_concepts = ints({0, 1});
  e->rule_levels = ints({0, 100000000});
  e->rule_kinds = new_d_string(4);
  // The length is given because the first byte is zero and would end a C string at once.
  set_bytes_d_string(e->rule_kinds, "\0\1", 2);
  e->nb_removal_rules = 1;
  e->nb_rule_items = 5;
  // Two texts, each with its zero byte: p(x) fills bytes 0 to 4, so q(y, z) starts at offset 5.
  // The closing zero makes sizeof 13, which is stored as the byte count.
  static const char preds[] = "p(x)\0q(y, z)";
  e->predicate_bytes = new_d_string(16);
  set_bytes_d_string(e->predicate_bytes, preds, sizeof preds);
  e->predicate_offsets = ints({0, 5});
  e->predicate_byte_count = sizeof preds;
  e->nb_predicates = 2;
  e->nb_programs = 1;
  e->programs = (pli_program**)alloc_zeroed_mem(sizeof(pli_program*));
  e->programs[0] = sample_program();
  e->program_names = strings({"prog"});
  e->program_index = names({"prog"});
  return e;
}

}  // namespace

TEST(OutOfMemory, RuleSetReader) {
  li* r = sample_rules();
  std::string bytes = form_of([](FILE* f, void* x) { write_li(f, (li*)x); }, r);
  // The sample is freed before the sweep; the loads work from the stored bytes alone.
  free_li(r, 0);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_GT(sweep("read_li", stream_loader<li>(bytes, read_li, [](FILE* f, li* x) { write_li(f, x); },
                                               [](li* x) { free_li(x, 0); })),
            20u);
}

// The same round trip as for rule sets: one sample gives the stored bytes, and the writer also
// serves to describe what each load read.
TEST(OutOfMemory, RuleCollectionReader) {
  eli* e = sample_collection();
  std::string bytes = form_of([](FILE* f, void* x) { write_eli(f, (eli*)x); }, e);
  free_eli(e, 0);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_GT(sweep("read_eli", stream_loader<eli>(bytes, read_eli, [](FILE* f, eli* x) { write_eli(f, x); },
                                                 [](eli* x) { free_eli(x, 0); })),
            20u);
}

// Sweeps the program reader by itself, on the same sample that the rule set and the collection
// embed.
TEST(OutOfMemory, RuleProgramReader) {
  pli_program* p = sample_program();
  std::string bytes = form_of([](FILE* f, void* x) { write_pli_program(f, (pli_program*)x); }, p);
  free_pli_program(p, 0);
  EXPECT_GT(sweep("read_pli_program",
                  stream_loader<pli_program>(bytes, read_pli_program,
                                             [](FILE* f, pli_program* x) { write_pli_program(f, x); },
                                             [](pli_program* x) { free_pli_program(x, 0); })),
            5u);
}

// The same sequences serve both halves: first a stored trigger set is read back, then one is built
// from an automaton.
TEST(OutOfMemory, TriggerSetReaderAndBuild) {
  std::vector<std::vector<uint32_t>> seqs = {{2, 4, 100, 5, 1, 3}, {2, 4, 101, 5, 2, 3}, {27, 1, 21}, {2, 59, 7}};
  li_trigset* t = trigset_of_sequences(seqs);
  ASSERT_NE(t, nullptr);
  std::string bytes = form_of([](FILE* f, void* x) { write_li_trigset(f, (li_trigset*)x); }, t);
  free_li_trigset(t, 0);
  EXPECT_GT(sweep("read_li_trigset",
                  stream_loader<li_trigset>(bytes, read_li_trigset,
                                            [](FILE* f, li_trigset* x) { write_li_trigset(f, x); },
                                            [](li_trigset* x) { free_li_trigset(x, 0); })),
            3u);
  // The build from an automaton made with every allocation allowed.
  fsobject* automaton = automaton_of_sequences(seqs);
  ASSERT_NE(automaton, nullptr);
  // The loads share one automaton, so the build must leave it usable. The result is described by
  // its full stored form, not just by being non-null.
  oom::loader build = {[automaton]() -> void* { return build_li_trigset(automaton); },
                       [](void* x) { return form_of([](FILE* f, void* y) { write_li_trigset(f, (li_trigset*)y); }, x); },
                       [](void* x) { free_li_trigset((li_trigset*)x, 0); }};
  EXPECT_GT(sweep("build_li_trigset", build), 3u);
  // Released only after the sweep, since the loader holds a plain pointer to it.
  automaton->releaseFSO(automaton, 0);
}
