// Building a fact engine from its configuration.
#include <stdio.h>

#include "platform/native_path.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lr_parser/qy.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_config.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_rules.h"
#include "facts/relations/ssem_db.h"

namespace {

constexpr uint32_t GRAM_ALPHABET_CAPACITY = 1000;

// Copies the first n entries into a plain array for the engine to own. At n 0 one word is still
// allocated, so null means no memory and not an empty table. The 64-bit product keeps a large n
// from wrapping.
uint32_t* words_of(int_array* a, uint32_t n) {
  uint32_t* w = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  if (!w) return nullptr;
  for (uint32_t i = 0; i < n; i++) w[i] = (uint32_t)get_int_array(a, i);
  return w;
}

// Reads the lines of f into the rule table, one rule per line.
void parse_rules(lei_rule_table* t, FILE* f, qy* parser, qlex_run_context* rc) {
  d_string* line = new_d_string(256);
  if (!line) return;
  // c holds the next unread character between rounds, so the loop knows whether another line
  // follows. A newline at the very end adds no empty rule line, but an empty line in the middle is
  // passed on: "a\n\nb" makes three parser calls, with "a", "" and "b".
  for (int c = fgetc(f); c != EOF;) {
    clear_d_string(line);
    for (; c != EOF && c != '\n'; c = fgetc(f)) append_char_d_string(line, (char)c);
    if (c == '\n') c = fgetc(f);
  // The file is opened in binary mode, so the CR of a CRLF ending reaches this point and must go
  // before the parser sees the line.
  while (line->len > 0 && line->buf[line->len - 1] == '\r') {
    line->buf[line->len - 1] = 0;
    set_len_d_string(line, line->len - 1);
  }
    parse_str_qy(t, line->buf, parser, rc);
  }
  free_d_string(line);
}

// The GRAM rule table, its symbol alphabet and rules automaton into e.
void build_rules(lei_d* e, const char* path) {
  FILE* f = fopen_native(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return;
  }
  qy* parser = new_parser_lei_rule();
  qlex_run_context* rc = new_qlex_run_context();
  lei_rule_table* t = new_lei_rule_table();
  alph_o* symbols = init_alp_dic_d143(new_alp_dic_d143(GRAM_ALPHABET_CAPACITY));
  if (parser && rc && t && symbols) {
    // This takes the reference that the engine will hold. If the compile succeeds, it passes to
    // e->symbols and the local pointer is cleared; on the other paths the release after this block
    // gives it back.
    add_ref_alph_o(symbols);
    parse_rules(t, f, parser, rc);
    lei_compiled_rules c;
    if (compile_lei_rule_table(&c, t, symbols)) {
      e->symbols = symbols;
      symbols = nullptr;
      e->rule_count = t->rule_count;
      // The total over all rules is the length of the four element arrays, while starts and
      // lengths have one entry per rule. The counts passed to words_of below must follow this
      // split.
      e->element_count = c.total;
      e->rule_starts = words_of(c.starts, e->rule_count);
      e->rule_lengths = words_of(c.counts, e->rule_count);
      e->rule_inputs = words_of(c.inputs, c.total);
      e->rule_outputs = words_of(c.outputs, c.total);
      e->rule_operators = words_of(c.operators, c.total);
      e->rule_weights = words_of(c.weights, c.total);
      // The arrays above are copied, but the automaton is moved. Clearing it in c before the free
      // leaves the engine as its only holder.
      e->rule_automaton = c.automaton;
      c.automaton = nullptr;
      free_lei_compiled_rules(&c);
    }
  }
  if (symbols) release_alph_o(symbols, 0);
  fclose(f);
  free_lei_rule_table(t, 0);
  free_qlex_run_context(rc, 0);
  free_qy(parser, 0);
}

// Fact rules over the loaded four-band automaton, numbered in alphabet (null:
// the automaton's band-0 alphabet).
fact_rules* rules_from_file(const char* path, ssem_db* db, alph_o* alphabet) {
  fsobject* fso = load_fsobject(path);
  if (!fso) return nullptr;
  // A null alphabet is allowed here and happens when no GRAM rules were built. The caller then
  // takes the engine's symbols from the result.
  fact_rules* r = build_fact_rules(fso, db, alphabet);
  // The rules take over the loaded automaton; it goes only when they do not build.
  if (!r) release_or_destroy_fso(fso);
  return r;
}

}  // namespace

lei_d* build_lei_d(lei_config* config) {
  lei_d* e = new_lei_d();
  // A null configuration gives an engine with every member absent, which differs from the null
  // returned when there is no memory.
  if (!e || !config) return e;
  const char* path;
  // The order of the steps matters, not the order of lines in the file. GRAM comes first because
  // the symbols it creates number the fact rules and history rules, and SSEMDB must be loaded
  // before the two steps that need e->relations.
  if ((path = get_value_lei_config(config, "GRAM"))) build_rules(e, path);
  if ((path = get_value_lei_config(config, "TOKENIZER"))) e->tokenizer = load_tokenizer_o(path);
  if ((path = get_value_lei_config(config, "SENTENCE_TOKENIZER")))
    e->sentence_tokenizer = load_sentence_tkzo(path);
  if ((path = get_value_lei_config(config, "MDIC"))) e->morphology = load_mdic(path);
  if ((path = get_value_lei_config(config, "CONCEPTS"))) e->concept_set = load_concepts(path);
  if ((path = get_value_lei_config(config, "HNTAGGER"))) e->tagger = load_hntagger(path);
  if ((path = get_value_lei_config(config, "SSEMDB"))) e->relations = load_ssem_db(path);
  if ((path = get_value_lei_config(config, "FSRULES"))) {
    // This also covers an SSEMDB path that was given but failed to load. The engine then goes on
    // without fact rules.
    if (!e->relations) {
      REPORT_ERROR(ERR_ERROR, "A semantic SSEM_DB needs to be specified when FSRULES is used");
    } else {
      e->facts = rules_from_file(path, e->relations, e->symbols);
      // Without GRAM rules the fact rules' own alphabet numbers the engine's symbols.
      if (e->facts && !e->symbols && e->facts->automaton) {
        e->symbols = e->facts->automaton->getAlph(e->facts->automaton, 0);
        // The engine releases its symbols separately from the fact rules when it is freed, so it
        // needs a reference of its own to the alphabet it shares with them.
        if (e->symbols) add_ref_alph_o(e->symbols);
      }
    }
  }
  first_name_rules* first = nullptr;
  if ((path = get_value_lei_config(config, "DERIVED_FIRSTNAMES"))) {
    classifier* c = load_classifier(path);
    if (c) {
      e->names = (person_names*)alloc_zeroed_mem(sizeof(person_names));
      first = (first_name_rules*)alloc_zeroed_mem(sizeof(first_name_rules));
      if (e->names) e->names->first_names = first;
      // The classifier passes to the first-name record and is released here only when that record
      // could not be allocated.
      if (first) first->derived_names = c;
      else release_classifier(c, 0);
    }
  }
  if ((path = get_value_lei_config(config, "NH_HISTORY_RULES"))) {
    fsobject* fso = load_fsobject(path);
    if (fso) {
      // The history rules share the names records with DERIVED_FIRSTNAMES. Records made by that
      // step are kept, so its classifier is not lost; otherwise zeroed ones are made, with no
      // classifier.
      if (!e->names) e->names = (person_names*)alloc_zeroed_mem(sizeof(person_names));
      if (e->names && !e->names->first_names)
        e->names->first_names = (first_name_rules*)alloc_zeroed_mem(sizeof(first_name_rules));
      first = e->names ? e->names->first_names : nullptr;
      if (!e->relations) {
        REPORT_ERROR(ERR_ERROR, "Unable to build NH_HISTORY_RULES before SSEM_DB is loaded");
      } else if (first) {
        first->history = build_fact_rules(fso, e->relations, e->symbols);
        // By now the symbols may come from GRAM or from the fact rules. Only when neither supplied
        // them does the band-0 alphabet of the history rules become the engine's.
        if (first->history && !e->symbols && first->history->automaton) {
          e->symbols = first->history->automaton->getAlph(first->history->automaton, 0);
          if (e->symbols) add_ref_alph_o(e->symbols);
        }
      }
      // The automaton belongs to the history rules once they are built. On the other paths, with
      // no relation database, no record or a failed build, it is still held here and must be
      // released.
      if (!first || !first->history) release_or_destroy_fso(fso);
    }
  }
  return e;
}

void build_file_lei_d(const char* output_path, const char* config_path) {
  lei_config* config = read_file_lei_config(config_path);
  if (!config) return;
  lei_d* e = build_lei_d(config);
  free_lei_config(config, 0);
  // The output is opened only after the configuration has been read, because "wb" empties an
  // existing file. An unreadable configuration returns earlier and leaves an old engine file as it
  // was.
  FILE* f = output_path ? fopen_native(output_path, "wb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", output_path ? output_path : "");
  } else {
    write_file_lei_d(f, e);
    fclose(f);
  }
  // The engine is freed whether or not the output could be opened.
  free_lei_d(e, 0);
}
