// Paradigm dictionaries: stored form, consistency, release and the form builders.
#include "morphology/mrph_dic/mrph_dic.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_lt44/at_lt44.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;
constexpr uint32_t END = QB_LIST_END;
constexpr uint32_t FINAL_STATE = 5;

bool known_version(uint32_t v) { return v == 1 || v == 2 || v == 3 || v == 103; }

// ---- reading

struct reader {
  FILE* f;
  bool ok;
};

uint32_t word(reader& r) {
  uint32_t v = 0;
  if (r.ok && !read_uint32_checked_stream(r.f, &v)) r.ok = false;
  return v;
}

// n values of width bytes each into a new buffer (never null when ok: at least 8 bytes).
void* block(reader& r, uint64_t n, uint32_t width) {
  if (!r.ok) return nullptr;
  uint64_t bytes = n * width;
  void* p = read_alloc_stream(r.f, bytes, bytes < 8 ? 8 : bytes);
  if (!p) r.ok = false;
  return p;
}

uint32_t* words(reader& r, uint64_t n) { return (uint32_t*)block(r, n, 4); }

// ---- consistency

// True when the list at lists[offset] closes inside size entries and every
// entry before the close satisfies fits.
template <typename Fits>
bool list_fits(const uint32_t* lists, uint32_t size, uint32_t offset, Fits fits, uint64_t* walked) {
  if (offset >= size) return false;
  for (uint32_t i = offset; i < size; i++) {
    ++*walked;
    if (lists[i] == END) return true;
    if (!fits(lists[i])) return false;
  }
  return false;
}

// Index one past the last cell of paradigm p when its state lists close inside
// the cells and every target names one of its states; 0 otherwise. label_cells,
// when given, gets the bit of each label cell set.
uint32_t paradigm_end(const mrph_dic* d, uint32_t p, uint8_t* label_cells) {
  uint32_t c = d->trans_start[p], states = d->state_counts[p], n = d->nb_cells;
  for (uint32_t s = 0; s < states; s++) {
    for (;;) {
      if (c >= n) return 0;
      if (d->cells[c] == END) break;
      if (c + 1 >= n || d->cells[c + 1] >= states) return 0;
      if (label_cells) label_cells[c >> 3] |= (uint8_t)(1u << (c & 7));
      c += 2;
    }
    c++;
  }
  return c;
}

bool is_label_cell(const uint8_t* label_cells, uint32_t c) { return (label_cells[c >> 3] >> (c & 7)) & 1u; }

void clear_label_cells(const mrph_dic* d, uint32_t p, uint8_t* label_cells, uint32_t end) {
  for (uint32_t c = d->trans_start[p]; c < end; c++) label_cells[c >> 3] = 0;
}

// ---- building

void set_alphabet(at_lt44* a, alph_o* alph) {
  if (a->alph == alph) return;
  // A writable copy handed in by the caller stays: forms go there, not into the
  // dictionary's shared alphabet.
  if (a->alph && a->alph->type == ALPH_HASH_ALPHABET) return;
  if (a->alph && a->alph->owner == 0) release_alph_o(a->alph, 0);
  a->alph = alph;
  if (alph && alph->owner == 0) add_ref_alph_o(alph);
}

// Number of letters a code removes (its leading digits, capped) and where its letters start.
uint32_t removal_of(const char* code, const char** letters) {
  uint64_t n = 0;
  while (*code >= '0' && *code <= '9') {
    if (n < 1000000000) n = n * 10 + (uint32_t)(*code - '0');
    code++;
  }
  *letters = code;
  return n > 1000000000 ? 1000000000 : (uint32_t)n;
}

// The id of text in alph, added when the alphabet takes additions; a read-only
// alphabet gives only the ids it has (100000000 otherwise: the cells keep their
// template labels). failed is set when an addition found no memory.
uint32_t label_of(alph_o* alph, const char* text, bool* failed) {
  if (!alph->add) return find_alph_o(alph, text);
  uint32_t id = alph->add(alph, text);
  if (id == ABSENT) *failed = true;
  return id;
}

at_lt44* build(at_lt44* a, int_array* weights, uint32_t paradigm, const char* lemma, mrph_dic* d,
               d_string* scratch, const char* function) {
  bool made = false;
  if (!a) {
    if (!(a = init_at_lt44(100, 1000))) return nullptr;
    made = true;
  } else {
    clear_at_lt44(a);
  }
  if (!d) return a;
  set_alphabet(a, d->alph);
  if (paradigm == ABSENT) paradigm = d->default_paradigm;
  if (paradigm >= d->nb_paradigms || !a->alph || !lemma) return a;
  uint32_t p = paradigm, states = d->state_counts[p], first = d->trans_start[p];
  bool weighted = weights && d->weights_flag && d->weights && p < d->nb_weight_starts;
  uint32_t next_weight = weighted ? d->weight_start[p] : 0;
  if (!reserve_states_at_lt44(a, states)) goto no_memory;
  {
    uint32_t c = first;
    for (uint32_t s = 0; s < states; s++) {
      if (add_state_at_lt44(a) != s + 1) goto no_memory;
      for (; d->cells[c] != END; c += 2) {
        if (!append_trans_at_lt44(a, d->cells[c], d->cells[c + 1])) goto no_memory;
        if (weights) {
          int32_t w = 0;
          if (weighted && get_bit_vector(d->weighted_cells, c) && next_weight < d->nb_weights)
            w = (int32_t)d->weights[next_weight++];
          if (!set_int_array(weights, a->nb_transitions - 1, w)) goto no_memory;
        }
      }
      c++;
    }
  }
  if (states) a->values[states - 1] = FINAL_STATE;
  {
    d_string* form = scratch ? scratch : new_d_string(1000);
    if (!form) goto no_memory;
    size_t length = strlen(lemma);
    uint32_t codes = d->code_counts[p];
    bool failed = false;
    for (uint32_t j = 0; j < codes; j++) {
      const uint32_t* cells = d->cell_lists + d->cell_list_offsets[d->cell_list_start[p] + j];
      if (*cells == END) continue;
      const char* letters;
      uint32_t removed = removal_of(d->code_text + d->code_offsets[d->code_start[p] + j], &letters);
      if (removed > length) {
        report_located_error(ERR_ERROR, __FILE__, __LINE__, function,
                             new_printf_d_string("The number of letter to be removed (%d) is larger than the "
                                                 "length of the word : %s",
                                                 (int32_t)removed, lemma));
        continue;
      }
      if (!set_n_d_string(form, lemma, length - removed) || !append_n_d_string(form, letters, strlen(letters))) {
        failed = true;
        break;
      }
      uint32_t id = label_of(a->alph, form->buf, &failed);
      if (failed) break;
      if (id != ABSENT)
        for (; *cells != END; cells++) a->words[*cells - first] = id;
    }
    if (!scratch) free_d_string(form);
    if (failed) goto no_memory;
    uint32_t id = label_of(a->alph, lemma, &failed);
    if (failed) goto no_memory;
    if (id != ABSENT)
      for (const uint32_t* cells = d->lemma_lists + d->lemma_start[p]; *cells != END; cells++)
        a->words[*cells - first] = id;
  }
  return a;
no_memory:
  if (made) release_at_lt44(a, 0);
  else clear_at_lt44(a);
  return nullptr;
}

}  // namespace

// ---- consistency

bool mrph_dic_consistent(const mrph_dic* d) {
  if (!d) return false;
  uint32_t P = d->nb_paradigms, N = d->nb_cells, C = d->nb_codes;
  if (P && (!d->state_counts || !d->trans_start || !d->code_counts || !d->code_start || !d->cell_list_start ||
            !d->lemma_start))
    return false;
  if ((N && !d->cells) || (C && (!d->code_offsets || !d->cell_list_offsets))) return false;
  if (C && (!d->code_text || d->code_text_size == 0 || d->code_text[d->code_text_size - 1] != 0)) return false;
  for (uint32_t c = 0; c < C; c++)
    if (d->code_offsets[c] >= d->code_text_size || d->cell_list_offsets[c] >= d->cell_list_size) return false;
  if (d->weights_flag) {
    if (!d->weighted_cells || (d->nb_weight_starts && !d->weight_start) || (d->nb_weights && !d->weights))
      return false;
    for (uint32_t i = 0; i < d->nb_weight_starts; i++)
      if (d->weight_start[i] > d->nb_weights) return false;
  }
  if (!P) return true;
  uint8_t* label_cells = (uint8_t*)alloc_zeroed_mem((uint64_t)N / 8 + 1);
  if (!label_cells) return false;
  bool ok = true;
  // Paradigms written one after the other walk every cell and list entry
  // about once; tables that make them overlap over and over (a hostile file
  // whose checks would take quadratic time) are refused past this budget.
  uint64_t walked = 0, budget = 4 * ((uint64_t)N + d->cell_list_size + d->lemma_list_size) + 1000000;
  for (uint32_t p = 0; p < P && ok; p++) {
    uint32_t first = d->trans_start[p];
    uint32_t end = first < N ? paradigm_end(d, p, label_cells) : 0;
    if (end) walked += end - first;
    // A paradigm's own label cells are the only ones its lists may name: the
    // builders index its transitions by cell - first.
    auto own = [&](uint32_t c) { return c >= first && c < end && is_label_cell(label_cells, c); };
    ok = end != 0 || d->state_counts[p] == 0;
    uint32_t codes = d->code_counts[p];
    ok = ok && (uint64_t)d->code_start[p] + codes <= C && (uint64_t)d->cell_list_start[p] + codes <= C;
    for (uint32_t j = 0; ok && j < codes; j++)
      ok = list_fits(d->cell_lists, d->cell_list_size, d->cell_list_offsets[d->cell_list_start[p] + j], own,
                     &walked);
    ok = ok && d->lemma_lists && list_fits(d->lemma_lists, d->lemma_list_size, d->lemma_start[p], own, &walked);
    ok = ok && walked <= budget;
    if (end) clear_label_cells(d, p, label_cells, end);
  }
  free_mem(label_cells);
  return ok;
}

// ---- stored form

mrph_dic* read_mrph_dic(FILE* f) {
  uint32_t version = 0, type = 0;
  (void)read_uint32_checked_stream(f, &version);
  if (!known_version(version)) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  (void)read_uint32_checked_stream(f, &type);
  if (type != MRPH_DIC_TYPE) REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", type);
  mrph_dic* d = (mrph_dic*)alloc_zeroed_mem(sizeof(mrph_dic));
  if (!d) return nullptr;
  reader r{f, true};
  bool reported = false;
  uint32_t marker = word(r);
  if (r.ok && marker == ALPH_REFERENCE_TAG) {
    d->alph = version == 3 ? read_alph_o_compress(f) : read_alph_o_fs(f);
    if (d->alph) {
      if (d->alph->owner == 0) add_ref_alph_o(d->alph);
    } else {
      r.ok = false;
      reported = true;
    }
  } else if (marker != ABSENT) {
    r.ok = false;
  }
  if (r.ok && (version == 2 || version == 3)) {
    alp_num* n = new_alp_num(1);
    d->weight_alph = n ? init_alp_int(n) : nullptr;
    if (!d->weight_alph) {
      if (n) free_mem(n);
      free_mrph_dic(d, 0);
      return nullptr;
    }
    if (d->weight_alph->owner == 0) add_ref_alph_o(d->weight_alph);
  }
  uint32_t P = word(r);
  d->nb_extra = word(r);
  d->nb_cells = word(r);
  d->default_paradigm = word(r);
  bool proper = version == 2 || version == 3;
  d->proper_paradigm = proper ? word(r) : ABSENT;
  d->boundary_label = word(r);
  d->nb_paradigms = P;
  d->state_counts = words(r, P);
  d->cells = words(r, d->nb_cells);
  d->paradigm_values = words(r, P);
  d->extra_values = words(r, d->nb_extra);
  d->code_counts = (uint8_t*)block(r, P, 1);
  d->trans_start = words(r, P);
  d->code_start = words(r, P);
  d->nb_codes = word(r);
  d->code_offsets = words(r, d->nb_codes);
  d->code_text_size = word(r);
  d->code_text = (char*)block(r, d->code_text_size, 1);
  d->cell_list_start = words(r, P);
  d->cell_list_offsets = words(r, d->nb_codes);
  d->cell_list_size = word(r);
  d->cell_lists = words(r, d->cell_list_size);
  d->lemma_start = words(r, P);
  d->lemma_list_size = word(r);
  d->lemma_lists = words(r, d->lemma_list_size);
  if (version != 103) {
    uint32_t flag = word(r);
    if (r.ok && flag == 1) {
      d->weights_flag = 1;
      d->nb_weight_starts = version == 3 ? P : d->nb_cells;
      d->weight_start = words(r, d->nb_weight_starts);
      if (r.ok && !(d->weighted_cells = read_bit_vector(f))) {
        r.ok = false;
        reported = true;
      }
      d->nb_weights = word(r);
      d->weights = words(r, d->nb_weights);
    }
  }
  if (!r.ok || !mrph_dic_consistent(d)) {
    if (!reported || r.ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mrph_dic(d, 0);
    return nullptr;
  }
  return d;
}

void write_mrph_dic(FILE* f, mrph_dic* d) {
  uint32_t P = d->nb_paradigms;
  write_uint32_stream(f, MRPH_DIC_VERSION);
  write_uint32_stream(f, MRPH_DIC_TYPE);
  if (d->alph) {
    write_uint32_stream(f, ALPH_REFERENCE_TAG);
    write_alph_o(f, d->alph);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  write_uint32_stream(f, P);
  write_uint32_stream(f, d->nb_extra);
  write_uint32_stream(f, d->nb_cells);
  write_uint32_stream(f, d->default_paradigm);
  write_uint32_stream(f, d->proper_paradigm);
  write_uint32_stream(f, d->boundary_label);
  write_uint32_block_stream(f, d->state_counts, P);
  write_uint32_block_stream(f, d->cells, d->nb_cells);
  write_uint32_block_stream(f, d->paradigm_values, P);
  write_uint32_block_stream(f, d->extra_values, d->nb_extra);
  if (P) write_block_stream(d->code_counts, 1, P, f);
  write_uint32_block_stream(f, d->trans_start, P);
  write_uint32_block_stream(f, d->code_start, P);
  write_uint32_stream(f, d->nb_codes);
  write_uint32_block_stream(f, d->code_offsets, d->nb_codes);
  write_uint32_stream(f, d->code_text_size);
  if (d->code_text_size) write_block_stream(d->code_text, 1, d->code_text_size, f);
  write_uint32_block_stream(f, d->cell_list_start, P);
  write_uint32_block_stream(f, d->cell_list_offsets, d->nb_codes);
  write_uint32_stream(f, d->cell_list_size);
  write_uint32_block_stream(f, d->cell_lists, d->cell_list_size);
  write_uint32_block_stream(f, d->lemma_start, P);
  write_uint32_stream(f, d->lemma_list_size);
  write_uint32_block_stream(f, d->lemma_lists, d->lemma_list_size);
  // Older files carry one weight start per cell; the paradigms' own are the
  // first P of them, which is all the builders read.
  bool weights = d->weights_flag && d->weighted_cells && d->nb_weight_starts >= P;
  write_uint32_stream(f, weights ? 1 : 0);
  if (!weights) return;
  write_uint32_block_stream(f, d->weight_start, P);
  write_bit_vector(f, d->weighted_cells);
  write_uint32_stream(f, d->nb_weights);
  write_uint32_block_stream(f, d->weights, d->nb_weights);
}

void free_mrph_dic(mrph_dic* d, int32_t owner) {
  if (!d) return;
  if (d->refcount >= 2) {
    if (owner == d->owner) d->refcount--;
    return;
  }
  // The dictionary took unkeyed references on its alphabets: they go back
  // under key 0 whatever key the dictionary is released with.
  // A heap rebuild's alphabet table is released under the image key -1 (key 0
  // frees only its record); a region's table belongs to the region.
  int32_t table_key = d->owner == -1 && !d->in_region ? -1 : 0;
  if (d->alph && d->alph->owner == 0) release_alph_o(d->alph, table_key);
  if (d->weight_alph && d->weight_alph->owner == 0) release_alph_o(d->weight_alph, 0);
  if (d->owner == -1) {
    // A rebuild: arrays stay in the image; the region owns its records, and a
    // heap rebuild frees its own two copies.
    if (d->in_region) return;
    free_mem(d->weighted_cells);
    free_mem(d);
    return;
  }
  void* arrays[] = {d->state_counts, d->cells,          d->trans_start,     d->paradigm_values,
                    d->extra_values, d->code_counts,    d->code_start,      d->code_offsets,
                    d->code_text,    d->cell_list_start, d->cell_list_offsets, d->cell_lists,
                    d->lemma_start,  d->lemma_lists};
  for (void* a : arrays) free_mem(a);
  if (d->weights_flag || d->weight_start || d->weights || d->weighted_cells) {
    free_mem(d->weight_start);
    free_mem(d->weights);
    if (d->weighted_cells) free_array(d->weighted_cells);
  }
  free_mem(d);
}

// ---- form builders

at_lt44* mcode_at_lt44_mrph_dic(at_lt44* a, uint32_t paradigm, const char* lemma, mrph_dic* d, d_string* scratch) {
  return build(a, nullptr, paradigm, lemma, d, scratch, "UNKNOWN_FUNCTION_NAME");
}

at_lt44* mcode_at_lt44_and_weights_mrph_dic(at_lt44* a, int_array* weights, uint32_t paradigm, const char* lemma,
                                            mrph_dic* d, d_string* scratch) {
  return build(a, weights, paradigm, lemma, d, scratch, __func__);
}
