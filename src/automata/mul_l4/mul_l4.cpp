// mul_l4: states, transitions, paths, rho sets, the stored form and the release.
#include "automata/mul_l4/mul_l4.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l44/node_list_sort.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t REGION_BLOCK_BYTES = 10000;
constexpr uint32_t FIRST_CAPACITY = 10;
constexpr uint64_t RECORD_BYTES = sizeof(mul_l4);
// The reader grows its tables as states arrive, starting from this many, so a
// corrupt count costs no more than the states the stream really holds.
constexpr uint32_t STORED_ROOM_SLACK = 16;
// A stored capacity is kept as written (so the object writes back the same
// bytes) while its tables stay within this many bytes or within twice the
// states plus the slack; a larger one can only be a corrupt word and is taken
// as room for the states alone.
constexpr uint64_t STORED_ROOM_BYTES = 16u << 20;
// Least bytes a stored alphabet takes: 8533, version, the cookie pair.
constexpr uint64_t MIN_ALPHABET_BYTES = 16;

// Tables of capacity entries: state records and every band's rho heads, the
// states kept moving over and the new entries empty. False when no memory
// (nothing changed).
bool set_tables(mul_l4* m, uint32_t capacity) {
  uint32_t d = m->dimension;
  uint64_t heads = (uint64_t)capacity * sizeof(mul_l4_rho*);
  mul_l4_state* states = (mul_l4_state*)alloc_zeroed_mem((uint64_t)capacity * sizeof(mul_l4_state));
  mul_l4_rho*** rho = (mul_l4_rho***)alloc_zeroed_mem((uint64_t)(d ? d : 1) * sizeof(mul_l4_rho**));
  bool ok = (states || capacity == 0) && rho;
  for (uint32_t b = 0; ok && b < d; b++) ok = (rho[b] = (mul_l4_rho**)alloc_zeroed_mem(heads)) || capacity == 0;
  if (!ok) {
    for (uint32_t b = 0; rho && b < d; b++) free_mem(rho[b]);
    free_mem(rho);
    free_mem(states);
    return false;
  }
  uint32_t kept = m->nb_states < capacity ? m->nb_states : capacity;
  if (kept) memcpy(states, m->states, (uint64_t)kept * sizeof(mul_l4_state));
  for (uint32_t b = 0; b < d; b++) {
    if (kept) memcpy(rho[b], m->rho[b], (uint64_t)kept * sizeof(mul_l4_rho*));
    if (m->rho) free_mem(m->rho[b]);
  }
  free_mem(m->rho);
  free_mem(m->states);
  m->states = states;
  m->rho = rho;
  m->capacity = capacity;
  return true;
}

mul_l4* incorrect_object(mul_l4* m) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  free_mul_l4(m);
  return nullptr;
}

// Takes a reference on a when it has no owner key (the rule the release follows).
void hold_alph(alph_o* a) {
  if (a && a->owner == 0) add_ref_alph_o(a);
}

void drop_alph(alph_o* a) {
  if (a && a->owner == 0) release_alph_o(a, 0);
}

mul_l4_trans* new_trans(mul_l4* m, const uint32_t* labels, uint32_t arrival) {
  uint32_t d = m->dimension;
  mul_l4_trans* t = (mul_l4_trans*)plmr_alloc(m->region, sizeof(mul_l4_trans) + 4 * (d + 1));
  if (!t) return nullptr;
  t->labels = (uint32_t*)(t + 1);
  if (d) memcpy(t->labels, labels, 4 * (uint64_t)d);
  t->labels[d] = arrival;
  t->next = nullptr;
  return t;
}

// The first transition of state whose labels are vector's, or null.
mul_l4_trans* find_trans(mul_l4* m, uint32_t state, const uint32_t* vector) {
  for (mul_l4_trans* t = m->states[state].first; t; t = t->next) {
    int32_t c = compare_labels_mul_l4(t->labels, vector, m->dimension);
    if (c == 0) return t;
    if (c > 0) return nullptr;
  }
  return nullptr;
}

void write_rho(FILE* f, const mul_l4_rho* r) {
  uint32_t count = 0;
  for (const mul_l4_rho* p = r; p; p = p->next) count++;
  write_uint32_stream(f, count);
  for (const mul_l4_rho* p = r; p; p = p->next) write_uint32_stream(f, p->value);
}

// A rho set in its stored order; false when cut short or no memory.
bool read_rho(FILE* f, mul_l4* m, mul_l4_rho** head) {
  uint32_t count;
  if (!read_uint32_checked_stream(f, &count) || !stream_may_hold(f, (uint64_t)count * 4)) return false;
  mul_l4_rho** tail = head;
  for (uint32_t i = 0; i < count; i++) {
    mul_l4_rho* r = (mul_l4_rho*)plmr_alloc(m->region, sizeof(mul_l4_rho));
    if (!r || !read_uint32_checked_stream(f, &r->value)) return false;
    r->pad = 0;
    r->next = nullptr;
    *tail = r;
    tail = &r->next;
  }
  return true;
}

// One stored state's transitions, each inserted in order. Lists written by
// write_mul_l4 come ordered, so a transition above the last one is appended
// without a walk. False when cut short, an arrival is not below n, or no memory.
bool read_transitions(FILE* f, mul_l4* m, uint32_t state, uint32_t n, uint32_t* vector) {
  uint32_t d = m->dimension, count;
  if (!read_uint32_checked_stream(f, &count) || !stream_may_hold(f, (uint64_t)count * 4 * (d + 1))) return false;
  mul_l4_trans* last = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    for (uint32_t b = 0; b <= d; b++)
      if (!read_uint32_checked_stream(f, &vector[b])) return false;
    if (vector[d] >= n) return false;
    if (last && compare_labels_mul_l4(last->labels, vector, d) < 0) {
      mul_l4_trans* t = new_trans(m, vector, vector[d]);
      if (!t) return false;
      last->next = t;
      last = t;
      m->nb_transitions++;
      continue;
    }
    mul_l4_trans* t = add_trans_mul_l4(m, state, vector, vector[d]);
    if (!t) return false;
    if (!t->next) last = t;
  }
  return true;
}

// The alphabets of d bands, the array growing as they arrive (a stream of
// unknown length vouches for no count), a reference taken on each; null, those
// read given back, when one cannot be read or no memory.
alph_o** read_alphabets(FILE* f, uint32_t d) {
  uint32_t room = d < 16 ? d : 16;
  alph_o** alphs = (alph_o**)alloc_zeroed_mem((uint64_t)(room ? room : 1) * sizeof(alph_o*));
  if (!alphs) return nullptr;
  for (uint32_t b = 0; b < d; b++) {
    if (b == room) {
      uint32_t grown = room > d / 2 ? d : 2 * room;
      alph_o** more = (alph_o**)realloc_mem(alphs, (uint64_t)grown * sizeof(alph_o*));
      if (!more) break;
      alphs = more;
      memset(alphs + room, 0, (uint64_t)(grown - room) * sizeof(alph_o*));
      room = grown;
    }
    if (!(alphs[b] = read_alph_o_fs(f))) break;
    hold_alph(alphs[b]);
    if (b + 1 == d) return alphs;
  }
  if (d == 0) return alphs;
  for (uint32_t b = 0; b < room; b++) drop_alph(alphs[b]);
  free_mem(alphs);
  return nullptr;
}

}  // namespace

int32_t compare_labels_mul_l4(const uint32_t* a, const uint32_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

mul_l4* init_mul_l4(uint32_t capacity, uint32_t dimension) {
  mul_l4* m = (mul_l4*)alloc_zeroed_mem(sizeof(mul_l4));
  if (!m) return nullptr;
  m->dimension = dimension;
  m->alphs = (alph_o**)alloc_zeroed_mem((uint64_t)(dimension ? dimension : 1) * sizeof(alph_o*));
  m->props = new_props_fso(dimension);
  m->region = new_plmr(REGION_BLOCK_BYTES);
  if (!m->alphs || !m->props || !m->region || !set_tables(m, capacity)) {
    free_mul_l4(m);
    return nullptr;
  }
  return m;
}

uint32_t adjust_to_size_mul_l4(mul_l4* m) {
  uint32_t n = m->nb_states;
  if (m->capacity == 0) {
    if (!set_tables(m, FIRST_CAPACITY)) return 0;
  } else if (n >= m->capacity - 1) {
    uint32_t grown = 2 * m->capacity;
    if (grown <= n) {
      REPORT_ERROR(ERR_ERROR, "Cannot reduce automaton capacity to less than the current number of states\n");
      return 0;
    }
    if (!set_tables(m, grown)) return 0;
  }
  m->states[n].type = 0;
  m->states[n].first = nullptr;
  for (uint32_t b = 0; b < m->dimension; b++) m->rho[b][n] = nullptr;
  return m->nb_states = n + 1;
}

mul_l4_trans* add_trans_mul_l4(mul_l4* m, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  if (state >= m->nb_states) return nullptr;
  uint32_t d = m->dimension;
  mul_l4_trans** link = &m->states[state].first;
  for (; *link; link = &(*link)->next) {
    int32_t c = compare_labels_mul_l4((*link)->labels, labels, d);
    if (c > 0) break;
    if (c == 0 && (*link)->labels[d] == arrival) return *link;
  }
  mul_l4_trans* t = new_trans(m, labels, arrival);
  if (!t) return nullptr;
  t->next = *link;
  *link = t;
  m->nb_transitions++;
  return t;
}

uint32_t add_path_mul_l4(mul_l4* m, uint32_t start, const uint32_t* vectors, uint32_t value) {
  uint32_t d = m->dimension, state = start;
  if (start >= m->nb_states || d == 0) return 0;
  if (vectors[0] == QB_LIST_END) return 1;
  const uint32_t* v = vectors;
  for (; *v != QB_LIST_END; v += d) {
    mul_l4_trans* t = find_trans(m, state, v);
    if (!t) break;
    state = arrival_of_mul_l4(m, t);
    if (state >= m->nb_states) return 0;
  }
  for (; *v != QB_LIST_END; v += d) {
    uint32_t next = m->nb_states;
    if (!add_trans_mul_l4(m, state, v, next) || !adjust_to_size_mul_l4(m)) return 0;
    state = next;
  }
  m->states[state].type = (int32_t)value;
  return 1;
}

uint32_t add_rho_mul_l4(mul_l4* m, uint32_t state, uint32_t band, uint32_t value) {
  if (state >= m->nb_states || band >= m->dimension) return 0;
  mul_l4_rho** head = &m->rho[band][state];
  for (mul_l4_rho* r = *head; r; r = r->next)
    if (r->value == value) return 1;
  mul_l4_rho* r = (mul_l4_rho*)plmr_alloc(m->region, sizeof(mul_l4_rho));
  if (!r) return 0;
  r->value = value;
  r->pad = 0;
  r->next = *head;
  *head = r;
  return 1;
}

void sort_trans_mul_l4(mul_l4* m) {
  uint32_t d = m->dimension;
  for (uint32_t s = 0; s < m->nb_states; s++) {
    mul_l4_trans* last;
    m->states[s].first = sort_node_list(
        m->states[s].first,
        [d](const mul_l4_trans* x, const mul_l4_trans* y) { return compare_labels_mul_l4(x->labels, y->labels, d) < 0; },
        &last);
  }
}

void clear_mul_l4(mul_l4* m) {
  reset_props_fso(m->props);
  if (m->capacity) {
    memset(m->states, 0, (uint64_t)m->capacity * sizeof(mul_l4_state));
    for (uint32_t b = 0; b < m->dimension; b++) memset(m->rho[b], 0, (uint64_t)m->capacity * sizeof(mul_l4_rho*));
  }
  reset_plmr(m->region);
  m->nb_states = 0;
  m->nb_transitions = 0;
}

int32_t write_mul_l4(FILE* f, mul_l4* m) {
  uint32_t d = m->dimension;
  // A band without an alphabet is stored with an integer one, which it keeps.
  for (uint32_t b = 0; b < d; b++) {
    if (!m->alphs[b]) hold_alph(m->alphs[b] = new_alph_o_int());
    if (!m->alphs[b]) return 0;
  }
  write_header_stream(f, MUL_L4_TAG, MUL_L4_TYPE);
  write_uint32_stream(f, m->nb_transitions);
  write_uint32_stream(f, d);
  write_uint32_stream(f, m->nb_states);
  write_uint32_stream(f, m->capacity);
  for (uint32_t b = 0; b < d; b++) write_alph_o(f, m->alphs[b]);
  write_props_fso(f, m->props);
  for (uint32_t s = 0; s < m->nb_states; s++) {
    write_uint32_stream(f, (uint32_t)m->states[s].type);
    for (uint32_t b = 0; b < d; b++) write_rho(f, m->rho[b][s]);
    uint32_t count = 0;
    for (mul_l4_trans* t = m->states[s].first; t; t = t->next) count++;
    write_uint32_stream(f, count);
    for (mul_l4_trans* t = m->states[s].first; t; t = t->next)
      for (uint32_t b = 0; b <= d; b++) write_uint32_stream(f, t->labels[b]);
  }
  return 1;
}

mul_l4* read_mul_l4(FILE* f) {
  uint32_t first, transitions, d, n, capacity;
  if (read_header_stream(f, &first) != MUL_L4_TYPE || !read_uint32_checked_stream(f, &transitions) ||
      !read_uint32_checked_stream(f, &d) || !read_uint32_checked_stream(f, &n) ||
      !read_uint32_checked_stream(f, &capacity) || n == UINT32_MAX || d == UINT32_MAX ||
      !stream_may_hold(f, d * MIN_ALPHABET_BYTES))
    return incorrect_object(nullptr);
  alph_o** alphs = read_alphabets(f, d);
  if (!alphs) return nullptr;
  if (capacity <= n) capacity = n + 1;
  uint64_t per_state = sizeof(mul_l4_state) + (uint64_t)d * sizeof(mul_l4_rho*);
  uint64_t room_limit = 2 * (uint64_t)n + STORED_ROOM_SLACK;
  if (room_limit < STORED_ROOM_BYTES / per_state) room_limit = STORED_ROOM_BYTES / per_state;
  if (capacity > room_limit) capacity = (uint32_t)(2 * (uint64_t)n + STORED_ROOM_SLACK);
  fso_props* props = read_props_fso(f);
  // Every state takes at least its type, a rho count per band and its transition count.
  uint64_t min_state_bytes = 8 + 4 * (uint64_t)d;
  bool fits = props && props->dimension == d && stream_may_hold(f, n * min_state_bytes);
  // The tables grow as the states arrive.
  mul_l4* m = fits ? init_mul_l4(capacity < STORED_ROOM_SLACK ? capacity : STORED_ROOM_SLACK, d) : nullptr;
  if (!m) {
    for (uint32_t b = 0; b < d; b++) drop_alph(alphs[b]);
    free_mem(alphs);
    free_props_fso(props);
    return fits ? nullptr : incorrect_object(nullptr);
  }
  free_mem(m->alphs);
  m->alphs = alphs;
  free_props_fso(m->props);
  m->props = props;
  uint32_t* vector = (uint32_t*)alloc_mem(4 * ((uint64_t)d + 1));
  bool ok = vector != nullptr;
  for (uint32_t s = 0; ok && s < n; s++) {
    if (s + 1 >= m->capacity && !set_tables(m, m->capacity > capacity / 2 ? capacity : 2 * m->capacity)) {
      free_mem(vector);
      free_mul_l4(m);
      return nullptr;
    }
    m->nb_states = s + 1;
    uint32_t type;
    ok = read_uint32_checked_stream(f, &type);
    m->states[s].type = (int32_t)type;
    for (uint32_t b = 0; ok && b < d; b++) ok = read_rho(f, m, &m->rho[b][s]);
    if (!ok || !read_transitions(f, m, s, n, vector)) {
      free_mem(vector);
      return incorrect_object(m);
    }
  }
  free_mem(vector);
  if (!ok || (m->capacity < capacity && !set_tables(m, capacity))) {
    free_mul_l4(m);
    return nullptr;
  }
  return m;
}

uint64_t size_mul_l4(mul_l4* m) {
  uint64_t per_state = sizeof(mul_l4_state) + (uint64_t)m->dimension * sizeof(mul_l4_rho*);
  return serialized_size_props_fso(m->props) + (uint64_t)m->capacity * per_state +
         (uint64_t)m->dimension * sizeof(alph_o*) + m->region->total + RECORD_BYTES;
}

void release_mul_l4(mul_l4* m, int32_t owner) {
  if (!m || owner != m->owner) return;
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  free_mul_l4(m);
}

void free_mul_l4(mul_l4* m) {
  if (!m) return;
  for (uint32_t b = 0; m->alphs && b < m->dimension; b++) drop_alph(m->alphs[b]);
  free_mem(m->alphs);
  free_props_fso(m->props);
  for (uint32_t b = 0; m->rho && b < m->dimension; b++) free_mem(m->rho[b]);
  free_mem(m->rho);
  free_mem(m->states);
  free_plmr(m->region);
  free_mem(m);
}
