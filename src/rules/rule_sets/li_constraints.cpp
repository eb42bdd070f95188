#include "rules/rule_sets/li_constraints.h"

#include "containers/pool/scratch_pool.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset_node.h"
#include "rules/text_items/ti.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Parameters above each code; -1 for codes whose length is read from the stack.
int32_t param_count(int32_t code) {
  switch (code) {
    case LIC_SENT: case LIC_ORD: case LIC_BOUNDARY: case LIC_PARA: case LIC_BEFORE: case LIC_AFTER:
    case LIC_NOT: case LIC_NOT_SEEN: case LIC_UNLESS:
      return 0;
    case LIC_SENT_AT: case LIC_ORD_AT: case LIC_DIST: case LIC_PARA_AT: case LIC_SENTN: case LIC_SENTSTART:
    case LIC_SENTEND: case LIC_BEFORE_OPEN: case LIC_BEFORE_CLOSED: case LIC_AFTER_OPEN: case LIC_AFTER_CLOSED:
      return 1;
    case LIC_DIST_AT: case LIC_SENTN_AT: case LIC_SENTSTART_AT: case LIC_SENTEND_AT:
      return 3;
    case LIC_UNLESS_COND: case LIC_UNLESS_COND_CLOSED: case LIC_UNLESS_MAIN:
      return -1;
    default:
      return -2;
  }
}

struct walk {
  ti* t;
  const ti_item* item;
  const int32_t* in;  // whole stack, bottom first
  uint32_t len;
  int_array* out;
  uint32_t n;         // entries written
  bool end_match;
  bool end_unless;
};

inline void emit(walk& w, int32_t v) {
  if (put_int_trigset(w.out, w.n, v)) w.n++;
}

int32_t max0(int32_t v) { return v < 0 ? 0 : v; }

uint32_t sent(ti* t, uint32_t tok) { return (uint32_t)get_int_array(t->word_sentences, tok); }
uint32_t para(ti* t, uint32_t tok) { return (uint32_t)get_int_array(t->word_paragraphs, tok); }
// The sentence of the token after an item; past the text's end, that of its last token.
uint32_t sent_after(ti* t, uint32_t end) {
  if (end < t->word_count || end == 0) return sent(t, end);
  return sent(t, t->word_count ? t->word_count - 1 : 0);
}

// Length of the group at i (code included), or 0 when the stack is cut short.
__attribute__((always_inline)) inline uint32_t group_length(const int32_t* in, uint32_t len, uint32_t i) {
  int32_t p = param_count(in[i]);
  if (p >= 0) return i + 1 + (uint32_t)p <= len ? 1 + (uint32_t)p : 0;
  if (p == -2) return 1;
  // UNLESS forms: k labels; the main part then m span bounds and l item ids
  uint32_t at = i + 1;
  uint32_t lists = in[i] == LIC_UNLESS_MAIN ? 3 : 1;
  for (uint32_t l = 0; l < lists; l++) {
    if (at >= len) return 0;
    uint32_t count = (uint32_t)in[at];
    if (count > len - at - 1) return 0;
    at += 1 + count;
  }
  return at - i;
}

// UNLESS main part at the end of the UNLESS: does the condition occur in the gap between the main matches?
bool unless_rejects(walk& w, const int32_t* labels, uint32_t k, const int32_t* spans, uint32_t m,
                    li_match_state* state) {
  if (k == 1 && labels[0] == LIC_UNLESS_NOTHING) return false;
  if (m < 2) return false;
  int32_t mm = spans[0], h = spans[1];
  for (uint32_t i = 2; i + 1 < m; i += 2) {
    if (spans[i] > mm) mm = spans[i];
    if (spans[i + 1] < mm) h = spans[i + 1];
  }
  int_array* found = take_int_array_scratch_pool(state->scratch);
  if (!found) return false;
  uint32_t n = get_label_sequences_ti(found, k, labels, w.t, state);
  bool hit = false;
  for (uint32_t i = 0; i + 1 < n && !hit; i += 2)
    hit = get_int_array(found, i) >= h && get_int_array(found, i + 1) <= mm;
  recycle_int_array_scratch_pool(state->scratch, found);
  return hit;
}

// Applies the rule of the group at i; false when it rejects.
// Inlined into the walk: its one caller runs it for every group of every step.
__attribute__((always_inline)) inline bool apply(walk& w, uint32_t i, uint32_t glen, li_match_state* state) {
  const int32_t* g = w.in + i;
  int32_t code = g[0];
  const ti_item* it = w.item;
  ti* t = w.t;
  bool nested = i + glen < w.len && w.in[i + glen] == LIC_BOUNDARY;
  int32_t first = it ? (int32_t)it->start : 0, end = it ? (int32_t)it->end : 0;
  auto keep = [&]() {
    for (uint32_t j = 0; j < glen; j++) emit(w, g[j]);
    return true;
  };
  auto one_sentence = [&](uint32_t (*num)(ti*, uint32_t)) {
    return num(t, (uint32_t)first) == num(t, (uint32_t)(end - 1));
  };
  switch (code) {
    case LIC_SENT:
    case LIC_PARA: {
      if (!it) return false;
      uint32_t (*num)(ti*, uint32_t) = code == LIC_SENT ? sent : para;
      if (!one_sentence(num)) return false;
      emit(w, code + 1);
      emit(w, (int32_t)num(t, (uint32_t)first));
      return true;
    }
    case LIC_SENT_AT:
    case LIC_PARA_AT: {
      if (!it) return w.end_match && keep();
      uint32_t (*num)(ti*, uint32_t) = code == LIC_SENT_AT ? sent : para;
      if (!one_sentence(num) || (int32_t)num(t, (uint32_t)first) != g[1]) return false;
      return keep();
    }
    case LIC_ORD:
      if (!it) return false;
      emit(w, LIC_ORD_AT);
      emit(w, first);
      return true;
    case LIC_ORD_AT:
      if (!it) return w.end_match && keep();
      if (first < g[1]) return false;
      emit(w, LIC_ORD_AT);
      emit(w, first);
      return true;
    case LIC_DIST:
      if (!it) return w.end_match && keep();
      emit(w, LIC_DIST_AT);
      emit(w, g[1]);
      emit(w, max0(first - g[1]));
      emit(w, end - 1 + g[1]);
      return true;
    case LIC_DIST_AT: {
      if (!it) return w.end_match && keep();
      int32_t n = g[1], lo = g[2], hi = g[3];
      if (nested) {
        if (!(end - 1 >= lo && first <= hi)) return false;
        if (first - n > lo) lo = first - n;
        if (end - 1 + n < hi) hi = end - 1 + n;
      } else {
        hi = end - 1 + n;
      }
      emit(w, code);
      emit(w, n);
      emit(w, lo);
      emit(w, hi);
      return true;
    }
    case LIC_SENTN: {
      if (!it) return w.end_match && keep();
      int32_t n = g[1];
      emit(w, LIC_SENTN_AT);
      emit(w, n);
      emit(w, max0((int32_t)sent(t, (uint32_t)first) - n));
      emit(w, n + (int32_t)sent_after(t, (uint32_t)end) - 1);
      return true;
    }
    case LIC_SENTN_AT: {
      if (!it) return w.end_match && keep();
      int32_t n = g[1], lo = g[2], hi = g[3];
      int32_t sf = (int32_t)sent(t, (uint32_t)first);
      int32_t reach = n + (int32_t)sent_after(t, (uint32_t)end) - 1;
      if (nested) {
        if (sf < lo || sf > hi) return false;
        if (lo + n < sf) lo = sf - n;
        if (reach < hi) hi = reach;
      } else {
        hi = reach;
      }
      emit(w, code);
      emit(w, n);
      emit(w, lo);
      emit(w, hi);
      return true;
    }
    case LIC_SENTSTART: {
      if (!it) return w.end_match && keep();
      int32_t n = g[1];
      emit(w, LIC_SENTSTART_AT);
      emit(w, n);
      if (n >= end) {
        emit(w, 0);
        emit(w, n);
        return true;
      }
      uint32_t s_end = sent_after(t, (uint32_t)end);
      int32_t b = end;
      while (b > 0 && sent(t, (uint32_t)(b - 1)) == s_end) b--;
      if (!(b <= first && first < b + n)) return false;
      emit(w, b);
      emit(w, b + n);
      return true;
    }
    case LIC_SENTEND: {
      if (!it) return w.end_match && keep();
      int32_t n = g[1], total = (int32_t)t->word_count;
      emit(w, LIC_SENTEND_AT);
      emit(w, n);
      if (n >= total) {
        emit(w, 0);
        emit(w, n);
        return true;
      }
      if (first >= total - n) {
        emit(w, total - n);
        emit(w, total);
        return true;
      }
      uint32_t sf = sent(t, (uint32_t)first);
      if (sent(t, (uint32_t)(first + n)) == sf) return false;
      int32_t e = first + 1;
      while (e < total && sent(t, (uint32_t)e) == sf) e++;
      emit(w, max0(e - n));
      emit(w, e);
      return true;
    }
    case LIC_SENTSTART_AT:
    case LIC_SENTEND_AT:
      if (!it) return w.end_match && keep();
      if (nested && (first < g[2] || g[3] < end)) return false;
      return keep();
    case LIC_BOUNDARY:
      return keep();
    case LIC_BEFORE:
      if (!it) return false;
      emit(w, LIC_BEFORE_OPEN);
      emit(w, end);
      return true;
    case LIC_BEFORE_OPEN:
      if (w.end_match) {
        emit(w, LIC_BEFORE_CLOSED);
        emit(w, g[1]);
        return true;
      }
      if (!it) return false;
      emit(w, LIC_BEFORE_OPEN);
      emit(w, end);
      return true;
    case LIC_BEFORE_CLOSED:
      if (it && first < g[1]) return false;
      return keep();
    case LIC_AFTER:
      if (!it) return false;
      emit(w, LIC_AFTER_OPEN);
      emit(w, first);
      return true;
    case LIC_AFTER_OPEN:
      if (w.end_match) {
        emit(w, LIC_AFTER_CLOSED);
        emit(w, g[1]);
        return true;
      }
      return it && keep();
    case LIC_AFTER_CLOSED:
      if (it && g[1] < end) return false;
      return keep();
    case LIC_NOT:
      if (it) return false;
      emit(w, LIC_NOT_SEEN);
      return true;
    case LIC_NOT_SEEN:
      return !it && keep();
    case LIC_UNLESS:
      emit(w, LIC_UNLESS_COND);
      emit(w, 1);
      emit(w, it ? (int32_t)it->label : LIC_UNLESS_NOTHING);
      return true;
    case LIC_UNLESS_COND: {
      uint32_t k = (uint32_t)g[1];
      bool nothing = k == 1 && g[2] == LIC_UNLESS_NOTHING;
      if (w.end_match) {
        emit(w, LIC_UNLESS_COND_CLOSED);
        for (uint32_t j = 1; j < glen; j++) emit(w, g[j]);
        return true;
      }
      if (!it) {
        emit(w, LIC_UNLESS_COND);
        emit(w, 1);
        emit(w, LIC_UNLESS_NOTHING);
        return true;
      }
      if (nothing) return keep();
      emit(w, LIC_UNLESS_COND);
      emit(w, (int32_t)k + 1);
      for (uint32_t j = 2; j < glen; j++) emit(w, g[j]);
      emit(w, (int32_t)it->label);
      return true;
    }
    case LIC_UNLESS_COND_CLOSED:
      if (!it) return false;
      emit(w, LIC_UNLESS_MAIN);
      for (uint32_t j = 1; j < glen; j++) emit(w, g[j]);
      emit(w, 0);
      emit(w, 1);
      emit(w, (int32_t)it->id);
      return true;
    case LIC_UNLESS_MAIN: {
      uint32_t k = (uint32_t)g[1];
      const int32_t* labels = g + 2;
      uint32_t m = (uint32_t)g[2 + k];
      const int32_t* spans = g + 3 + k;
      uint32_t l = (uint32_t)g[3 + k + m];
      const int32_t* items = g + 4 + k + m;
      if (it) {
        for (uint32_t j = 0; j < glen; j++) emit(w, j == 3 + k + m ? (int32_t)l + 1 : g[j]);
        emit(w, (int32_t)it->id);
        return true;
      }
      if (w.end_match) {
        for (uint32_t j = 0; j < 2 + k + m + 1; j++) emit(w, j == 2 + k ? (int32_t)(m + (l ? 2 : 0)) : g[j]);
        if (l) {
          const ti_item* a = get_item_ti(t, (uint32_t)items[0]);
          const ti_item* z = get_item_ti(t, (uint32_t)items[l - 1]);
          emit(w, a ? (int32_t)a->start : 0);
          emit(w, z ? (int32_t)z->end : 0);
        }
        emit(w, 0);
        return true;
      }
      if (w.end_unless) {
        if (unless_rejects(w, labels, k, spans, m, state)) return false;
        return keep();
      }
      return false;
    }
    default:
      return false;
  }
}

// Whether a group of this kind rejects at once when no item is given and the
// match is not ending: the walk stops at it whatever its parameters hold.
bool rejects_absence(int32_t code) {
  switch (code) {
    case LIC_SENT: case LIC_PARA: case LIC_SENT_AT: case LIC_PARA_AT: case LIC_ORD: case LIC_ORD_AT:
    case LIC_DIST: case LIC_DIST_AT: case LIC_SENTN: case LIC_SENTN_AT: case LIC_SENTSTART: case LIC_SENTEND:
    case LIC_SENTSTART_AT: case LIC_SENTEND_AT: case LIC_BEFORE: case LIC_BEFORE_OPEN: case LIC_AFTER:
    case LIC_AFTER_OPEN:
      return true;
    default:
      return false;
  }
}

// True when the walk over K's stack with no item (match not ending) is sure to
// reject at its first groups: the bottom segment starts with boundaries, then a
// whole group of a kind that rejects absence. Read in place, so that the common
// "nothing here" step does not assemble the stack; false means walk it.
bool bottom_rejects_absence(const trigset_node_store* s, uint32_t k) {
  // The same owner chain the walk follows; the bottom segment is the last one held.
  uint32_t bottom = QB_ABSENT, owners = 0;
  uint32_t o = node_word_trigset(s, k, TSN_CON_SIZE) ? k : (uint32_t)node_word_trigset(s, k, TSN_PREV_CON);
  while (o != QB_ABSENT && o < s->next_free && owners <= s->node_count) {
    owners++;
    uint32_t seg = con_segment_trigset_node(s, o);
    if (seg != QB_ABSENT) bottom = seg;
    uint32_t next = (uint32_t)node_word_trigset(s, o, TSN_PREV_CON);
    if (next != QB_ABSENT && next >= o) break;
    o = next;
  }
  if (bottom == QB_ABSENT || bottom >= s->constraints->size) return false;
  uint64_t n = (uint32_t)s->constraints->items[bottom];
  if (bottom + 1 + n > s->constraints->size) return false;
  const int32_t* in = s->constraints->items + bottom + 1;
  uint32_t i = 0;
  while (i < n && in[i] == LIC_BOUNDARY) i++;
  if (i >= n || !rejects_absence(in[i])) return false;
  return i + 1 + (uint32_t)param_count(in[i]) <= n;
}

// True when every group of the stack is whole and of a kind that, with no
// item at the end of a match, keeps itself as it is: the walk would give the
// stack back unchanged and accept it.
bool kept_at_match_end(const int32_t* in, uint32_t len) {
  for (uint32_t i = 0; i < len;) {
    switch (in[i]) {
      case LIC_SENT_AT: case LIC_PARA_AT: case LIC_ORD_AT: case LIC_DIST: case LIC_DIST_AT: case LIC_SENTN:
      case LIC_SENTN_AT: case LIC_SENTSTART: case LIC_SENTEND: case LIC_SENTSTART_AT: case LIC_SENTEND_AT:
      case LIC_BOUNDARY: case LIC_BEFORE_CLOSED: case LIC_AFTER_CLOSED: case LIC_NOT_SEEN:
        break;
      default:
        return false;
    }
    uint32_t glen = group_length(in, len, i);
    if (glen == 0) return false;
    i += glen;
  }
  return true;
}

}  // namespace

int32_t rejects_absence_constraints(const trigset_node_store* s, uint32_t k, const li_match_state* state) {
  return !state->constraint_flag_a && get_cons_size_trigset_node(s, k) && bottom_rejects_absence(s, k) ? 1 : 0;
}

int32_t applies_constraints(li*, ti* t, const ti_item* item, trigset_node_store* s, trigset_node_builder* b,
                            uint32_t k, li_match_state* state) {
  if (!get_cons_size_trigset_node(s, k)) {
    inherit_con_stack_trigset_node(b, s, k);
    return 1;
  }
  if (!item && !state->constraint_flag_a && bottom_rejects_absence(s, k)) {
    inherit_con_stack_trigset_node(b, s, k);
    return 0;
  }
  // The store's work arrays when the run took them, else arrays of the pool.
  bool own = !s->work[0] || !s->work[1];
  int_array* chain = own ? take_int_array_scratch_pool(state->scratch) : s->work[0];
  int_array* stack = own ? take_int_array_scratch_pool(state->scratch) : s->work[1];
  if (!chain || !stack) {
    if (own && chain) recycle_int_array_scratch_pool(state->scratch, chain);
    if (own && stack) recycle_int_array_scratch_pool(state->scratch, stack);
    inherit_con_stack_trigset_node(b, s, k);
    return 0;
  }
  // The new stack is written straight into the successor's segment: it is
  // discarded (the successor links K's stack) when the walk rejects or changes nothing.
  int_array* out = b->con;
  uint32_t owners = 0;
  uint32_t len = 0;
  const int32_t* in = stack->items;
  uint32_t o = node_word_trigset(s, k, TSN_CON_SIZE) ? k : (uint32_t)node_word_trigset(s, k, TSN_PREV_CON);
  // The common stack is one segment, owned by a node with nothing below: it
  // is read where it is stored (nothing below writes the constraint store).
  if (o != QB_ABSENT && o < s->next_free && (uint32_t)node_word_trigset(s, o, TSN_PREV_CON) == QB_ABSENT) {
    uint32_t only = con_segment_trigset_node(s, o);
    uint32_t n = only != QB_ABSENT ? (uint32_t)get_int_array(s->constraints, only) : 0;
    if (only != QB_ABSENT && only + 1 + n <= s->constraints->size) {
      in = s->constraints->items + only + 1;
      len = n;
      o = QB_ABSENT;  // no chain to follow
    }
  }
  // Owners of the segments, top first; a link that does not go back is a broken store.
  while (o != QB_ABSENT && o < s->next_free && owners <= s->node_count) {
    if (!put_int_trigset(chain, owners, (int32_t)o)) break;
    owners++;
    uint32_t next = (uint32_t)node_word_trigset(s, o, TSN_PREV_CON);
    if (next != QB_ABSENT && next >= o) break;
    o = next;
  }
  // The segments bottom first. A stack of one segment is read where it is
  // stored; several are copied into one buffer sized once.
  uint32_t only = owners == 1 ? con_segment_trigset_node(s, (uint32_t)chain->items[0]) : QB_ABSENT;
  if (only != QB_ABSENT) {
    uint32_t n = (uint32_t)get_int_array(s->constraints, only);
    if (only + 1 + n <= s->constraints->size) {
      in = s->constraints->items + only + 1;
      len = n;
      owners = 0;
    }
  }
  // Each owner's segment is looked up once: the chain keeps it in the owner's place.
  uint32_t total = 0;
  for (uint32_t j = 0; j < owners; j++) {
    uint32_t seg = con_segment_trigset_node(s, (uint32_t)chain->items[j]);
    chain->items[j] = (int32_t)seg;
    if (seg != QB_ABSENT) total += (uint32_t)get_int_array(s->constraints, seg);
  }
  if (total && (total <= stack->size || reserve_doubling_int_array(stack, total))) {
    for (uint32_t j = owners; j-- > 0;) {
      uint32_t seg = (uint32_t)chain->items[j];
      if (seg == QB_ABSENT) continue;
      uint32_t n = (uint32_t)get_int_array(s->constraints, seg);
      if (seg + 1 + n > s->constraints->size) n = s->constraints->size > seg + 1 ? s->constraints->size - seg - 1 : 0;
      const int32_t* from = s->constraints->items + seg + 1;
      for (uint32_t e = 0; e < n; e++) stack->items[len++] = from[e];
    }
    in = stack->items;
  }
  if (!item && state->constraint_flag_a && kept_at_match_end(in, len)) {
    inherit_con_stack_trigset_node(b, s, k);
    if (own) {
      recycle_int_array_scratch_pool(state->scratch, chain);
      recycle_int_array_scratch_pool(state->scratch, stack);
    }
    return 1;
  }
  walk w{t, item, in, len, out, 0, state->constraint_flag_a != 0, state->constraint_flag_b != 0};
  int32_t verdict = 1;
  for (uint32_t i = 0; i < len;) {
    uint32_t glen = group_length(w.in, len, i);
    if (param_count(w.in[i]) == -2 || glen == 0) {
      REPORT_ERROR(ERR_ERROR, "unrecognized constraints in the stack");
      i++;
      continue;
    }
    if (!apply(w, i, glen, state)) {
      verdict = 0;
      break;
    }
    i += glen;
  }
  // out holds w.n entries: emit counts only what it stored.
  bool same = w.n == len;
  for (uint32_t i = 0; same && i < len; i++) same = out->items[i] == w.in[i];
  if (same || !verdict) {
    inherit_con_stack_trigset_node(b, s, k);
  } else {
    b->con_count = w.n;
    b->header[TSN_PREV_CON] = (int32_t)QB_ABSENT;
    b->header[TSN_CONS_SIZE] = (int32_t)w.n;
  }
  if (own) {
    recycle_int_array_scratch_pool(state->scratch, chain);
    recycle_int_array_scratch_pool(state->scratch, stack);
  }
  return verdict;
}
