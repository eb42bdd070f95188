// Reading and writing fact engines.
#include "facts/engine/lei_d_io.h"

#include "platform/native_path.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/text_item_graph.h"
#include "base/array/ptr_array.h"
#include "extract/light_concepts/light_concepts.h"
#include "facts/relations/ssem_db.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

// This equals none of the marks below, so a reader that compares the stored word with the mark it
// expects takes it as absence.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t FILE_HEADER = 1;
constexpr uint32_t TOP_LAYER_BUCKETS = 1000;

// These values are part of the stored form. If one changes, saved engines no longer match at that
// place: the member is left absent and its body, still unread, is taken for the words that follow.
enum : uint32_t {
  MARK_TOKENIZER = 8872393,
  MARK_SENTENCE_TOKENIZER = 9238743,
  MARK_MORPHOLOGY = 90532,
  MARK_HNTAGGER = 98237483,
  MARK_ALPHABET = 8533,
  MARK_CONCEPTS = 3254093,
  MARK_RELATIONS = 49382783,
  MARK_FACT_RULES = 23387,
  MARK_PERSON_NAMES = 239837,
  MARK_LIGHT_CONCEPTS = 9283749,
};

// No body length is stored, so nothing can be skipped on reading. read_lei_d has to ask for the
// members in the order in which write_lei_d passes them here.
template <typename T>
void write_member(FILE* f, uint32_t mark, T* object, void (*writer)(FILE*, T*)) {
  if (!object) {
    write_uint32_stream(f, ABSENT);
    return;
  }
  write_uint32_stream(f, mark);
  writer(f, object);
}

void write_tokenizer(FILE* f, tokenizer_o* t) { write_body_tokenizer_o(t, f); }
void write_relations(FILE* f, ssem_db* db) { (void)write_ssem_db(f, db); }

// Writes the table as one run of words followed by the automaton. The four element arrays may be
// missing one by one, but the start and length arrays and the automaton may not.
void write_rules(FILE* f, lei_d* e) {
  uint32_t n = e->rule_count;
  // Without its arrays a rule table cannot be written: the engine has none.
  if (!e->rule_starts || !e->rule_lengths || !e->rule_automaton || !e->rule_automaton->write) n = 0;
  // The count goes out even when it is 0, because read_rules expects a word here in every engine.
  write_uint32_stream(f, n);
  if (n == 0) return;
  uint32_t t = e->element_count;
  write_uint32_block_stream(f, e->rule_starts, n);
  write_uint32_block_stream(f, e->rule_lengths, n);
  write_uint32_stream(f, t);
  const uint32_t* arrays[4] = {e->rule_inputs, e->rule_outputs, e->rule_operators, e->rule_weights};
  // A missing array becomes T zero words. The reader takes four blocks of T words without markers
  // between them, so leaving one out would shift everything behind it.
  for (const uint32_t* a : arrays) {
    if (a) {
      write_uint32_block_stream(f, a, t);
    } else {
      for (uint32_t i = 0; i < t; i++) write_uint32_stream(f, 0);
    }
  }
  e->rule_automaton->write(e->rule_automaton, f);
}

// The stream with a failure flag that stays down once it drops. word, words and member do nothing
// after that, so read_lei_d can call them in a row and test ok once at the end.
struct reader {
  FILE* f;
  bool ok;
};

bool word(reader& r, uint32_t* value) {
  if (r.ok && !read_uint32_checked_stream(r.f, value)) r.ok = false;
  return r.ok;
}

// A member behind its marker: any other word leaves it absent; a reader that
// fails ends the read.
template <typename T>
void member(reader& r, uint32_t mark, T** slot, T* (*read)(FILE*)) {
  uint32_t w = 0;
  // A word that is not the mark has been consumed and is not put back, and ok stays true. The next
  // member therefore starts at the word right after it.
  if (!word(r, &w) || w != mark) return;
  *slot = read(r.f);
  if (!*slot) r.ok = false;
}

// Reads n words into a new block that the caller stores in the engine. The size is computed in 64
// bits: n = 0xFFFFFFFF asks for 17179869180 bytes instead of wrapping to a small block.
uint32_t* words(reader& r, uint32_t n) {
  if (!r.ok) return nullptr;
  uint32_t* a = (uint32_t*)read_alloc_stream(r.f, (uint64_t)n * 4, (uint64_t)n * 4);
  if (!a) r.ok = false;
  return a;
}

// Each array goes into the engine as soon as it is read, so after a failure the free_lei_d call in
// read_lei_d receives the part of the table that was built.
void read_rules(reader& r, lei_d* e) {
  uint32_t n = 0;
  if (!word(r, &n) || n == 0) return;
  e->rule_starts = words(r, n);
  e->rule_lengths = words(r, n);
  uint32_t t = 0;
  if (!word(r, &t)) return;
  e->rule_count = n;
  e->element_count = t;
  e->rule_inputs = words(r, t);
  e->rule_outputs = words(r, t);
  e->rule_operators = words(r, t);
  e->rule_weights = words(r, t);
  // A stream that ends inside the arrays leaves here. Without this return it would fall into the
  // report below, which is for tables whose rules point outside their elements.
  if (!r.ok) return;
  // Each rule's elements and terminator must lie among the T entries.
  for (uint32_t i = 0; i < n && r.ok; i++)
    if ((uint64_t)e->rule_starts[i] + e->rule_lengths[i] >= t) r.ok = false;
  // With T = 6, start 4 and length 1 give 5 and pass, entry 5 being the terminator. Length 2 gives
  // 6 and fails. The 64-bit sum keeps a huge start from wrapping into range.
  if (!r.ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return;
  }
  // A positive rule count promises an automaton, since write_rules writes count 0 without one.
  // Null here is therefore a failed read, not an absent member.
  e->rule_automaton = read_internal_fsobject(r.f);
  if (!e->rule_automaton) r.ok = false;
}

// The engine holds its alphabet: automata read later from the same stream
// share it through the cookies and give their references back on release.
alph_o* read_alphabet(FILE* f) {
  alph_o* a = read_alph_o_fs(f);
  if (a) add_ref_alph_o(a);
  return a;
}

}  // namespace

// The order of these calls is the format and must match read_lei_d. A null engine leaves a header
// with no members, which read_lei_d refuses because the first marker word is missing.
void write_lei_d(FILE* f, lei_d* e) {
  write_header_stream(f, LEI_D_TYPE, LEI_D_VERSION);
  if (!e) return;
  write_member(f, MARK_TOKENIZER, e->tokenizer, write_tokenizer);
  write_member(f, MARK_SENTENCE_TOKENIZER, e->sentence_tokenizer, write_sentence_tkzo);
  write_member(f, MARK_MORPHOLOGY, e->morphology, write_mdic);
  write_member(f, MARK_HNTAGGER, e->tagger, write_hntagger);
  write_member(f, MARK_ALPHABET, e->symbols, write_alph_o);
  write_rules(f, e);
  write_member(f, MARK_CONCEPTS, e->concept_set, write_concepts);
  write_member(f, MARK_RELATIONS, e->relations, write_relations);
  write_member(f, MARK_FACT_RULES, e->facts, write_fact_rules);
  write_member(f, MARK_PERSON_NAMES, e->names, write_person_names);
  write_member(f, MARK_LIGHT_CONCEPTS, e->light, write_light_concepts);
}

// The type appears twice in a file, once here and once in the engine's own header, so a file
// starts with 1, 39832789, 39832789, 2.
void write_file_lei_d(FILE* f, lei_d* e) {
  write_uint32_stream(f, FILE_HEADER);
  write_uint32_stream(f, LEI_D_TYPE);
  write_lei_d(f, e);
}

lei_d* read_lei_d(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != LEI_D_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  lei_d* e = new_lei_d();
  if (!e) return nullptr;
  reader r{f, true};
  member(r, MARK_TOKENIZER, &e->tokenizer, read_tokenizer_o);
  member(r, MARK_SENTENCE_TOKENIZER, &e->sentence_tokenizer, read_sentence_tkzo);
  member(r, MARK_MORPHOLOGY, &e->morphology, read_mdic);
  member(r, MARK_HNTAGGER, &e->tagger, read_hntagger);
  member(r, MARK_ALPHABET, &e->symbols, read_alphabet);
  read_rules(r, e);
  member(r, MARK_CONCEPTS, &e->concept_set, read_concepts);
  member(r, MARK_RELATIONS, &e->relations, read_ssem_db);
  member(r, MARK_FACT_RULES, &e->facts, read_fact_rules);
  member(r, MARK_PERSON_NAMES, &e->names, read_person_names);
  // This last word is read past the reader struct, because word() would turn the end of the stream
  // into a failure. Only a marker that is present and followed by an unreadable body fails the
  // engine.
  if (r.ok && version == 2) {
    // The light-concepts word may be missing at the end of the stream.
    uint32_t w = 0;
    if (read_uint32_checked_stream(f, &w) && w == MARK_LIGHT_CONCEPTS) {
      e->light = read_light_concepts(f);
      if (!e->light) r.ok = false;
    }
  }
  if (!r.ok) {
    // One release serves every failure after the header, whatever number of members had been read
    // by then.
    free_lei_d(e, 0);
    return nullptr;
  }
  return e;
}

// Gives null without a report of its own when the file cannot be opened, is too short or has
// another type. load_lei_d passes it to load_naming_file, which adds the path.
static lei_d* load_lei_d_unreported(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint32_t head = 0, type = 0;
  lei_d* e = nullptr;
  if (read_uint32_checked_stream(f, &head) && read_uint32_checked_stream(f, &type) && type == LEI_D_TYPE)
    e = read_lei_d(f);
  // Shared members were registered under this stream: the registry must forget it.
  close_file_cookies(f);
  return e;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
lei_d* load_lei_d(const char* path) { return load_naming_file(path, load_lei_d_unreported); }

// The writers return nothing, so the result rests on the close alone. Opening with "wb" empties an
// existing file first, so a failed save does not leave the old contents.
uint32_t save_lei_d(const char* path, lei_d* engine) {
  FILE* f = path ? fopen_native(path, "wb") : nullptr;
  if (!f) return 0;
  write_file_lei_d(f, engine);
  return close_file_cookies(f) == 0 ? 1 : 0;
}

alph_o* get_alphabet_lei_d(lei_d* engine) { return engine ? engine->symbols : nullptr; }

namespace {

// The engine's symbol alphabet: the rule table's, else the fact rules' band 0.
alph_o* symbols_of(lei_d* e) {
  if (e->symbols) return e->symbols;
  fsobject* a = e->facts ? e->facts->automaton : nullptr;
  return a ? a->getAlph(a, 0) : nullptr;
}

// A new chain over base with an empty top layer, as an alphabet; null when no memory.
alph_o* new_layered(alph_o* base) {
  // Each step runs only if the one before it gave an object, so a failed allocation at any point
  // arrives at the release below with a null.
  alph_chain* c = new_alph_chain();
  hash_string* t = c ? new_hash_string(TOP_LAYER_BUCKETS, 0) : nullptr;
  if (t) enable_ids_hash_string(t);
  alph_o* top = t ? new_alph_o_hash_string(t) : nullptr;
  // Until an alphabet has been made over the table, nothing else holds it.
  if (!top && t) free_hash_string(t);
  // The base must go in before the top layer: sync_qei_lei later compares member 0 with the
  // engine's alphabet and empties the last member.
  alph_o* a = top && set_base_alph_chain(c, base) && append_alph_chain(c, top) ? init_alph_chain(c) : nullptr;
  if (!a) {
    if (c) release_alph_chain(c, c->owner);
    else if (top) release_alph_o(top, 0);
  }
  return a;
}

}  // namespace

// A second call with the same engine and graph changes nothing, so labels added during the run
// survive it.
uint32_t sync_qei_lei(text_item_graph* graph, lei_d* engine, mrph_scratch_pool* pool) {
  fsobject* view = get_fso_text_item_graph(graph);
  alph_o* a = engine ? symbols_of(engine) : nullptr;
  if (!view || !a) return 0;
  alph_o* run = view->getAlph(view, 0);
  // With a plain A, a band-0 alphabet already in the graph is kept as found and is not compared
  // with A.
  if (a->type != ALPH_CHAIN_TYPE) {
    if (!run) {
      alph_o* copy = pool ? take_hash_alph_mrph_scratch_pool(pool, a) : nullptr;
      if (!copy) return 0;
      // The graph's hold beside the pool's: the graph releasing it leaves the pool's copy.
      add_ref_alph_o(copy);
      view->setAlph(view, 0, copy);
    }
  } else if (run) {
    if (run->type != ALPH_CHAIN_TYPE) {
      REPORT_ERROR(ERR_ERROR, "Incorrect Mixture of alphabets");
      return 0;
    }
    alph_chain* c = (alph_chain*)run->impl;
    // The base is compared by address, not by content, and the member count is tested first so
    // that an empty chain is not asked for member 0.
    if (c->nb_members == 0 || get_ptr_array(c->members, 0) != a) {
      if (!set_base_alph_chain(c, a)) return 0;
      clear_last_alph_chain(c);
    }
  } else {
    alph_o* layered = new_layered(a);
    if (!layered) return 0;
    view->setAlph(view, 0, layered);
  }
  // A failure here returns 0 with band 0 already set up, and a later call finds that alphabet in
  // place.
  if (!view->getAlph(view, 1)) {
    alph_o* ints = new_alph_o_int();
    if (!ints) return 0;
    view->setAlph(view, 1, ints);
  }
  return 1;
}
