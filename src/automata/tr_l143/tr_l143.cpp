// tr_l143: states, transitions, rho sets, the numbering transducer, the stored
// form and the release.
#include "automata/tr_l143/tr_l143.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t REGION_BLOCK_BYTES = 10000;
constexpr uint32_t FIRST_TABLE = 10;
constexpr uint64_t TABLE_ENTRY_BYTES = 40;
constexpr uint64_t RECORD_BYTES = 80;
// A stored table beyond what the states need is room only: at most this much is kept.
constexpr uint32_t STORED_ROOM_SLACK = 1024;

// The room a stored table keeps for states states when capacity is stored: at least one
// past the states, at most STORED_ROOM_SLACK more than twice them. The writer stores this
// too, so that a transducer read and written again keeps its bytes.
uint32_t kept_room(uint32_t states, uint32_t capacity) {
  if (capacity <= states) return states + 1;
  if (capacity - states > states + STORED_ROOM_SLACK) return 2 * states + STORED_ROOM_SLACK;
  return capacity;
}

// Most bytes a stored state takes at the least: its value, the list end, two rho counts.
constexpr uint64_t MIN_STATE_BYTES = 16;
constexpr uint64_t TRANSITION_BYTES = 8;

// A table of capacity states: pointer table, record block and both rho arrays; the
// records zero. False when no memory (nothing changed).
bool set_table(tr_l143* t, uint32_t capacity) {
  tr_l143_state** states = (tr_l143_state**)alloc_mem((uint64_t)capacity * sizeof(tr_l143_state*));
  tr_l143_state* block = (tr_l143_state*)alloc_zeroed_mem((uint64_t)capacity * sizeof(tr_l143_state));
  tr_l143_rho** rho0 = (tr_l143_rho**)alloc_zeroed_mem((uint64_t)capacity * sizeof(tr_l143_rho*));
  tr_l143_rho** rho1 = (tr_l143_rho**)alloc_zeroed_mem((uint64_t)capacity * sizeof(tr_l143_rho*));
  if (!states || !block || !rho0 || !rho1) {
    free_mem(states);
    free_mem(block);
    free_mem(rho0);
    free_mem(rho1);
    return false;
  }
  for (uint32_t i = 0; i < capacity; i++) states[i] = block + i;
  // The states kept move over: values, list heads and rho sets.
  for (uint32_t i = 0; i < t->nb_states && i < capacity; i++) {
    block[i] = *t->states[i];
    rho0[i] = t->rho[0][i];
    rho1[i] = t->rho[1][i];
  }
  free_mem(t->states);
  free_mem(t->block);
  free_mem(t->rho[0]);
  free_mem(t->rho[1]);
  t->states = states;
  t->block = block;
  t->rho[0] = rho0;
  t->rho[1] = rho1;
  t->capacity = capacity;
  return true;
}

tr_l143* incorrect_object(tr_l143* t) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  free_tr_l143(t);
  return nullptr;
}

inline bool greater(const tr_l143_trans* t, uint32_t byte, uint32_t output) {
  uint32_t b = byte_of_tr_l143(t);
  return b != byte ? b > byte : t->output > output;
}

void write_rho(FILE* f, const tr_l143_rho* r) {
  uint32_t count = 0;
  for (const tr_l143_rho* p = r; p; p = p->next) count++;
  write_uint32_stream(f, count);
  for (const tr_l143_rho* p = r; p; p = p->next) write_uint32_stream(f, p->symbol);
}

// A rho set in its stored order; false when cut short or no memory.
bool read_rho(FILE* f, tr_l143* t, tr_l143_rho** head) {
  uint32_t count;
  if (!read_uint32_checked_stream(f, &count) || !stream_may_hold(f, (uint64_t)count * 4)) return false;
  tr_l143_rho** tail = head;
  for (uint32_t i = 0; i < count; i++) {
    tr_l143_rho* r = (tr_l143_rho*)plmr_alloc(t->region, sizeof(tr_l143_rho));
    if (!r || !read_uint32_checked_stream(f, &r->symbol)) return false;
    r->next = nullptr;
    *tail = r;
    tail = &r->next;
  }
  return true;
}

// One stored state's transitions in their stored order, counted into *count;
// false when cut short, an arrival lies past the states, or no memory.
bool read_transitions(FILE* f, tr_l143* t, uint32_t state, uint32_t nb_states, uint64_t* count) {
  tr_l143_trans** tail = &t->states[state]->first;
  for (;;) {
    uint32_t word;
    if (!read_uint32_checked_stream(f, &word)) return false;
    if (word == QB_LIST_END) return true;
    tr_l143_trans* node = (tr_l143_trans*)plmr_alloc(t->region, sizeof(tr_l143_trans));
    if (!node || (word & 0xFFFFFFu) >= nb_states || !read_uint32_checked_stream(f, &node->output)) return false;
    node->word = word;
    node->next = nullptr;
    ++*count;
    *tail = node;
    tail = &node->next;
  }
}

}  // namespace

tr_l143* init_tr_l143(uint32_t capacity) {
  tr_l143* t = (tr_l143*)alloc_zeroed_mem(sizeof(tr_l143));
  if (!t) return nullptr;
  t->output_type = TR_L143_OUT_LETTERS;
  t->props = new_props_fso(2);
  t->region = new_plmr(REGION_BLOCK_BYTES);
  if (!t->props || !t->region || (capacity && !set_table(t, capacity))) {
    free_tr_l143(t);
    return nullptr;
  }
  return t;
}

tr_l143* new_like_tr_l143(tr_l143* t, int32_t share) {
  if (!share) return nullptr;
  tr_l143* like = init_tr_l143(t->capacity);
  if (!like) return nullptr;
  copy_props_fso(like->props, t->props);
  like->output_type = t->output_type;
  if ((like->output_dic = t->output_dic) && like->output_dic->owner == 0) like->output_dic->refcount++;
  if ((like->output_alph = t->output_alph) && like->output_alph->owner == 0) add_ref_alph_o(like->output_alph);
  return like;
}

uint32_t add_state_tr_l143(tr_l143* t) {
  if (t->nb_states >= TR_L143_MAX_STATES) {
    // Arrivals are 24 bits wide: a further state could never be reached.
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                         new_printf_d_string("The number of states in a single automaton is bounded by "
                                             "MAX_TR_L143_STATES=%u. It is thus impossible to add a new state.\n",
                                             TR_L143_MAX_STATES));
    return 0;
  }
  if (t->capacity == 0) {
    if (!set_table(t, FIRST_TABLE)) return 0;
  } else if (t->nb_states >= t->capacity - 1) {
    uint32_t grown = t->capacity > TR_L143_MAX_CAPACITY / 2 ? TR_L143_MAX_CAPACITY : 2 * t->capacity;
    if (!set_table(t, grown)) return 0;
  }
  uint32_t s = t->nb_states;
  t->states[s]->value = 0;
  t->states[s]->first = nullptr;
  t->rho[0][s] = t->rho[1][s] = nullptr;
  return ++t->nb_states;
}

tr_l143_trans* add_trans_tr_l143(tr_l143* t, uint32_t state, uint32_t byte, uint32_t output, uint32_t arrival) {
  if (state >= t->nb_states || arrival >= TR_L143_MAX_STATES) return nullptr;
  byte &= 0xFFu;
  uint32_t word = byte << 24 | arrival;
  tr_l143_trans** link = &t->states[state]->first;
  while (*link && !greater(*link, byte, output)) {
    if ((*link)->word == word && (*link)->output == output) return *link;
    link = &(*link)->next;
  }
  tr_l143_trans* node = (tr_l143_trans*)plmr_alloc(t->region, sizeof(tr_l143_trans));
  if (!node) return nullptr;
  node->word = word;
  node->output = output;
  node->next = *link;
  *link = node;
  t->nb_transitions++;
  return node;
}

uint32_t add_rho_tr_l143(tr_l143* t, uint32_t state, uint32_t band, uint32_t symbol) {
  if (state >= t->nb_states || band > 1) return 0;
  tr_l143_rho** head = &t->rho[band][state];
  for (tr_l143_rho* r = *head; r; r = r->next)
    if (r->symbol == symbol) return 1;
  tr_l143_rho* r = (tr_l143_rho*)plmr_alloc(t->region, sizeof(tr_l143_rho));
  if (!r) return 0;
  r->symbol = symbol;
  r->pad = 0;
  r->next = *head;
  *head = r;
  return 1;
}

uint32_t at_l13_to_tr_l143(tr_l143* t, at_l13* a) {
  if (a->props->acyclic != FSO_YES) {
    report_located_error(ERR_WARNING, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                         new_printf_d_string("The input automaton should be acyclic.\n"));
    return 0;
  }
  uint32_t n = a->nb_states;
  uint32_t* words = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * sizeof(uint32_t));
  if (!words) return 0;
  if (n && !count_words_at_l13(words, a)) {
    free_mem(words);
    return 0;
  }
  clear_tr_l143(t);
  copy_flags_props_fso(t->props, a->props);
  t->props->output_space = 1;
  t->props->functional = FSO_YES;
  t->props->ambiguous_transducer = FSO_NO;
  t->props->subsequential[0] = FSO_YES;
  uint32_t ok = n < t->capacity || set_table(t, n + 1);
  for (uint32_t s = 0; ok && s < n; s++) ok = add_state_tr_l143(t) != 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    uint32_t value = a->states[s].value, rank = value ? 1 : 0;
    t->states[s]->value = value;
    for (at_l13_trans* tr = a->states[s].first; ok && tr; tr = tr->next) {
      uint32_t arrival = arr_state_of_trans_at_l13(tr->word);
      ok = add_trans_tr_l143(t, s, label_of_trans_at_l13(tr->word), rank, arrival) != nullptr;
      rank += arrival < n ? words[arrival] : 0;
    }
  }
  free_mem(words);
  t->output_type = TR_L143_OUT_INTEGERS;
  return ok;
}

void clear_tr_l143(tr_l143* t) {
  reset_props_fso(t->props);
  if (t->capacity) {
    memset(t->block, 0, (uint64_t)t->capacity * sizeof(tr_l143_state));
    memset(t->rho[0], 0, (uint64_t)t->capacity * sizeof(tr_l143_rho*));
    memset(t->rho[1], 0, (uint64_t)t->capacity * sizeof(tr_l143_rho*));
  }
  reset_plmr(t->region);
  t->nb_states = 0;
  t->nb_transitions = 0;
}

void write_tr_l143(FILE* f, tr_l143* t) {
  write_header_stream(f, TR_L143_TAG, TR_L143_TYPE);
  write_props_fso(f, t->props);
  write_uint32_stream(f, t->nb_states);
  write_uint32_stream(f, t->nb_transitions);
  write_uint32_stream(f, kept_room(t->nb_states, t->capacity));
  for (uint32_t s = 0; s < t->nb_states; s++) {
    write_uint32_stream(f, t->states[s]->value);
    for (tr_l143_trans* tr = t->states[s]->first; tr; tr = tr->next) {
      write_uint32_stream(f, tr->word);
      write_uint32_stream(f, tr->output);
    }
    write_uint32_stream(f, QB_LIST_END);
    write_rho(f, t->rho[0][s]);
    write_rho(f, t->rho[1][s]);
  }
  // An output part that is missing cannot be stored: the band is then written as letters.
  uint32_t type = t->output_type;
  if ((type == TR_L143_OUT_DICTIONARY && !t->output_dic) || (type == TR_L143_OUT_ALPHABET && !t->output_alph))
    type = TR_L143_OUT_LETTERS;
  write_uint32_stream(f, type);
  if (type == TR_L143_OUT_DICTIONARY) write_alp_dic_d143(f, t->output_dic);
  if (type == TR_L143_OUT_ALPHABET) write_alph_o(f, t->output_alph);
}

tr_l143* read_tr_l143(FILE* f) {
  uint32_t first;
  if (read_header_stream(f, &first) != TR_L143_TYPE) return incorrect_object(nullptr);
  fso_props* props = read_props_fso(f);
  uint32_t nb_states, nb_transitions, capacity;
  if (!props || !read_uint32_checked_stream(f, &nb_states) || !read_uint32_checked_stream(f, &nb_transitions) ||
      !read_uint32_checked_stream(f, &capacity) || nb_states > TR_L143_MAX_STATES ||
      !stream_may_hold(f, nb_states * MIN_STATE_BYTES + nb_transitions * TRANSITION_BYTES)) {
    free_props_fso(props);
    return incorrect_object(nullptr);
  }
  capacity = kept_room(nb_states, capacity);
  // The table grows as the states arrive: a stream of unknown length cannot vouch for them.
  tr_l143* t = init_tr_l143(capacity < STORED_ROOM_SLACK ? capacity : STORED_ROOM_SLACK);
  if (!t) {
    free_props_fso(props);
    return nullptr;
  }
  free_props_fso(t->props);
  t->props = props;
  uint64_t counted = 0;
  for (uint32_t s = 0; s < nb_states; s++) {
    if (s + 1 >= t->capacity && !set_table(t, t->capacity > capacity / 2 ? capacity : 2 * t->capacity)) {
      free_tr_l143(t);
      return nullptr;
    }
    t->nb_states = s + 1;
    if (!read_uint32_checked_stream(f, &t->states[s]->value) || !read_transitions(f, t, s, nb_states, &counted) ||
        !read_rho(f, t, &t->rho[0][s]) || !read_rho(f, t, &t->rho[1][s]))
      return incorrect_object(t);
  }
  t->nb_states = nb_states;
  // The header's count must be the transitions stored: a stream of any kind
  // that says otherwise is refused, as a file too short for it is above.
  if (counted != nb_transitions) return incorrect_object(t);
  t->nb_transitions = nb_transitions;
  if (t->capacity < capacity && !set_table(t, capacity)) {
    free_tr_l143(t);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &t->output_type)) return incorrect_object(t);
  if (t->output_type == TR_L143_OUT_DICTIONARY) {
    if (!(t->output_dic = read_alp_dic_d143(f))) {
      free_tr_l143(t);
      return nullptr;
    }
    if (t->output_dic->owner == 0) t->output_dic->refcount++;
  } else if (t->output_type == TR_L143_OUT_ALPHABET) {
    if (!(t->output_alph = read_alph_o_fs(f))) {
      free_tr_l143(t);
      return nullptr;
    }
    if (t->output_alph->owner == 0) add_ref_alph_o(t->output_alph);
  }
  return t;
}

uint64_t size_tr_l143(tr_l143* t) {
  uint64_t size = serialized_size_props_fso(t->props) + t->region->total + TABLE_ENTRY_BYTES * t->capacity + RECORD_BYTES;
  if (t->output_alph) size += size_serialized_alph_o(t->output_alph);
  if (t->output_dic) size += size_alp_dic_d143(t->output_dic);
  return size;
}

uint32_t check_tr_l143(tr_l143* t) {
  if (!t->props || t->props->dimension != 2) REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  if (t->output_alph) check_alph_o(t->output_alph, nullptr, nullptr, nullptr);
  return 1;
}

void release_tr_l143(tr_l143* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  if (t->output_alph) release_alph_o(t->output_alph, owner);
  t->output_alph = nullptr;
  free_tr_l143(t);
}

void free_tr_l143(tr_l143* t) {
  if (!t) return;
  // The output parts may be shared with other transducers (new_like_tr_l143): each
  // gives back its own reference.
  if (t->output_alph) release_alph_o(t->output_alph, 0);
  rm_alp_dic_d143(t->output_dic, 0);
  free_props_fso(t->props);
  free_mem(t->states);
  free_mem(t->block);
  free_mem(t->rho[0]);
  free_mem(t->rho[1]);
  free_plmr(t->region);
  free_mem(t);
}
