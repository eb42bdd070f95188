/*
 * Builds, reads from a stream and frees the single-word spelling corrector, and supplies the
 * callbacks its phonetic and space-splitting phases use. A read starts from a speller filled with
 * defaults and replaces them step by step, in an order that depends on the stored version; a
 * failure on the way drops the half-built speller and gives null. Loading a core also derives a
 * lookup table from the transitions of an initial state. Records are counted: the holder raises
 * the count itself, and the free functions lower it or destroy the record. Taking the word engine
 * marks it busy until it is released.
 */
#include "spelling/speller/speller.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/edit_distance/edit_distance.h"
#include "filters/tagged/tag_strip.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/user_dic.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Defaults of a new context only; read_speller_context overwrites both with the stored values.
constexpr uint32_t CONTEXT_MAXSTATES = 50000;
constexpr float CONTEXT_THRESHOLD = 1000.0f;
// Bytes of one stored phase, and the least of one stored user dictionary.
constexpr uint64_t PHASE_BYTES = 4 * 21;
constexpr uint64_t USER_DIC_MIN_BYTES = 8;
// Phase room allocated beyond the count when the stream asks for more.
constexpr uint32_t PHASE_SPARE_ROOM = 64;

// Accepts null because a core may have no checking FSO.
inline void hold_fso(fsobject* f) {
  if (f) f->refcount++;
}

// Walks the initial state's transitions: f(label, arrival) for each.
template <class F>
bool each_initial_transition(fsobject* fso, F f) {
  // A null iterator is the only failure: an initial state without transitions runs the loop zero
  // times and still gives true.
  fso_iter* it = fso->getTransX(fso);
  if (!it) return false;
  for (fso_iter* t = fso->firstTransX(fso, it, 0); t; t = fso->nextTransX(fso, t))
    f(fso->labelX(fso, t, 0), fso->arrStateX(fso, t));
  fso->freeTransX(fso, it);
  return true;
}

// Needs core->check to be set. What it allocates hangs on the core at once, so after a false
// return free_speller_core cleans up.
bool build_check_table(speller_core* core) {
  core->check_first = (int32_t*)alloc_mem(256 * sizeof(int32_t));
  if (!core->check_first) return false;
  // Filled before the walk so that bytes without a transition read as absent; 0 cannot serve as
  // that mark, being a possible state number.
  for (int i = 0; i < 256; i++) core->check_first[i] = (int32_t)QB_ABSENT;
  return each_initial_transition(core->check, [&](uint32_t label, uint32_t arrival) {
    if (label < 256) core->check_first[label] = (int32_t)arrival;
  });
}

// Walks the initial state twice, first to size the list, then to fill it. For transitions a to 5,
// a to 7 and b to 9, arrivals from position 1 reads 5, 7, end, 9, end, with first_letter 1 for a
// and 4 for b. Equal labels must come one after another, since a closed group is not reopened.
bool build_first_letter_index(speller_core* core) {
  fsobject* m = core->main;
  uint64_t n = 0;
  if (!each_initial_transition(m, [&](uint32_t, uint32_t) { n++; })) return false;
  // Zeroed because 0 in first_letter means no group, which is also why positions start at 1.
  core->first_letter = (int32_t*)alloc_zeroed_mem(256 * sizeof(int32_t));
  // Position 0 unused, at most a separator and an arrival per transition, the end.
  core->arrivals = (int32_t*)alloc_zeroed_mem((2 * n + 2) * sizeof(int32_t));
  if (!core->first_letter || !core->arrivals) return false;
  uint64_t pos = 1;
  int32_t* list = core->arrivals;
  bool ok = each_initial_transition(m, [&](uint32_t label, uint32_t arrival) {
    if (pos + 2 > 2 * n + 2) return;  // the object listed more this time
    if (label < 256 && core->first_letter[label] == 0) {
      // Closes the previous group; the first one, at position 1, has none before it.
      if (pos > 1) list[pos++] = (int32_t)QB_ABSENT;
      core->first_letter[label] = (int32_t)pos;
    }
    list[pos++] = (int32_t)arrival;
  });
  // Ends the last group. Without transitions it lands in position 1 of the two entries allocated.
  list[pos] = (int32_t)QB_ABSENT;
  return ok;
}

// The plain stream readers return only a value, so a short read shows up in these flags. They stay
// set, so one test covers a run of reads, and a record ending exactly at the end of the file
// passes.
bool truncated(FILE* f) { return feof(f) || ferror(f); }

// Frees what a read made of a speller that is not handed out.
speller* drop(speller* sp) {
  // A count below 2 sends free_speller down its destroying branch instead of merely lowering the
  // count.
  sp->ref_count = 0;
  free_speller(sp, sp->owner);
  return nullptr;
}

// Reads count user dictionaries into the speller and activates each.
bool read_user_dics(FILE* f, speller* sp) {
  uint32_t count;
  if (!read_uint32_checked_stream(f, &count)) return false;
  // Refuses an impossible count before the loop starts. The product is taken in 64 bits: in 32
  // bits a count of 536870912 times 8 would wrap to 0 and pass.
  if (!stream_may_hold(f, (uint64_t)count * USER_DIC_MIN_BYTES)) return false;
  for (uint32_t i = 0; i < count; i++) {
    user_dic* d = read_user_dic(f);
    if (!d) return false;
    uint32_t pos = add_user_dic_set(sp->user_dics, d);
    // A dictionary the set did not take still belongs to this function. Once added it is left to
    // the set, so the failed activation below does not free it.
    if (pos == QB_ABSENT) {
      free_user_dic(d, 0);
      return false;
    }
    if (!activate_lazy_user_dic_speller(sp, pos)) return false;
  }
  return true;
}

// Replaces the speller's tokenizer slot by one read from the stream.
bool read_tokenizer(FILE* f, speller* sp, uint32_t slot) {
  uint32_t flag;
  if (!read_uint32_checked_stream(f, &flag)) return false;
  if (flag == 0) return true;
  tokenizer_o* t = read_tokenizer_o(f);
  if (!t) return false;
  // The old tokenizer goes only after its replacement has been read, so a failed read leaves the
  // slot filled for the teardown.
  free_tokenizer_o(sp->tokenizers[slot], sp->owner);
  t->ref_count++;
  sp->tokenizers[slot] = t;
  return true;
}

}  // namespace

// ---- records

speller_context* new_speller_context(void) {
  // Zeroed memory gives a null phases array and no phases, so a fresh context can be freed or
  // grown as it stands.
  speller_context* c = (speller_context*)alloc_zeroed_mem(sizeof *c);
  if (!c) return nullptr;
  c->maxstates = CONTEXT_MAXSTATES;
  c->max_suggestions = QB_ABSENT;
  c->global_threshold = CONTEXT_THRESHOLD;
  return c;
}

speller_scratch* new_speller_scratch(void) {
  speller_scratch* s = (speller_scratch*)alloc_zeroed_mem(sizeof *s);
  if (!s) return nullptr;
  s->absent = QB_ABSENT;
  s->text = new_d_string(99);
  if (!s->text) {
    free_mem(s);
    return nullptr;
  }
  return s;
}

speller* new_speller(void) {
  speller* sp = (speller*)alloc_zeroed_mem(sizeof *sp);
  if (!sp) return nullptr;
  sp->header_word = QB_ABSENT;
  sp->setting_word = SPELLER_SETTING_WORD;
  sp->dictionary_start = QB_ABSENT;
  sp->scratch = new_speller_scratch();
  sp->user_dics = new_user_dic_set();
  sp->context = new_speller_context();
  sp->word_state = new_speller_word_state();
  sp->word_engine = new_speller_word_engine();
  sp->tokenizers[0] = new_speller_word_tkzo2(nullptr);
  sp->tokenizers[1] = new_speller_word_tkzo(nullptr);
  sp->tokenizers[2] = new_tag_strip_tokenizer_o(0);
  // These counts are the speller's own references. At 1 they are below 2, so the speller's release
  // destroys a member that nobody else holds.
  if (sp->scratch) sp->scratch->ref_count++;
  if (sp->user_dics) sp->user_dics->ref_count++;
  if (sp->context) sp->context->ref_count++;
  if (sp->word_state) sp->word_state->ref_count++;
  if (sp->word_engine) sp->word_engine->ref_count++;
  for (tokenizer_o* t : sp->tokenizers)
    if (t && t->owner == sp->owner) t->ref_count++;
  sp->word_state_free = 1;
  sp->word_engine_free = 1;
  // One test covers all the allocations above; members that could not be made are null when drop
  // takes the speller apart.
  if (!sp->scratch || !sp->user_dics || !sp->context || !sp->word_state || !sp->word_engine || !sp->tokenizers[0] ||
      !sp->tokenizers[1] || !sp->tokenizers[2])
    return drop(sp);
  return sp;
}

void free_speller_scratch(speller_scratch* s, uint32_t owner) {
  if (!s) return;
  // With other holders left, a call with a foreign owner key changes nothing at all.
  if (s->ref_count >= 2) {
    if (owner == s->owner) s->ref_count--;
    return;
  }
  // An iterator can be given back only through the FSO that made it, hence the pair of fields.
  if (s->iterator && s->iterator_fso) s->iterator_fso->freeTransX(s->iterator_fso, s->iterator);
  free_d_string(s->text);
  free_mem(s);
}

void free_speller_core(speller_core* core, uint32_t owner) {
  if (!core) return;
  if (core->ref_count >= 2) {
    if (owner == core->owner) core->ref_count--;
    return;
  }
  // A rebuilt core lies in its mapping's region.
  if (core->owner == (uint32_t)-1) return;
  release_or_destroy_fso(core->main);
  if (core->gene) release_gene_map_fso(core->gene, 0);
  release_or_destroy_fso(core->check);
  if (core->fcheck) release_at_dir_13(core->fcheck, 0);
  free_mem(core->first_letter);
  free_mem(core->arrivals);
  free_mem(core->check_first);
  free_mem(core);
}

void free_speller_context(speller_context* ctx, uint32_t owner) {
  if (!ctx) return;
  if (ctx->ref_count >= 2) {
    if (owner == ctx->owner) ctx->ref_count--;
    return;
  }
  if (ctx->owner == (uint32_t)-1) return;
  // Only the first nphases slots hold phases; those up to capacity are spare room.
  for (uint32_t i = 0; i < ctx->nphases; i++) free_mem(ctx->phases[i]);
  free_mem(ctx->phases);
  free_mem(ctx);
}

void free_speller(speller* sp, uint32_t owner) {
  if (!sp) return;
  if (sp->ref_count >= 2) {
    if (owner == sp->owner) sp->ref_count--;
    return;
  }
  if (sp->owner == (uint32_t)-1) {
    // Only the work objects are the speller's own; the rest lies in the region.
    free_speller_scratch(sp->scratch, 0);
    free_speller_word_state(sp->word_state, 0);
    free_speller_word_engine(sp->word_engine, 0);
    // Cleared so that the release of the rebuilt members below cannot meet work objects that are
    // already freed.
    sp->scratch = nullptr;
    sp->word_state = nullptr;
    sp->word_engine = nullptr;
    release_rebuilt_members_speller(sp);
    // The region goes last, because the records the calls above work on lie in it; sp must not be
    // touched afterwards.
    if (sp->own_region) free_plmr(sp->own_region);
    return;
  }
  free_speller_core(sp->core, 0);
  free_speller_scratch(sp->scratch, 0);
  free_user_dic_set(sp->user_dics, 0);
  free_speller_context(sp->context, 0);
  free_speller_word_state(sp->word_state, 0);
  free_speller_word_engine(sp->word_engine, 0);
  // read_speller takes a hold on the main FSO for this member besides the core's own, so this
  // release comes on top of the one in free_speller_core.
  if (sp->dictionary && sp->dictionary->releaseFSO) sp->dictionary->releaseFSO(sp->dictionary, 0);
  for (tokenizer_o* t : sp->tokenizers) free_tokenizer_o(t, sp->owner);
  if (sp->ignore) release_at_l13(sp->ignore, 0);
  if (sp->ignore_tab) release_at_tab_l13(sp->ignore_tab, 0);
  free_accentuated_char(sp->accents, 0);
  if (sp->matcher) free_clmatcher(sp->matcher, 0);
  if (sp->context_classifier) release_classifier(sp->context_classifier, 0);
  free_mem(sp->inbound);
  free_mem(sp->outbound);
  free_mem(sp);
}

// ---- stored forms

void set_callbacks_speller_phase(speller_phase* p) {
  // Function addresses are not part of the stored form, so they are derived here, which must
  // happen after the switches are read. A null callback means the feature is off.
  p->variant_cost = SPELLER_VARIANT_COST;
  p->phonetic = p->do_phonetics ? 1 : 0;
  p->rescore = p->do_phonetics ? rescore_phonetic_speller_phase : nullptr;
  p->accept = p->do_whitespaceinsertion ? check_whitespace_suggestion : nullptr;
}

// Reads 21 words of 4 bytes, the 84 of PHASE_BYTES: version, mandatory, ten costs, seven switches,
// threshold and maxstates. A short read is not noticed here; the caller has to test the stream.
speller_phase* read_speller_phase(FILE* f) {
  speller_phase* p = (speller_phase*)alloc_zeroed_mem(sizeof *p);
  if (!p) return nullptr;
  uint32_t version = read_uint32_stream(f);
  if (version != 1) REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
  p->mandatory = read_uint32_stream(f);
  // The order of these addresses is the order in the stream, as is that of the switches below;
  // reordering either would load values into the wrong fields.
  float* costs[] = {&p->insert_cost,     &p->delete_cost,    &p->identity_cost,  &p->identity_spell_cost,
                    &p->identity_phon_cost, &p->whitespace_cost, &p->transpose_cost, &p->replace_cost,
                    &p->first_letter_to_upper_weight, &p->upper_to_lower_cost};
  for (float* c : costs) *c = read_float_stream(f);
  uint32_t* switches[] = {&p->do_insertion,     &p->do_deletion,    &p->do_identity, &p->do_whitespaceinsertion,
                          &p->do_transposition, &p->do_replacement, &p->do_phonetics};
  for (uint32_t* s : switches) *s = read_uint32_stream(f);
  p->threshold = read_float_stream(f);
  p->maxstates = read_uint32_stream(f);
  set_callbacks_speller_phase(p);
  return p;
}

speller_context* read_speller_context(FILE* f) {
  speller_context* c = new_speller_context();
  if (!c) return nullptr;
  uint32_t version = read_uint32_stream(f);
  if (version != 1) REPORT_ERROR(ERR_ERROR, "Unknown version: %d", (int32_t)version);
  c->maxstates = read_uint32_stream(f);
  uint32_t count = read_uint32_stream(f);
  uint32_t capacity = read_uint32_stream(f);
  if (truncated(f) || !stream_may_hold(f, (uint64_t)count * PHASE_BYTES)) {
    free_speller_context(c, 0);
    return nullptr;
  }
  // The array holds the count at least; a larger stored capacity is kept within
  // reason. It grows as phases arrive: a stream of unknown length may announce
  // more than it holds.
  uint32_t room = capacity > count ? (capacity - count > PHASE_SPARE_ROOM ? count + PHASE_SPARE_ROOM : capacity) : count;
  // room exceeds count by 64 at most: for a count of 10, a stored capacity of 1000 gives 74, 20
  // gives 20 and 5 gives 10. allocated is the real size of the array so far.
  uint32_t allocated = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (c->nphases == allocated) {
      // Doubles from 64 and stops at count: 200 phases take arrays of 64, 128 and 200.
      uint32_t grown = allocated < PHASE_SPARE_ROOM ? PHASE_SPARE_ROOM : 2 * allocated;
      if (grown > count) grown = count;
      // Kept in a separate variable so that c->phases is still there to be freed when the
      // allocation fails.
      speller_phase** a = (speller_phase**)realloc_mem(c->phases, (uint64_t)grown * sizeof *a);
      if (!a) {
        free_speller_context(c, 0);
        return nullptr;
      }
      c->phases = a;
      allocated = grown;
    }
    speller_phase* p = read_speller_phase(f);
    // The phase is not in the context yet, so it is freed on its own; nphases rises only for
    // phases read in full.
    if (!p || truncated(f)) {
      free_mem(p);
      free_speller_context(c, 0);
      return nullptr;
    }
    c->phases[c->nphases++] = p;
  }
  // The loop leaves allocated equal to count, so only the spare slots are added and cleared here:
  // 64 of them for a count of 10 and a room of 74.
  if (room > allocated) {
    speller_phase** a = (speller_phase**)realloc_mem(c->phases, (uint64_t)room * sizeof *a);
    if (!a) {
      free_speller_context(c, 0);
      return nullptr;
    }
    memset(a + allocated, 0, (uint64_t)(room - allocated) * sizeof *a);
    c->phases = a;
  }
  c->capacity = room;
  c->max_suggestions = read_uint32_stream(f);
  c->global_threshold = read_float_stream(f);
  int a = fgetc(f), b = fgetc(f);
  // Tested before the casts, since EOF narrowed to a byte would look like a stored 255.
  if (a == EOF || b == EOF) {
    free_speller_context(c, 0);
    return nullptr;
  }
  c->uses_user_dic = (uint8_t)a;
  c->uses_ignore = (uint8_t)b;
  return c;
}

speller_core* read_speller_core(FILE* f) {
  speller_core* core = (speller_core*)alloc_zeroed_mem(sizeof *core);
  if (!core) return nullptr;
  uint32_t tag = read_uint32_stream(f);
  if (tag != SPELLER_CORE_TAG) REPORT_ERROR(ERR_ERROR, "incorrect file type");
  uint32_t version = read_uint32_stream(f);
  // Gives back an empty core, not null; read_speller recognizes it by its null main FSO.
  if (version != 2 && version != 3) {
    REPORT_ERROR(ERR_ERROR, "unknown version.");
    return core;
  }
  bool ok = (core->main = read_internal_fsobject(f)) != nullptr;
  ok = ok && (core->gene = read_gene_map_fso(f)) != nullptr;
  // The word is consumed whether it is the mark or not, so an absent object still takes up one
  // word in the stream.
  if (ok && read_uint32_stream(f) == SPELLER_CHECK_MARK) ok = (core->check = read_internal_fsobject(f)) != nullptr;
  if (ok && read_uint32_stream(f) == SPELLER_FCHECK_MARK) ok = (core->fcheck = read_at_dir_13(f)) != nullptr;
  // Taken even when a read above failed, so that free_speller_core finds the same holds as on a
  // complete core.
  hold_fso(core->main);
  hold_fso(core->check);
  if (ok && version == 3) core->check_complete = read_uint32_stream(f);
  ok = ok && !truncated(f);
  // Only one of the two lookups is built: with a checking FSO, first_letter and arrivals stay
  // null.
  if (ok) ok = core->check ? build_check_table(core) : build_first_letter_index(core);
  if (!ok) {
    free_speller_core(core, 0);
    return nullptr;
  }
  return core;
}

// The result has count 0, so a caller that keeps it raises the count itself. What a version does
// not store keeps its default from new_speller.
speller* read_speller(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != SPELLER_TAG) {
    REPORT_ERROR(ERR_ERROR, "File of incorrect type.");
    return nullptr;
  }
  int32_t version = (int32_t)read_uint32_stream(f);
  if (version < 1 || version > (int32_t)SPELLER_MAX_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown speller version: %d.", version);
    return nullptr;
  }
  speller* sp = new_speller();
  if (!sp) return nullptr;
  sp->header_word = read_uint32_stream(f);
  if (version == 7) sp->search_variant = read_uint32_stream(f);
  if (truncated(f)) return drop(sp);

  speller_core* core = read_speller_core(f);
  if (!core) return drop(sp);
  // A core of an unknown version comes back empty: without its automaton the
  // speller has no dictionary, and the bytes after it are not a speller's.
  if (!core->main) {
    free_speller_core(core, 0);
    return drop(sp);
  }
  if (core->owner == 0) core->ref_count++;
  sp->core = core;
  // Core and dictionary are in place before any user dictionary is read, because read_user_dics
  // activates each one on this speller.
  sp->dictionary = core->main;
  hold_fso(sp->dictionary);
  sp->dictionary_start = 0;

  if (version == 7 && !read_user_dics(f, sp)) return drop(sp);

  speller_context* ctx = read_speller_context(f);
  if (!ctx) return drop(sp);
  // The default context has count 1, the speller's own, so this call destroys it.
  free_speller_context(sp->context, 0);
  ctx->ref_count++;
  sp->context = ctx;

  if (version >= 2) {
    uint32_t accent_flag;
    if (!read_uint32_checked_stream(f, &accent_flag)) return drop(sp);
    if (accent_flag != 0) {
      // The older accent table form of versions 2 to 5 is not read.
      if (version < 6) {
        REPORT_ERROR(ERR_ERROR, "Unknown speller version: %d.", version);
        return drop(sp);
      }
      sp->accents = read_accentuated_char(f);
      if (!sp->accents) return drop(sp);
    }
  }
  if (version >= 2 && version <= 6 && !read_user_dics(f, sp)) return drop(sp);
  if (version == 7)
    for (uint32_t i = 0; i < 3; i++)
      if (!read_tokenizer(f, sp, i)) return drop(sp);
  if (version >= 3) {
    if (read_uint32_stream(f) == SPELLER_MATCHER_MARK) {
      sp->matcher = read_clmatcher(f);
      if (!sp->matcher) return drop(sp);
      sp->matcher->refcount++;
    }
    sp->context_required = read_uint32_stream(f);
  }
  // Version 7 has already read this word near the start; versions 1 to 3 do not store it and keep
  // 0.
  if (version >= 4 && version <= 6) sp->search_variant = read_uint32_stream(f);
  if (version >= 5) sp->setting_word = read_uint32_stream(f);
  // Catches a short read in the plain words since the last checked object; without it a cut-off
  // stream would yield a speller with made-up settings.
  if (truncated(f)) return drop(sp);
  return sp;
}

// ---- work objects

speller_word_engine* get_speller_word_engine(speller* sp) {
  // The exchange makes one of two concurrent takers see the engine busy.
  if (__atomic_exchange_n(&sp->word_engine_free, 0, __ATOMIC_ACQ_REL) == 0) {
    REPORT_ERROR(ERR_ERROR, "The speller cannot recognize several words simultaneously.");
    return nullptr;
  }
  return sp->word_engine;
}

// Only the caller that was given the engine may call this; one that got null would free it under
// its user. The release store pairs with the exchange in get_speller_word_engine, so the next
// taker sees what the last one wrote.
void release_speller_word_engine(speller* sp) { __atomic_store_n(&sp->word_engine_free, 1, __ATOMIC_RELEASE); }

uint32_t get_max_maxstates_speller_context(speller_context* ctx) {
  uint32_t m = 0;
  for (uint32_t i = 0; i < ctx->nphases; i++)
    if (ctx->phases[i]->maxstates > m) m = ctx->phases[i]->maxstates;
  return m;
}

// ---- phase callbacks

float rescore_phonetic_speller_phase(speller_phase* phase, const char* word, const char* suggestion,
                                     const char* word_gene, const char* suggestion_gene, float cost,
                                     edit_table* matrix) {
  // cost matters only here; with a matrix the result is computed afresh from the distance f
  // between the spellings and g between the phonetic forms.
  if (!matrix) return cost;
  float ins = phase->insert_cost;
  float f = weighted_edit_distance_table(word, suggestion, ins, phase->delete_cost, phase->replace_cost, matrix);
  float g = weighted_edit_distance_table(word_gene, suggestion_gene, ins, phase->delete_cost, phase->replace_cost,
                                         matrix);
  // Forms that sound too different skip the phonetic formula and get the spelling distance less
  // one insertion.
  if (g > 0.25f) return f - ins;
  size_t lw = strlen(word), ls = strlen(suggestion);
  float longer = (float)(lw > ls ? lw : ls);
  // Roughly the letters left unchanged: the longer length less the whole number of insertions f is
  // worth. The test of ins avoids a division by zero.
  float extra = ins > 0 ? longer - (float)(int64_t)(f / ins) : 0;
  if (extra < 0) extra = 0;
  float base;
  // For an insert cost of 1, a g of nearly 0 gives 0.5 or 1, and a larger g up to 0.25 gives 1 or
  // 2, the smaller figure when f is below 0.4.
  if (g <= 0.001f)
    base = f < 0.4f ? ins / 2 : ins;
  else
    base = f < 0.4f ? ins : 2 * ins;
  // f counts for a hundredth, so base dominates. With ins 1, f 2, g 0, a longer length of 5 and
  // identity_cost 0.01 this is 0.02 + 1 + 3 * 0.01 = 1.05.
  return f * 0.01f + base + extra * phase->identity_cost;
}

// "to gether" gives 1, while "a lot" (one-byte part), "in to day" (second space) and "the Cat"
// (case change at the space) give 0. Parts are counted in bytes, so a lone accented letter in
// UTF-8 counts as two.
uint32_t check_whitespace_suggestion(speller_phase*, const char*, const char* s) {
  bool seen = false;
  size_t part = 0;
  for (size_t i = 0; s[i]; i++) {
    if (s[i] != ' ') {
      part++;
      continue;
    }
    if (part == 1 || seen) return 0;
    // At a trailing space, after is the terminating zero, which matches neither letter range.
    char before = i > 0 ? s[i - 1] : 0, after = s[i + 1];
    bool lower_upper = before >= 'a' && before <= 'z' && after >= 'A' && after <= 'Z';
    bool upper_lower = before >= 'A' && before <= 'Z' && after >= 'a' && after <= 'z';
    if (lower_upper || upper_lower) return 0;
    seen = true;
    part = 0;
  }
  // The last part has no space after it, so it is tested here; a one-byte suggestion without any
  // space is refused too.
  return part == 1 ? 0 : 1;
}
