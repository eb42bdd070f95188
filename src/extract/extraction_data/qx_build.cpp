// Extraction data build from its configuration file.
#include "extract/extraction_data/qx_build.h"

#include "cjk/universal_tagger/uhtagger.h"

#include <string.h>

#include "grammar/rtn/rtn.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "categorize/categorizer/mcatobj_build.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_build_classifiers.h"
#include "extract/extraction_data/qx_build_config.h"
#include "extract/extraction_data/qx_build_level.h"
#include "extract/extraction_data/qx_build_patterns.h"
#include "extract/extraction_data/qx_data.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Builds extraction data from a configuration file, going from lines to patterns to level
// automata. read_config hands resource lines to the loaders, which fill the data directly or park
// automata and normalizers by pattern number in the build state. A tagger line must come before
// matcher and normalizer lines, because these need the lattice alphabet copied from it.
// fill_patterns then sizes the tables, compile_grammars adds the automata of grammar patterns, and
// build_levels merges the automata level by level. Classifiers, regular expressions and
// dictionaries follow, and free_build drops what the build still owns.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t LIST_END = 100000001;

// The state of one build call.
struct build {
  // Parsed settings. Its current member is the pattern number that a matcher or normalizer line
  // applies to, so those lines depend on what was parsed before them.
  qx_build_config* cfg;
  // The result being filled. free_build leaves it alone, so a failing build has to release it
  // separately.
  qx_data* d;
  alph_o* lattice;     // the build's own reference
  ptr_array* autos;    // pattern automaton by pattern number
  ptr_array* norms;    // normalizer by pattern number (one reference each)
  d_string* dir;       // private work directory, "" until made
  d_string* line;
  d_string* scratch;
  // Shared by both combine_group calls, so the second group starts from the value the first one
  // left.
  uint32_t rule_counter;
};

fsobject* auto_at(build* b, uint32_t i) { return (fsobject*)get_ptr_array(b->autos, i); }

// Replaces the automaton of pattern i and releases the one it held. On success the array owns f.
// On 0 the array could not take f, the old entry is still in place, and the caller must release f
// itself. A null f empties the slot.
uint32_t put_auto(build* b, uint32_t i, fsobject* f) {
  fsobject* old = auto_at(b, i);
  if (f && !set_ptr_array(b->autos, i, f)) return 0;
  // Clearing an entry that holds something stays within the size and cannot fail.
  if (!f && old) set_ptr_array(b->autos, i, nullptr);
  // Released only once the slot no longer points at it, so a failed store above cannot leave a
  // dangling entry.
  if (old) release_fso_for_owner(old, 0);
  return 1;
}

// Makes the lattice alphabet: a copy of the tagger's symbol alphabet.
uint32_t make_lattice(build* b, alph_o* symbols) {
  // A copy is needed because fill_patterns and the grammar compile work on this alphabet, and the
  // "!" symbols added there must not end up in the tagger's own. Null symbols count as a failure.
  alph_o* a = symbols ? copy_alph_o(symbols) : nullptr;
  if (!a) return 0;
  add_ref_alph_o(a);
  // A later tagger line replaces the lattice, so the old reference is dropped only after the new
  // copy exists.
  if (b->lattice) release_alph_o(b->lattice, 0);
  b->lattice = a;
  return 1;
}

// Null for a missing automaton or one without an alphabet getter. The result is not released by
// the callers here, which just copy it through make_lattice.
alph_o* band0(fsobject* f) { return f && f->getAlph ? f->getAlph(f, 0) : nullptr; }

// Picks the reader by the type found in the stream header. The tagger is stored in the data before
// the lattice is made, so if the lattice fails the tagger is released along with the data. A new
// tagger replaces one of its own kind; taggers of other kinds stay.
uint32_t load_tagger(build* b, const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return 0;
  }
  qx_data* d = b->d;
  uint32_t first = 0;
  uint32_t type = read_header_stream(f, &first);
  uint32_t ok = 0;
  if (type == WTAGGER_TYPE) {
    wtagger* t = read_wtagger(f);
    if (t) {
      free_wtagger(d->wtagger, 0);
      d->wtagger = t;
      t->refcount++;
      ok = make_lattice(b, band0(t->automaton));
    }
  } else if (type == HTAGGER_TAG) {
    htagger* t = read_htagger(f);
    if (t) {
      free_htagger(d->htagger, 0);
      d->htagger = t;
      t->refcount++;
      // With an hn member the symbols come from its dictionary, and a missing dictionary gives
      // null rather than falling back to the rules. Without hn they come from the first alphabet
      // of the rules automaton.
      alph_o* symbols = t->hn ? (t->hn->dic ? t->hn->dic->alph : nullptr) : band0(t->rules);
      ok = make_lattice(b, symbols);
    }
  } else if (type == HNTAGGER_TAG) {
    hntagger* t = read_hntagger(f);
    if (t) {
      free_hntagger(d->hntagger, 0);
      d->hntagger = t;
      t->refcount++;
      ok = make_lattice(b, t->dic ? t->dic->alph : nullptr);
    }
  } else if (type == UHTAGGER_TAG) {
    uhtagger* t = read_uhtagger(f);
    if (t) {
      free_uhtagger(d->uhtagger, 0);
      d->uhtagger = t;
      t->ref_count++;
      // The symbols of its H tagger, else its tag alphabet.
      htagger* h = t->h;
      alph_o* symbols = h ? (h->hn ? (h->hn->dic ? h->hn->dic->alph : nullptr) : band0(h->rules)) : t->tags;
      ok = make_lattice(b, symbols);
    }
  } else {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
  }
  close_file_cookies(f);
  return ok;
}

uint32_t no_tagger(void) {
  REPORT_ERROR(ERR_ERROR, "Tagger not defined yet.");
  return 0;
}

uint32_t load_matcher(build* b, const char* path) {
  fsobject* f = load_fsobject(path);
  if (!f) return 0;
  // The tests run in this order so that a missing lattice is caught before it is used, and
  // put_auto comes last because success there hands f over. Whichever test fails, f still belongs
  // to this function and is released below.
  if (!b->lattice || !matcher_pattern_fso_qx(f, b->lattice) || !put_auto(b, (uint32_t)b->cfg->current, f)) {
    release_fso_for_owner(f, 0);
    // Both outcomes are 0; the difference is that a missing tagger gets its own error message.
    return b->lattice ? 0 : no_tagger();
  }
  return 1;
}

// Files both the normalizer and the automaton made from it under the current pattern number. Once
// the normalizer is in the array, a later failure need not release it, since free_build does.
uint32_t load_normalizer_line(build* b, const char* path) {
  normalizer* n = load_normalizer(path);
  if (!n) return 0;
  if (!b->lattice) {
    free_normalizer(n, 0);
    return no_tagger();
  }
  const uint32_t i = (uint32_t)b->cfg->current;
  n->ref_count++;
  normalizer* old = (normalizer*)get_ptr_array(b->norms, i);
  if (!set_ptr_array(b->norms, i, n)) {
    free_normalizer(n, 0);
    return 0;
  }
  // The old normalizer goes only after the new one has taken its slot; had the store failed, it
  // would still be the array's.
  if (old) free_normalizer(old, 0);
  fsobject* f = normalizer_pattern_fso_qx(n, b->lattice);
  if (!f) return 0;
  if (!put_auto(b, i, f)) {
    release_fso_for_owner(f, 0);
    return 0;
  }
  return 1;
}

// Loads one resource line into the data; 0 when the build must fail.
uint32_t load_line(build* b, qx_config_line kind, const char* v) {
  qx_data* d = b->d;
  switch (kind) {
    case QX_LINE_TAGGER:
      return load_tagger(b, v);
    case QX_LINE_LEXSYNTAX: {
      // The pattern followed by the cases below: load first, then release the previous object, so
      // a failed load leaves the data with a valid member and a repeated line replaces the earlier
      // one.
      fsobject* f = load_fsobject(v);
      if (!f) return 0;
      release_fso_for_owner(d->lex_syntax, 0);
      d->lex_syntax = f;
      f->refcount++;
      return 1;
    }
    case QX_LINE_CASE_SEMANTIC: {
      case_semantic* c = load_from_txt_file_case_semantic(v);
      if (!c) return 0;
      free_case_semantic(d->case_semantic, 0);
      d->case_semantic = c;
      c->ref_count++;
      return 1;
    }
    case QX_LINE_CASE_MAPPING: {
      case_mapping* m = load_case_mapping(v);
      if (!m) return 0;
      release_case_mapping(d->case_mapping, 0);
      d->case_mapping = m;
      m->ref_count++;
      return 1;
    }
    case QX_LINE_CHARACTER_MAP: {
      chmap* m = load_chmap(v);
      if (!m) return 0;
      release_chmap(d->char_map, 0);
      d->char_map = m;
      return 1;
    }
    case QX_LINE_UTF8_TOKENIZER: {
      // Kept as the loader returns it; the data's release frees it.
      u_tokenizer_o* t = load_u_tokenizer_o(v);
      if (!t) return 0;
      // The tokenizer is released through its own free function, which may be absent, hence the
      // extra test.
      if (d->u_tokenizer && d->u_tokenizer->free) d->u_tokenizer->free(d->u_tokenizer, d->owner);
      d->u_tokenizer = t;
      return 1;
    }
    case QX_LINE_TOKENIZER: {
      tokenizer_o* t = load_from_file_tokenizer_o(v);
      if (!t) return 0;
      free_tokenizer_o(d->tokenizer, 0);
      d->tokenizer = t;
      t->ref_count++;
      return 1;
    }
    case QX_LINE_SENT_TOK: {
      sentence_tkzo* s = load_sentence_tkzo(v);
      if (!s) return 0;
      free_sentence_tkzo(d->sentence_tokenizer, 0);
      d->sentence_tokenizer = s;
      s->ref_count++;
      return 1;
    }
    case QX_LINE_MATCHER:
      return load_matcher(b, v);
    case QX_LINE_NORMALIZER:
      return load_normalizer_line(b, v);
    case QX_LINE_FAILED:
      return 0;
    case QX_LINE_DONE:
      return 1;
  }
  return 1;
}

// Stops at the first line that fails. Settings are absorbed by the parser and come back as
// QX_LINE_DONE, so load_line sees just the lines that need a resource or report a failure.
uint32_t read_config(build* b, FILE* f) {
  while (read_line_d_string(b->line, f)) {
    const char* value = nullptr;
    qx_config_line kind = parse_line_qx_config(b->cfg, b->line->buf, &value);
    if (kind != QX_LINE_DONE && !load_line(b, kind, value)) return 0;
  }
  return 1;
}

template <class T>
T* zeroed(uint32_t n) {
  // A count of 0 still allocates one element, so null means that memory ran out and not that there
  // are no patterns or levels. The 64-bit product keeps a large count from wrapping.
  return (T*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(T));
}

// An offset outside the name bytes, or data without names, gives the empty string, so callers need
// no null test.
const char* leaf_name(qx_data* d, uint32_t i) {
  uint32_t off = d->leaf_name_offsets[i];
  return d->names && off < d->names_size ? d->names + off : "";
}

// Pattern table into the data.
uint32_t fill_patterns(build* b) {
  qx_build_config* c = b->cfg;
  qx_data* d = b->d;
  // Must run before the counts are read on the next line, since it works on the same configuration
  // they come from.
  if (!add_precompiled_qx_config(c)) return 0;
  const uint32_t N = c->nb_patterns, M = c->nb_levels;

  d->pattern_kinds = zeroed<uint32_t>(N);
  d->full_name_offsets = zeroed<uint32_t>(N);
  d->leaf_name_offsets = zeroed<uint32_t>(N);
  d->pattern_symbols = zeroed<uint32_t>(N);
  d->normalizers = zeroed<normalizer*>(N);
  d->grammars = zeroed<rtn*>(N);
  d->is_grammar = zeroed<uint8_t>(N);
  d->symbol_flag_sizes = zeroed<uint32_t>(N);
  d->symbol_flags = zeroed<uint8_t*>(N);
  d->symbol_pair_sizes = zeroed<uint32_t>(N);
  d->symbol_pairs = zeroed<uint32_t*>(N);
  if (c->has_priorities) d->priorities = zeroed<uint32_t>(N);
  d->nb_patterns = N;
  d->level_automata = zeroed<fsobject*>(M);
  d->level_value_sizes = zeroed<uint32_t>(M);
  d->level_value_index = zeroed<uint32_t*>(M);
  d->level_pattern_sizes = zeroed<uint32_t>(M);
  d->level_patterns = zeroed<uint32_t*>(M);
  d->nb_levels = M;
  // All tables are checked at once. Those that did get allocated already hang on the data, so the
  // caller's free_qx_data releases them.
  if (!d->pattern_kinds || !d->full_name_offsets || !d->leaf_name_offsets || !d->pattern_symbols ||
      !d->normalizers || !d->grammars || !d->is_grammar || !d->symbol_flag_sizes || !d->symbol_flags ||
      !d->symbol_pair_sizes || !d->symbol_pairs || (c->has_priorities && !d->priorities) || !d->level_automata ||
      !d->level_value_sizes || !d->level_value_index || !d->level_pattern_sizes || !d->level_patterns)
    return 0;
  if (c->names->len) {
    d->names = (char*)alloc_mem(c->names->len);
    if (!d->names) return 0;
    memcpy(d->names, c->names->buf, c->names->len);
    d->names_size = (uint32_t)c->names->len;
  }
  d->name_hash = new_hash_string(N + 10, 0);
  if (!d->name_hash) return 0;
  d->name_hash->refcount++;
  for (uint32_t i = 0; i < N; i++) {
    d->pattern_kinds[i] = kind_qx_config(c, i);
    d->full_name_offsets[i] = (uint32_t)get_int_array(c->full_offsets, i);
    d->leaf_name_offsets[i] = (uint32_t)get_int_array(c->leaf_offsets, i);
    if (d->priorities) d->priorities[i] = (uint32_t)get_int_array(c->priorities, i);
    // A pattern never named has no leaf name to find it by.
    if (get_int_array(c->named, i)) {
      const char* leaf = leaf_name(d, i);
      if (*leaf) {
        set_hash_string(d->name_hash, leaf, i);
        // Reading the name back shows whether the insertion took effect; otherwise the pattern
        // could not be found by name later.
        if (find_hash_string(leaf, d->name_hash) != i) return 0;
      }
    }
    d->normalizers[i] = (normalizer*)get_ptr_array(b->norms, i);
    // The reference moves to the data. Without clearing the slot, free_build would release the
    // same normalizer a second time.
    if (d->normalizers[i]) set_ptr_array(b->norms, i, nullptr);
  }
  // Done before the grammars are compiled, because compile_grammars passes the lexical syntax and
  // the lattice together.
  if (b->lattice && d->lex_syntax && !unify_alph_fso(d->lex_syntax, b->lattice, 0)) return 0;
  for (uint32_t i = 0; i < N; i++) {
    if (!b->lattice) {
      d->pattern_symbols[i] = ABSENT;
      continue;
    }
    // The pattern's symbol is "!" plus its leaf name, so leaf "B" gives "!B". Looking it up before
    // adding means that patterns with equal leaf names share one symbol. Without a lattice the
    // symbol is ABSENT.
    set_d_string(b->scratch, "!");
    append_d_string(b->scratch, leaf_name(d, i));
    uint32_t id = find_alph_o(b->lattice, b->scratch->buf);
    if (id == ABSENT) id = add_alph_o(b->lattice, b->scratch->buf);
    if (id == ABSENT) return 0;
    d->pattern_symbols[i] = id;
  }
  d->has_priorities = c->has_priorities;
  return 1;
}

// Compiles every GRAMMAR pattern; 0 when a check or a compile failed.
uint32_t compile_grammars(build* b) {
  qx_build_config* c = b->cfg;
  qx_data* d = b->d;
  // One flag buffer serves all compiles and is released at the end, which is why each grammar gets
  // its own copy of the bytes.
  qx_symbol_flags flags = {};
  uint32_t failed = 0;
  const uint32_t has_tagger = d->wtagger || d->htagger || d->hntagger || d->uhtagger;
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    if (d->pattern_kinds[i] != QX_KIND_GRAMMAR) continue;
    const char* root = root_qx_config(c, i);
    const char* text = text_qx_config(c, i);
    // The checks do not stop at the first problem, so one build reports everything missing for a
    // pattern.
    uint32_t ready = 1;
    if (!has_tagger) {
      REPORT_ERROR(ERR_ERROR, "A tagger should be specified for compiling grammars.");
      ready = 0;
    }
    if (!d->lex_syntax) {
      REPORT_ERROR(ERR_ERROR, "A LEX_SYNTAX should be specified to compile the grammars.");
      ready = 0;
    }
    if (!root) {
      REPORT_ERROR(ERR_ERROR, "Undefined root for pattern %d.", (int32_t)i);
      ready = 0;
    }
    if (!text) {
      REPORT_ERROR(ERR_ERROR, "Text not defined for pattern %d.", (int32_t)i);
      ready = 0;
    }
    if (!ready) failed = 1;
    // After a failure the remaining grammar patterns are still checked for missing parts, but no
    // longer compiled, as the build is lost anyway.
    if (!ready || failed) continue;
    qx_grammar_compile out = {};
    if (!builds_rtn_and_fso(&out, text, root, d->lex_syntax, b->lattice, &flags)) {
      REPORT_ERROR(ERR_ERROR, "Unchecked syntax error in concept definition");
      failed = 1;
      continue;
    }
    uint8_t* own_flags = out.flag_size ? (uint8_t*)alloc_mem(out.flag_size) : nullptr;
    // A flag size of 0 leaves own_flags null without being an error. put_auto runs only if the
    // copy was allocated; if it fails, the automaton is still in out and is released with it.
    if ((out.flag_size && !own_flags) || !put_auto(b, i, out.automaton)) {
      free_mem(own_flags);
      free_qx_grammar_compile(&out);
      failed = 1;
      continue;
    }
    if (own_flags) memcpy(own_flags, flags.bytes, out.flag_size);
    // Clearing each member that has changed owner keeps free_qx_grammar_compile from releasing it
    // below.
    out.automaton = nullptr;
    d->grammars[i] = out.grammar;
    out.grammar->refcount++;
    out.grammar = nullptr;
    d->is_grammar[i] = 1;
    d->symbol_flags[i] = own_flags;
    d->symbol_flag_sizes[i] = out.flag_size;
    d->symbol_pairs[i] = out.pairs;
    d->symbol_pair_sizes[i] = out.pair_size;
    out.pairs = nullptr;
    free_qx_grammar_compile(&out);
  }
  free_qx_symbol_flags(&flags);
  return !failed;
}

// One automaton per level, with pattern numbers in its lists.
uint32_t build_levels(build* b) {
  qx_data* d = b->d;
  const uint32_t N = d->nb_patterns;
  fsobject** list = zeroed<fsobject*>(N);
  uint32_t* numbers = zeroed<uint32_t>(N);
  int_array* patterns = new_int_array(16);
  int_array* index = new_int_array(16);
  uint32_t ok = list && numbers && patterns && index;
  // Looked up but not added: if the alphabet has no "?", the level automata keep their defaults.
  const uint32_t question = b->lattice ? find_alph_o(b->lattice, "?") : ABSENT;
  for (uint32_t L = 0; ok && L < d->nb_levels; L++) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < N; i++) {
      fsobject* f = auto_at(b, i);
      if (f && level_qx_config(b->cfg, i) == L) {
        list[count] = f;
        // Remembers which pattern each list position stands for, since build_level_fso_qx_data is
        // given just the compact list.
        numbers[count++] = i;
      }
    }
    // A level without automata keeps its zeroed entries: a null automaton and sizes of 0.
    if (!count) continue;
    uint32_t plen = 0, vlen = 0;
    clear_int_array(patterns);
    clear_int_array(index);
    fsobject* level = build_level_fso_qx_data(patterns, &plen, index, &vlen, list, count);
    if (!level) {
      ok = 0;
      break;
    }
    // Stored before the allocations below, so that a failure there releases it with the data.
    d->level_automata[L] = level;
    level->refcount++;
    if (question != ABSENT && level->props) {
      fso_props* p = level->props(level);
      if (p && p->defaults && p->dimension) p->defaults[0] = question;
    }
    d->level_value_index[L] = zeroed<uint32_t>(vlen);
    d->level_patterns[L] = zeroed<uint32_t>(plen);
    if (!d->level_value_index[L] || !d->level_patterns[L]) {
      ok = 0;
      break;
    }
    // Sizes are set once both arrays exist, so they do not describe a missing array.
    d->level_value_sizes[L] = vlen;
    d->level_pattern_sizes[L] = plen;
    for (uint32_t k = 0; k < vlen; k++) d->level_value_index[L][k] = (uint32_t)get_int_array(index, k);
    for (uint32_t k = 0; k < plen; k++) {
      uint32_t v = (uint32_t)get_int_array(patterns, k);
      // Translates list positions back to pattern numbers and leaves larger values as they are. If
      // the level holds patterns 3 and 7, count is 2 and numbers is {3, 7}: a value of 1 becomes
      // 7, while 100000001 is kept.
      d->level_patterns[L][k] = v < count ? numbers[v] : v;
    }
  }
  free_mem(list);
  free_mem(numbers);
  if (patterns) free_array(patterns);
  if (index) free_array(index);
  return ok;
}

// The texts of the patterns of kind, in pattern order.
uint32_t texts_of_kind(build* b, uint32_t kind, d_string_array* out) {
  // Patterns without text are skipped and the list is filled without gaps, so its positions are
  // not pattern numbers: texts at patterns 2 and 5 land at 0 and 1. ABSENT signals a failed store,
  // as distinct from 0 for no texts.
  uint32_t n = 0;
  for (uint32_t i = 0; i < b->d->nb_patterns; i++) {
    const char* t = b->d->pattern_kinds[i] == kind ? text_qx_config(b->cfg, i) : nullptr;
    if (t && *t) {
      if (!set_d_string_array(out, n, t)) return ABSENT;
      n++;
    }
  }
  return n;
}

// The private work directory, made on first use; null when it cannot be made.
const char* work_dir(build* b) {
  // A non-empty name means the directory exists, and free_build uses the same test to decide
  // whether to remove it.
  if (!b->dir->len && !*make_build_dir_qx(b->dir)) return nullptr;
  return b->dir->buf;
}

// made must be an fpat if fpat_mode is set and a classifier otherwise, as the cast relies on it.
// Null leaves the member unset without failing the build. The old value is not released, because a
// build combines each group at most once.
void set_group(qx_data* d, uint32_t icl, uint32_t fpat_mode, void* made) {
  if (!made) return;
  if (fpat_mode) {
    fpat* f = (fpat*)made;
    f->ref_count++;
    (icl ? d->iclassifier_fpat : d->classifier_fpat) = f;
  } else {
    classifier* c = (classifier*)made;
    c->refcount++;
    (icl ? d->iclassifier : d->classifier) = c;
  }
}

// Combines the CLASSIFIER (icl 0) or ICLASSIFIER (icl 1) sources.
void combine_group(build* b, uint32_t icl, const char* rules, uint32_t* wrote) {
  qx_data* d = b->d;
  const uint32_t kind = icl ? QX_KIND_ICLASSIFIER : QX_KIND_CLASSIFIER;
  d_string_array* list = new_d_string_array(8);
  if (!list) return;
  uint32_t n = texts_of_kind(b, kind, list);
  if (n == ABSENT) {
    free_d_string_array(list, 0);
    return;
  }
  const char* first = get_d_string_array(list, 0);
  // A single CLASSIFIER line whose text contains ".cl" is loaded as a ready classifier instead of
  // being combined. Its mode is 0 even with full_fpat set, since load_classifier returns a
  // classifier.
  if (!icl && b->cfg->kind_lines[QX_KIND_CLASSIFIER] == 1 && first && strstr(first, ".cl")) {
    set_group(d, 0, 0, load_classifier(first));
  } else {
    const uint32_t mode = b->cfg->full_fpat ? 1 : 0;
    accentuated_char* accents = d->case_semantic ? d->case_semantic->letters : nullptr;
    set_group(d, icl, mode,
              combine_with_info_classifiers_from_files(wrote, rules, list, b->cfg->text_table, accents,
                                                       d->case_mapping, n, mode, icl, &b->rule_counter));
  }
  free_d_string_array(list, 0);
}

const char* path_or_none(d_string* s) { return s && s->len ? s->buf : nullptr; }

void combine_classifiers(build* b, classifier* ready, classifier* iready) {
  qx_build_config* c = b->cfg;
  // A group whose ready classifier came from the caller is not combined, and the work directory is
  // not made if neither group needs it.
  const bool cl = c->kind_lines[QX_KIND_CLASSIFIER] && !ready;
  const bool icl = c->kind_lines[QX_KIND_ICLASSIFIER] && !iready;
  if (!cl && !icl) return;
  const char* dir = work_dir(b);
  if (!dir) return;
  d_string* rules = new_printf_d_string("%s/tmp.rules.txt", dir);
  if (!rules) return;
  // Opening for writing leaves an empty rules file before the groups are combined with its path.
  FILE* f = open_stream(rules->buf, "w");
  if (f) fclose(f);
  uint32_t wrote = 0;
  if (cl) combine_group(b, 0, rules->buf, &wrote);
  if (icl) combine_group(b, 1, rules->buf, &wrote);
  // The categorizer is built from the rules file only if combining reported output. Both groups
  // share the flag, so one categorizer covers them together.
  if (wrote) {
    mcatobj* m = build_simple_from_rules_mcatobj(
        rules->buf, path_or_none(c->tokenizer_path), path_or_none(c->sent_tok_path),
        path_or_none(c->case_semantic_path), nullptr, path_or_none(c->paragraph_fpat), nullptr, nullptr, nullptr,
        (int32_t)c->anchors, 2, (int32_t)c->full_fpat, nullptr, nullptr, nullptr, nullptr, 0,
        path_or_none(c->case_mapping_path), nullptr, nullptr, "*", 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
        nullptr);
    if (m) {
      add_ref_object(m);
      b->d->categorizer = m;
    }
  }
  remove_file(rules->buf);
  free_d_string(rules);
}

// The caller's ready objects; a member the combining filled goes first.
void store_ready(qx_data* d, classifier* cl, classifier* icl, fpat* clf, fpat* iclf, mcatobj* cat) {
  if (cl) {
    release_classifier(d->classifier, 0);
    d->classifier = cl;
  }
  if (clf) {
    free_fpat(d->classifier_fpat, 0);
    d->classifier_fpat = clf;
  }
  if (icl) {
    release_classifier(d->iclassifier, 0);
    d->iclassifier = icl;
  } else if (iclf) {
    free_fpat(d->iclassifier_fpat, 0);
    d->iclassifier_fpat = iclf;
  }
  if (cat) {
    free_mcatobj(d->categorizer, 0);
    d->categorizer = cat;
  }
}

// The regular-expression dictionary of one group; false when memory ran out
// on the way, so the data would lack some or all of its expressions.
bool build_regex(build* b, uint32_t icl) {
  const uint32_t kind = icl ? QX_KIND_IREGEX : QX_KIND_REGEX;
  if (!b->cfg->kind_lines[kind]) return true;
  // Taken before the first allocation, so a failure in the list, the texts or the dictionary build
  // shows up as a changed count.
  const uint64_t failed = failed_allocations_mem();
  d_string_array* list = new_d_string_array(8);
  if (!list) return false;
  uint32_t n = texts_of_kind(b, kind, list);
  fpat* f = n != ABSENT ? build_simple_regex_fpat_qx_data(list, b->cfg->text_table, n, icl) : nullptr;
  free_d_string_array(list, 0);
  // The count is compared because a dictionary can come back non-null yet incomplete. Conversely,
  // a null dictionary with no failed allocation is accepted and stored.
  if (n == ABSENT || failed_allocations_mem() != failed) {
    if (f) free_fpat(f, 0);
    return false;
  }
  (icl ? b->d->iregex_fpat : b->d->regex_fpat) = f;
  return true;
}

void semantic_dictionaries(build* b) {
  d_strings* sd = b->cfg->semantic_dictionaries;
  if (!sd->count) return;
  // A lone ".cl" dictionary is loaded directly; a single one of another kind falls through and is
  // combined like several.
  if (sd->count == 1) {
    const char* only = get_d_strings(b->scratch, sd, 0);
    if (only && strstr(only, ".cl")) {
      b->d->semantic_classifier = load_classifier(only);
      return;
    }
  }
  d_string_array* list = new_d_string_array(sd->count);
  if (!list) return;
  uint32_t ok = 1;
  for (uint32_t i = 0; ok && i < sd->count; i++) {
    const char* t = get_d_strings(b->scratch, sd, i);
    // A missing text is stored as empty, so the list has exactly the sd->count entries announced
    // to the combine call.
    ok = set_d_string_array(list, i, t ? t : "") != nullptr;
  }
  if (ok) b->d->semantic_classifier = combine_classifiers_from_files(list, sd->count);
  free_d_string_array(list, 0);
}

// Also runs after a partly failed setup, hence the null tests. Slots whose contents moved to the
// data are null by now. The work directory is removed before the string holding its path is freed.
void free_build(build* b) {
  if (b->autos) {
    for (uint32_t i = 0; i < b->autos->size; i++) release_fso_for_owner(auto_at(b, i), 0);
    free_array(b->autos);
  }
  if (b->norms) {
    for (uint32_t i = 0; i < b->norms->size; i++) free_normalizer((normalizer*)get_ptr_array(b->norms, i), 0);
    free_array(b->norms);
  }
  if (b->lattice) release_alph_o(b->lattice, 0);
  if (b->dir && b->dir->len) remove_build_dir_qx(b->dir->buf);
  free_d_string(b->dir);
  free_d_string(b->line);
  free_d_string(b->scratch);
  free_qx_build_config(b->cfg);
}

}  // namespace

// Returns null on failure, with the passed objects still the caller's; on success the data takes
// over those that store_ready puts in it. A classifier, categorizer or dictionary that cannot be
// loaded or combined leaves its member empty and does not by itself fail the build.
qx_data* build_qxdata_with_classifier(const char* config_path, classifier* cl, classifier* icl, fpat* clf,
                                      fpat* iclf, mcatobj* cat) {
  FILE* f = open_stream(config_path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", config_path);
    return nullptr;
  }
  build b = {};
  b.d = new_qx_data();
  b.cfg = new_qx_build_config();
  b.autos = new_ptr_array(16);
  b.norms = new_ptr_array(16);
  b.dir = new_d_string(64);
  b.line = new_d_string(256);
  b.scratch = new_d_string(64);
  uint32_t ok = b.d && b.cfg && b.autos && b.norms && b.dir && b.line && b.scratch;
  ok = ok && read_config(&b, f);
  fclose(f);
  // The order matters: the tables must exist before grammars store into them, and the grammar
  // automata must be in place before the levels are built.
  ok = ok && fill_patterns(&b) && compile_grammars(&b) && build_levels(&b);
  if (!ok) {
    free_qx_data(b.d, 0);
    free_build(&b);
    return nullptr;
  }
  // The pattern automata are in the level automata now.
  for (uint32_t i = 0; i < b.autos->size; i++) put_auto(&b, i, nullptr);
  qx_data* d = b.d;
  combine_classifiers(&b, cl, icl);
  // Before the caller's objects are stored: a failure here leaves them the caller's.
  if (!build_regex(&b, 0) || !build_regex(&b, 1)) {
    free_qx_data(d, 0);
    free_build(&b);
    return nullptr;
  }
  store_ready(d, cl, icl, clf, iclf, cat);
  semantic_dictionaries(&b);
  if (b.cfg->has_precompiled && b.cfg->precompiled_data)
    d->precompiled_classifier = load_classifier(b.cfg->precompiled_data->buf);
  // Comes last because the steps above still read paths and texts from the configuration.
  free_build(&b);
  return d;
}
