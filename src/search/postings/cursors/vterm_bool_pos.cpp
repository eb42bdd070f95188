#include "search/postings/cursors/vterm_bool_pos.h"

#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/core/print_error_qix.h"
#include "search/postings/cursors/vterm_word.h"
#include "containers/heap/pqueue.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
// NOT's memory of a backward search that ran past record 0.
constexpr uint32_t PASSED_START = 0xffffffffu;

struct seek {
  vterm_bool* b;
  qix* x;
  uint32_t bypass;
  qix_query_context* c;
  uint32_t infos;   // info records
  uint32_t nb;      // docs
};

inline vterm* child(const vterm_bool* b, uint32_t i) { return (vterm*)get_ptr_array(b->children, i); }

// The match of child i kept during one seek (five numbers of the position array).
inline vterm_pos* slot(const vterm_bool* b, uint32_t i) { return (vterm_pos*)(b->heap_pos->items + 5 * (uint64_t)i); }

inline uint32_t ask(const seek& s, uint32_t i, vterm_pos* p, const vterm_pos& r, const vterm_pos_mask& m) {
  return next_pos_vterm(p, child(s.b, i), s.x, &r, &m, s.bypass, s.c);
}

inline uint32_t ask_back(const seek& s, uint32_t i, vterm_pos* p, const vterm_pos& r, const vterm_pos_mask& m) {
  return prev_pos_vterm(p, child(s.b, i), s.x, &r, &m, s.bypass, s.c);
}

inline uint32_t first_doc(const seek& s, uint32_t g) { return get_doc_first_vdocs_qix(s.x)[g]; }

// The first info record a forward request allows (its doc bound implies one);
// the info count when it allows none.
uint32_t forward_info(const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  uint32_t g = m.info ? r.info : 0;
  if (m.doc) {
    if (r.doc >= s.nb) return s.infos;
    uint32_t gd = info_of_doc_vterm(s.x, r.doc);
    if (gd > g) g = gd;
  }
  return g < s.infos ? g : s.infos;
}

// The last info record a backward request allows; ABSENT when none.
uint32_t backward_info(const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  if (!s.infos || !s.nb) return ABSENT;
  uint32_t g = m.info && r.info < s.infos ? r.info : s.infos - 1;
  if (m.doc) {
    uint32_t gd = info_of_doc_vterm(s.x, r.doc < s.nb ? r.doc : s.nb - 1);
    if (gd < g) g = gd;
  }
  return g;
}

// The request of a positional operator made explicit: its record and doc
// stated and flagged (a doc moved to loses the bounds inside the request's
// doc). False when no record is left.
bool bound_forward(const seek& s, const vterm_pos& r, const vterm_pos_mask& m, vterm_pos* req, vterm_pos_mask* mm) {
  uint32_t g = forward_info(s, r, m);
  if (g >= s.infos) return false;
  *req = r;
  *mm = m;
  req->info = g;
  uint32_t d = get_doc_first_vdocs_qix(s.x)[g];
  if (!m.doc || r.doc < d) {
    req->doc = d;
    req->ctx = req->sent = req->pos = 0;
  }
  mm->info = mm->doc = 1;
  return true;
}

bool bound_backward(const seek& s, const vterm_pos& r, const vterm_pos_mask& m, vterm_pos* req, vterm_pos_mask* mm) {
  uint32_t g = backward_info(s, r, m);
  if (g == ABSENT) return false;
  *req = r;
  *mm = m;
  req->info = g;
  uint32_t d = last_doc_of_info_vterm(s.x, g);
  if (!m.doc || r.doc > d) {
    req->doc = d;
    req->ctx = req->sent = req->pos = ABSENT;
  }
  mm->info = mm->doc = 1;
  return true;
}

// A request standing at the start of record g.
inline vterm_pos record_start(const seek& s, uint32_t g) { return vterm_pos{g, first_doc(s, g), 0, 0, 0}; }

// A request standing at the end of record g: no bound inside its last doc.
inline vterm_pos record_end(const seek& s, uint32_t g) {
  return vterm_pos{g, last_doc_of_info_vterm(s.x, g), ABSENT, ABSENT, ABSENT};
}

// Whether match p lies at or after request r under m.
bool satisfies(const vterm_pos& p, const vterm_pos& r, const vterm_pos_mask& m) {
  if (m.info && p.info < r.info) return false;
  if (m.doc && p.doc < r.doc) return false;
  if (m.ctx && p.ctx < r.ctx && p.doc == r.doc) return false;
  if (m.sent && p.sent < r.sent && p.doc == r.doc) return false;
  if (m.pos && p.pos < r.pos && p.doc == r.doc) return false;
  return true;
}

inline bool positional(const vterm_pos_mask& m) { return m.doc || m.ctx || m.sent || m.pos; }

// (doc, pos, sent) order of two matches: a seek for sentences alone leaves pos 0.
inline bool before(const vterm_pos& p, const vterm_pos& q) {
  if (p.doc != q.doc) return p.doc < q.doc;
  return p.pos != q.pos ? p.pos < q.pos : p.sent < q.sent;
}

inline uint32_t answer(vterm_pos* out, const vterm_pos& p) {
  *out = p;
  return p.doc;
}

uint32_t not_inside_positional() {
  print_error_qix("can't use NOT operator inside positional operator\n");
  return ABSENT;
}

// Moves req to the doc of p (no bound inside it).
inline vterm_pos doc_start(const vterm_pos& p) { return vterm_pos{p.info, p.doc, 0, 0, 0}; }

inline bool later_doc(const vterm_pos& p, const vterm_pos& req) { return p.doc > req.doc || p.info > req.info; }

inline bool later_sentence(const vterm_pos& p, const vterm_pos& o) {
  if (p.info != o.info) return p.info > o.info;
  if (p.doc != o.doc) return p.doc > o.doc;
  return p.sent > o.sent;
}

inline bool after(const vterm_pos& p, const vterm_pos& q) {
  if (p.doc != q.doc) return p.doc > q.doc;
  return p.pos != q.pos ? p.pos > q.pos : p.sent > q.sent;
}

// A request standing at the end of the doc before p's; false before doc 0.
bool doc_before(const seek& s, const vterm_pos& p, vterm_pos* req) {
  if (p.doc == 0) return false;
  uint32_t g = p.info;
  if (g > 0 && p.doc - 1 < first_doc(s, g)) g--;
  *req = vterm_pos{g, p.doc - 1, ABSENT, ABSENT, ABSENT};
  return true;
}

// A request standing at the end of p's doc.
inline vterm_pos doc_end(const vterm_pos& p) { return vterm_pos{p.info, p.doc, ABSENT, ABSENT, ABSENT}; }

inline bool earlier_doc(const vterm_pos& p, const vterm_pos& req) { return p.doc < req.doc || p.info < req.info; }

inline bool earlier_sentence(const vterm_pos& p, const vterm_pos& o) {
  if (p.info != o.info) return p.info < o.info;
  if (p.doc != o.doc) return p.doc < o.doc;
  return p.sent < o.sent;
}


// ---- walks shared by both directions: a direction supplies how children
// are asked, how a request is bounded, and what "further along" means. The
// templates are resolved at compile time, so a shared walk costs nothing over
// a written-out one. OR (a merge heap forward, a scan of every child
// backward), AND, NOT, MINOC_n and ORD keep one walk per direction: their
// backward rules are not the mirror image of the forward code.

struct forward_walk {
  static uint32_t ask(const seek& s, uint32_t i, vterm_pos* p, const vterm_pos& r, const vterm_pos_mask& m) {
    return ::ask(s, i, p, r, m);
  }
  static bool bound(const seek& s, const vterm_pos& r, const vterm_pos_mask& m, vterm_pos* req, vterm_pos_mask* mm) {
    return bound_forward(s, r, m, req, mm);
  }
  // A bound inside a doc that bounds nothing.
  static constexpr uint32_t OPEN = 0;
  // Record a comes before record b in the walk.
  static bool nearer(uint32_t a, uint32_t b) { return a < b; }
  // Match p comes before q in the walk.
  static bool first(const vterm_pos& p, const vterm_pos& q) { return before(p, q); }
  static bool past_doc(const vterm_pos& p, const vterm_pos& req) { return later_doc(p, req); }
  static bool past_sentence(const vterm_pos& p, const vterm_pos& o) { return later_sentence(p, o); }
  // The request at the start of p's doc, in the walk's direction.
  static vterm_pos doc_edge(const vterm_pos& p) { return doc_start(p); }
  // The request at the record after g; false when none.
  static bool next_record(const seek& s, uint32_t g, vterm_pos* req, vterm_pos_mask* mm) {
    if (g + 1 >= s.infos) return false;
    *req = record_start(s, g + 1);
    mm->info = 1;
    return true;
  }
  // A window of the children spans lo..hi but wider than allowed: the
  // request from which the next window is looked for.
  static bool retry(const seek&, const vterm_pos& best, uint32_t lo, uint32_t, vterm_pos* req) {
    req->info = best.info;
    req->doc = best.doc;
    req->pos = lo + 1;
    return true;
  }
};

struct backward_walk {
  static uint32_t ask(const seek& s, uint32_t i, vterm_pos* p, const vterm_pos& r, const vterm_pos_mask& m) {
    return ask_back(s, i, p, r, m);
  }
  static bool bound(const seek& s, const vterm_pos& r, const vterm_pos_mask& m, vterm_pos* req, vterm_pos_mask* mm) {
    return bound_backward(s, r, m, req, mm);
  }
  static constexpr uint32_t OPEN = ABSENT;
  static bool nearer(uint32_t a, uint32_t b) { return b == ABSENT || a > b; }
  static bool first(const vterm_pos& p, const vterm_pos& q) { return after(p, q); }
  static bool past_doc(const vterm_pos& p, const vterm_pos& req) { return earlier_doc(p, req); }
  static bool past_sentence(const vterm_pos& p, const vterm_pos& o) { return earlier_sentence(p, o); }
  static vterm_pos doc_edge(const vterm_pos& p) { return doc_end(p); }
  static bool next_record(const seek& s, uint32_t g, vterm_pos* req, vterm_pos_mask* mm) {
    if (g == 0) return false;
    *req = record_end(s, g - 1);
    mm->info = mm->doc = 1;
    return true;
  }
  // Windows are indexed by their end: none ends at hi, so look below it.
  static bool retry(const seek& s, const vterm_pos& best, uint32_t, uint32_t hi, vterm_pos* req) {
    req->info = best.info;
    req->doc = best.doc;
    req->pos = hi - 1;
    return hi != 0 || doc_before(s, best, req);
  }
};

// Asks every child from req; returns the number of children matching in the
// nearest record any of them reaches (*g), and the first such match in the
// walk (*best). 0 when no child matches.
template <class D>
uint32_t gather(const seek& s, const vterm_pos& req, const vterm_pos_mask& m, uint32_t* g, vterm_pos* best) {
  vterm_bool* b = s.b;
  uint32_t nearest = ABSENT;
  for (uint32_t i = 0; i < b->count; i++) {
    vterm_pos* p = slot(b, i);
    if (D::ask(s, i, p, req, m) == ABSENT) {
      p->info = ABSENT;
      continue;
    }
    if (D::nearer(p->info, nearest)) nearest = p->info;
  }
  if (nearest == ABSENT) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < b->count; i++) {
    const vterm_pos* p = slot(b, i);
    if (p->info != nearest) continue;
    if (!n || D::first(*p, *best)) *best = *p;
    n++;
  }
  *g = nearest;
  return n;
}

// MIN_n: the first record in the walk where n children match.
template <class D>
uint32_t min_walk(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_pos req = r;
  vterm_pos_mask mm = m;
  for (;;) {
    uint32_t g = 0;
    vterm_pos best;
    uint32_t n = gather<D>(s, req, mm, &g, &best);
    if (!n) return ABSENT;
    if (n >= s.b->param) return answer(out, best);
    if (!D::next_record(s, g, &req, &mm)) return ABSENT;
  }
}

// DIST_n: every child within n positions of one doc, reported at the
// window's first position.
template <class D>
uint32_t dist_walk(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!D::bound(s, r, m, &req, &mm)) return ABSENT;
  if (!m.pos) req.pos = D::OPEN;
  mm.pos = 1;
  for (;;) {
    vterm_pos best = req;
    uint32_t lo = 0, hi = 0, mover = ABSENT;
    bool have = false;
    for (uint32_t i = 0; i < b->count;) {
      if (i == mover) {
        i++;
        continue;
      }
      vterm_pos p;
      if (D::ask(s, i, &p, req, mm) == ABSENT) return ABSENT;
      if (D::past_doc(p, req)) {
        req = D::doc_edge(p);
        mm.doc = 1;
        best = p;
        lo = hi = p.pos;
        have = true;
        mover = i;
        i = 0;
        continue;
      }
      if (!have) {
        best = p;
        lo = hi = p.pos;
        have = true;
      } else {
        if (p.pos < lo) lo = p.pos;
        if (p.pos > hi) hi = p.pos;
      }
      i++;
    }
    if (hi - lo <= b->param) {
      best.pos = lo;
      return answer(out, best);
    }
    if (!D::retry(s, best, lo, hi, &req)) return ABSENT;
  }
}

constexpr uint32_t INLINE_WORDS = 16;

// dist_walk<forward_walk> for words over a loaded index whose filters keep
// every doc that names a record (or bypass), asked without sentence or
// context bounds: the same windows, with two shortcuts. The words are first
// brought by doc seeks to a doc they all have, so that the docs between are
// passed without reading positions; and each word is asked through the
// inline seek. A doc left for a later one starts the window over there; its
// words then stand on their first occurrences, as the walk would leave them.
// False (nothing moved) when the node does not qualify.
bool dist_words_forward(uint32_t* found, vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  qix* x = s.x;
  const qix_docs* docs = x->builder ? nullptr : x->docs;
  if (!docs || !docs->unit_doc || !docs->doc_first_unit || !b->count || b->count > INLINE_WORDS || m.ctx || m.sent)
    return false;
  vterm_word* words[INLINE_WORDS];
  for (uint32_t i = 0; i < b->count; i++) {
    vterm* v = child(b, i);
    if (v->kind != VTERM_WORD || v->term->patched) return false;
    words[i] = v->term;
    if (!s.bypass && !filter_checks_nothing_qix(words[i]->chunks, x)) return false;
  }
  *found = ABSENT;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!bound_forward(s, r, m, &req, &mm)) return true;
  if (!m.pos) req.pos = 0;
  const posting_source src = {(const uint8_t*)x->toc_map, x->skips, docs->unit_count, x->context_level, 0, 0};
  const uint32_t* unit_doc = docs->unit_doc;
  const uint32_t* first = docs->doc_first_unit;
  const uint32_t infos = docs->doc_count;
  bool align = true;
  for (;;) {
    if (align) {
      if (req.info >= infos) return true;
      uint32_t n = first[req.info] > req.doc ? first[req.info] : req.doc;
      uint32_t g = ABSENT;
      for (uint32_t i = 0, agreed = 0;; i = i + 1 < b->count ? i + 1 : 0) {
        uint32_t doc = next_loaded_doc_vterm_word(&g, words[i], x, &src, unit_doc, infos, true, n, s.bypass, s.c);
        if (doc == ABSENT) return true;
        if (doc > n) {
          n = doc;
          agreed = 0;
        }
        if (++agreed == b->count) break;
      }
      if (n > req.doc) req = vterm_pos{g, n, 0, 0, 0};
      align = false;
    }
    vterm_pos best = req;
    uint32_t lo = 0, hi = 0;
    bool moved = false;
    for (uint32_t i = 0; i < b->count; i++) {
      vterm_pos p;
      if (next_loaded_pos_vterm_word(&p, words[i], x, &src, unit_doc, first, infos, req, s.bypass, s.c) == ABSENT)
        return true;
      if (later_doc(p, req)) {
        req = doc_start(p);
        align = moved = true;
        break;
      }
      if (i == 0) {
        best = p;
        lo = hi = p.pos;
      } else {
        if (p.pos < lo) lo = p.pos;
        if (p.pos > hi) hi = p.pos;
      }
    }
    if (moved) continue;
    if (hi - lo <= b->param) {
      best.pos = lo;
      *found = answer(out, best);
      return true;
    }
    req.info = best.info;
    req.doc = best.doc;
    req.pos = lo + 1;
  }
}

// SENT: every child in one sentence.
template <class D>
uint32_t sent_walk(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!D::bound(s, r, m, &req, &mm)) return ABSENT;
  if (!m.sent) req.sent = D::OPEN;
  mm.sent = 1;
  vterm_pos best = req;
  uint32_t mover = ABSENT;
  for (uint32_t i = 0; i < b->count;) {
    if (i == mover) {
      i++;
      continue;
    }
    vterm_pos p;
    if (D::ask(s, i, &p, req, mm) == ABSENT) return ABSENT;
    if (D::past_sentence(p, best)) {
      // The whole sentence is asked for: no position bound inside it.
      req = vterm_pos{p.info, p.doc, D::OPEN, p.sent, D::OPEN};
      best = p;
      mover = i;
      i = 0;
      continue;
    }
    i++;
  }
  return answer(out, best);
}


// ---- forward

uint32_t or_forward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  if (b->heap_count == ABSENT) {
    b->heap_count = 0;
    for (uint32_t i = 0; i < b->count; i++) {
      if (ask(s, i, slot(b, i), r, m) == ABSENT) continue;
      push_pqueue(b->heap, i, slot(b, i));
      b->heap_count++;
    }
  }
  for (;;) {
    uint32_t i = 0;
    void* rec = nullptr;
    if (!pop_pqueue(&i, &rec, b->heap)) {
      b->heap_count = 0;
      return ABSENT;
    }
    vterm_pos* p = (vterm_pos*)rec;
    if (satisfies(*p, r, m)) {
      push_pqueue(b->heap, i, rec);
      return answer(out, *p);
    }
    b->heap_count--;
    if (ask(s, i, p, r, m) == ABSENT) continue;
    push_pqueue(b->heap, i, p);
    b->heap_count++;
  }
}

// The walk below for an AND whose children are all words over a loaded index,
// asked without a bound inside a doc: the same steps with the children's doc
// seeks inlined, as most boolean searches take them once per candidate doc.
// False (nothing moved) when the node does not qualify.
bool and_words_forward(uint32_t* found, vterm_pos* out, const seek& s, const vterm_pos& start, bool posm) {
  vterm_bool* b = s.b;
  qix* x = s.x;
  const qix_docs* docs = x->builder ? nullptr : x->docs;
  if (!docs || !docs->unit_doc || !docs->doc_first_unit || b->count > INLINE_WORDS) return false;
  vterm_word* words[INLINE_WORDS];
  bool keeps_all[INLINE_WORDS];
  for (uint32_t i = 0; i < b->count; i++) {
    vterm* v = child(b, i);
    if (v->kind != VTERM_WORD) return false;
    words[i] = v->term;
    keeps_all[i] = s.bypass || filter_checks_nothing_qix(words[i]->chunks, x);
  }
  const posting_source src = {(const uint8_t*)x->toc_map, x->skips, docs->unit_count, x->context_level, 0, 0};
  const uint32_t* first = docs->doc_first_unit;
  uint32_t g = start.info;
  uint32_t n = g < docs->doc_count && start.doc < first[g] ? first[g] : start.doc;
  uint32_t best_doc = ABSENT, best_info = g;
  uint32_t mover = ABSENT;
  for (uint32_t i = 0; i < b->count;) {
    if (i == mover) {
      i++;
      continue;
    }
    uint32_t gi = ABSENT;
    uint32_t doc = g < docs->doc_count ? next_loaded_doc_vterm_word(&gi, words[i], x, &src, docs->unit_doc,
                                                                    docs->doc_count, keeps_all[i], n, s.bypass, s.c)
                                       : ABSENT;
    if (doc == ABSENT) {
      if (posm) b->last_info = ABSENT;
      *found = ABSENT;
      return true;
    }
    if (gi > g) {
      // A later record: every other child is asked again from its start.
      g = gi;
      n = first[g];
      best_doc = doc;
      best_info = gi;
      mover = i;
      i = 0;
      continue;
    }
    if (doc < best_doc) {
      best_doc = doc;
      best_info = gi;
    }
    i++;
  }
  b->last_info = best_info;
  *found = answer(out, vterm_pos{best_info, best_doc, 0, 0, 0});
  return true;
}

// Every child must match in one record; from there each child's matches in
// that record are reported in order.
uint32_t and_forward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  bool posm = positional(m);
  vterm_pos_mask mm = m;
  mm.info = 1;
  uint32_t g = forward_info(s, r, m);
  if (g >= s.infos) return ABSENT;
  vterm_pos req = r;
  req.info = g;
  if (posm && b->last_info == g) {
    bool found = false;
    vterm_pos best = req;
    for (uint32_t i = 0; i < b->count; i++) {
      vterm_pos p;
      if (ask(s, i, &p, req, mm) == ABSENT || p.info != g) continue;
      if (!found || p.doc < best.doc) {
        best = p;
      } else if (p.doc == best.doc && p.pos < best.pos) {
        best.pos = p.pos;
      }
      found = true;
    }
    if (found) return answer(out, best);
    if (g + 1 >= s.infos) {
      b->last_info = ABSENT;
      return ABSENT;
    }
    req = record_start(s, g + 1);
  }
  if (!mm.ctx && !mm.sent && !mm.pos) {
    // The request's doc bounds the children only while it is set.
    vterm_pos start = req;
    if (!mm.doc) start.doc = 0;
    uint32_t found = ABSENT;
    if (and_words_forward(&found, out, s, start, posm)) return found;
  }
  vterm_pos best = req;
  best.doc = best.ctx = best.sent = best.pos = ABSENT;
  uint32_t mover = ABSENT;
  for (uint32_t i = 0; i < b->count;) {
    if (i == mover) {
      i++;
      continue;
    }
    vterm_pos p;
    if (ask(s, i, &p, req, mm) == ABSENT) {
      if (posm) b->last_info = ABSENT;
      return ABSENT;
    }
    if (p.info > req.info) {
      req = record_start(s, p.info);
      best = p;
      mover = i;
      i = 0;
      continue;
    }
    if (p.doc < best.doc ||
        (p.doc == best.doc && ((mm.ctx && p.ctx < best.ctx) || (mm.sent && p.sent < best.sent) ||
                               (mm.pos && p.pos < best.pos))))
      best = p;
    i++;
  }
  b->last_info = best.info;
  return answer(out, best);
}

// The last doc of the first record, from the request's, in which no child matches.
uint32_t not_forward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  if (m.ctx || m.sent || m.pos) return not_inside_positional();
  vterm_pos_mask mm = m;
  mm.info = 1;
  uint32_t g = forward_info(s, r, m);
  if (g >= s.infos) return ABSENT;
  // The children's cursors stand past the records already passed: a request
  // that the last answer still satisfies gets it again.
  // Running off the end is remembered as the info count.
  if (s.b->last_info != ABSENT && g <= s.b->last_info) g = s.b->last_info;
  if (g >= s.infos) return ABSENT;
  vterm_pos req = r;
  req.info = g;
  for (uint32_t i = 0; i < s.b->count;) {
    vterm_pos p;
    if (ask(s, i, &p, req, mm) != ABSENT && p.info == g) {
      if (++g >= s.infos) {
        s.b->last_info = s.infos;
        return ABSENT;
      }
      req.info = g;
      i = 0;
      continue;
    }
    i++;
  }
  s.b->last_info = g;
  vterm_pos o = r;
  o.info = g;
  o.doc = last_doc_of_info_vterm(s.x, g);
  o.pos = ABSENT;
  return answer(out, o);
}

// A child's next match came out before the record being counted: its list is
// not what the cursors assume.
uint32_t minoc_fault(vterm_bool* b) {
  fatal_error_qix("bug found\n");
  b->done = 1;
  return ABSENT;
}

// The match MINOC_n last gave. Counting moves the children past it, so a
// request that it still satisfies gets it again.
inline vterm_pos* memo(const vterm_bool* b) { return slot(b, b->count); }

uint32_t remember(vterm_pos* out, vterm_bool* b, const vterm_pos& p) {
  *memo(b) = p;
  b->last_info = p.info;
  return answer(out, p);
}

uint32_t minoc_forward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!bound_forward(s, r, m, &req, &mm)) return ABSENT;
  if (!m.pos) req.pos = 0;
  mm.pos = 1;
  if (b->last_info != ABSENT && satisfies(*memo(b), req, mm)) return answer(out, *memo(b));
  for (;;) {
    uint32_t g = 0;
    vterm_pos best;
    uint32_t marked = gather<forward_walk>(s, req, mm, &g, &best);
    if (!marked) return ABSENT;
    if (marked >= b->param) return remember(out, b, best);
    uint32_t count = 0;
    const vterm_pos_mask next_mask = {1, 1, 0, 0, 1};
    for (uint32_t i = 0; i < b->count; i++) {
      if (slot(b, i)->info != g) continue;
      vterm_pos q = *slot(b, i);
      for (;;) {
        if (++count >= b->param) return remember(out, b, best);
        vterm_pos next = {g, q.doc, 0, 0, q.pos + 1};
        if (ask(s, i, &q, next, next_mask) == ABSENT || q.info > g) break;
        if (q.info < g) return minoc_fault(b);
      }
    }
    if (g + 1 >= s.infos) return ABSENT;
    req = record_start(s, g + 1);
    mm.info = 1;
  }
}

bool all_words(const vterm_bool* b) {
  for (uint32_t i = 0; i < b->count; i++)
    if (child(b, i)->kind != VTERM_WORD) return false;
  return true;
}

// The first doc at or after n on which every child, all words, stands on an
// entry its filter keeps, *info its record; ABSENT when there is none. A match
// of ORD needs every child in one doc, and the doc seeks pass the docs in
// between without reading positions. Each child is left on that doc, which
// is where the position walk would have moved it.
uint32_t align_words(const seek& s, uint32_t n, uint32_t* info) {
  vterm_bool* b = s.b;
  uint32_t agreed = 0;
  for (uint32_t i = 0;; i = i + 1 < b->count ? i + 1 : 0) {
    uint32_t g = ABSENT;
    uint32_t doc = next_doc_vterm_word(&g, child(b, i)->term, s.x, n, s.bypass, s.c);
    if (doc == ABSENT) return ABSENT;
    if (doc > n) {
      n = doc;
      agreed = 0;
    }
    *info = g;
    if (++agreed == b->count) return n;
  }
}

// ORD, and ORDDIST_n when bounded: children in order, each after the previous
// one's position, reported at the first child's position.
uint32_t ord_forward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m, bool bounded) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!bound_forward(s, r, m, &req, &mm)) return ABSENT;
  if (!m.pos) req.pos = 0;
  mm.pos = 1;
  // Words are first brought to a doc they all have, on entering each doc.
  const bool words = all_words(b);
  bool align = words;
  for (;;) {
    if (align) {
      uint32_t g = ABSENT;
      uint32_t doc = align_words(s, req.doc, &g);
      if (doc == ABSENT) return ABSENT;
      if (doc > req.doc) req = vterm_pos{g, doc, 0, 0, 0};
      align = false;
    }
    vterm_pos cur = req, p = req;
    uint32_t start = 0;
    bool restart = false;
    for (uint32_t i = 0; i < b->count; i++) {
      if (ask(s, i, &p, cur, mm) == ABSENT) return ABSENT;
      if (i == 0) start = p.pos;
      if (later_doc(p, cur)) {
        req = doc_start(p);
        mm.doc = 1;
        restart = true;
        align = words;
        break;
      }
      if (bounded && i > 0 && p.pos - start > b->param) {
        req = cur;
        req.pos = start + 1;
        restart = true;
        break;
      }
      cur.pos = p.pos + 1;
    }
    if (restart) continue;
    p.pos = start;
    return answer(out, p);
  }
}

// ---- backward

// The latest child match: each child is asked on every call.
uint32_t or_backward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  bool found = false;
  vterm_pos best = r;
  for (uint32_t i = 0; i < s.b->count; i++) {
    vterm_pos p;
    if (ask_back(s, i, &p, r, m) == ABSENT) continue;
    if (!found || after(p, best)) best = p;
    found = true;
  }
  return found ? answer(out, best) : ABSENT;
}

uint32_t and_backward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  bool posm = positional(m);
  vterm_pos_mask mm = m;
  mm.info = 1;
  uint32_t g = backward_info(s, r, m);
  if (g == ABSENT) return ABSENT;
  vterm_pos req = r;
  req.info = g;
  if (posm && b->last_info == g) {
    bool found = false;
    vterm_pos best = req;
    for (uint32_t i = 0; i < b->count; i++) {
      vterm_pos p;
      if (ask_back(s, i, &p, req, mm) == ABSENT || p.info != g) continue;
      if (!found || after(p, best)) best = p;
      found = true;
    }
    if (found) return answer(out, best);
    if (g == 0) {
      b->last_info = ABSENT;
      return ABSENT;
    }
    req = record_end(s, g - 1);
    mm.doc = 1;
  }
  bool found = false;
  vterm_pos best = req;
  uint32_t mover = ABSENT;
  for (uint32_t i = 0; i < b->count;) {
    if (i == mover) {
      i++;
      continue;
    }
    vterm_pos p;
    if (ask_back(s, i, &p, req, mm) == ABSENT) {
      if (posm) b->last_info = ABSENT;
      return ABSENT;
    }
    if (p.info < req.info) {
      req = record_end(s, p.info);
      mm.doc = 1;
      best = p;
      found = true;
      mover = i;
      i = 0;
      continue;
    }
    if (!found || after(p, best)) best = p;
    found = true;
    i++;
  }
  b->last_info = best.info;
  return answer(out, best);
}

uint32_t not_backward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  if (m.ctx || m.sent || m.pos) return not_inside_positional();
  vterm_pos_mask mm = m;
  mm.info = 1;
  uint32_t g = backward_info(s, r, m);
  if (g == ABSENT) return ABSENT;
  // Running off the start is remembered as PASSED_START.
  if (s.b->last_info == PASSED_START) return ABSENT;
  if (s.b->last_info != ABSENT && g >= s.b->last_info) g = s.b->last_info;
  vterm_pos req = r;
  req.info = g;
  for (uint32_t i = 0; i < s.b->count;) {
    vterm_pos p;
    if (ask_back(s, i, &p, req, mm) != ABSENT && p.info == g) {
      if (g == 0) {
        s.b->last_info = PASSED_START;
        return ABSENT;
      }
      req.info = --g;
      i = 0;
      continue;
    }
    i++;
  }
  s.b->last_info = g;
  vterm_pos o = r;
  o.info = g;
  o.doc = first_doc(s, g);
  o.pos = ABSENT;
  return answer(out, o);
}

uint32_t minoc_backward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m) {
  vterm_bool* b = s.b;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!bound_backward(s, r, m, &req, &mm)) return ABSENT;
  if (!m.pos) req.pos = ABSENT;
  mm.pos = 1;
  if (b->last_info != ABSENT && !after(*memo(b), req) && memo(b)->info <= req.info) return answer(out, *memo(b));
  for (;;) {
    uint32_t g = 0;
    vterm_pos best;
    uint32_t marked = gather<backward_walk>(s, req, mm, &g, &best);
    if (!marked) return ABSENT;
    if (marked >= b->param) return remember(out, b, best);
    uint32_t count = 0;
    const vterm_pos_mask prev_mask = {1, 1, 0, 0, 1};
    uint32_t g_first = first_doc(s, g);
    for (uint32_t i = 0; i < b->count; i++) {
      if (slot(b, i)->info != g) continue;
      vterm_pos q = *slot(b, i);
      for (;;) {
        if (++count >= b->param) return remember(out, b, best);
        vterm_pos prev = {g, q.doc, 0, 0, q.pos - 1};
        if (q.pos == 0) {
          if (q.doc <= g_first) break;
          prev = {g, q.doc - 1, ABSENT, ABSENT, ABSENT};
        }
        if (ask_back(s, i, &q, prev, prev_mask) == ABSENT || q.info < g) break;
        if (q.info > g) return minoc_fault(b);
      }
    }
    if (g == 0) return ABSENT;
    req = record_end(s, g - 1);
    mm.info = mm.doc = 1;
  }
}

// Children from the last to the first, each before the next one's position;
// reported at the first child's position.
uint32_t ord_backward(vterm_pos* out, const seek& s, const vterm_pos& r, const vterm_pos_mask& m, bool bounded) {
  vterm_bool* b = s.b;
  if (!b->count) return ABSENT;
  vterm_pos req;
  vterm_pos_mask mm;
  if (!bound_backward(s, r, m, &req, &mm)) return ABSENT;
  if (!m.pos) req.pos = ABSENT;
  mm.pos = 1;
  for (;;) {
    vterm_pos cur = req, p = req;
    uint32_t end = 0;
    bool restart = false;
    for (uint32_t k = b->count; k-- > 0;) {
      if (ask_back(s, k, &p, cur, mm) == ABSENT) return ABSENT;
      if (k + 1 == b->count) end = p.pos;
      if (earlier_doc(p, cur)) {
        req = doc_end(p);
        mm.doc = 1;
        restart = true;
        break;
      }
      if (bounded && k + 1 < b->count && end - p.pos > b->param) {
        // No window ends at end: look below it.
        req = cur;
        req.pos = end - 1;
        if (end == 0 && !doc_before(s, p, &req)) return ABSENT;
        restart = true;
        break;
      }
      if (k > 0) {
        if (p.pos == 0) {
          // Nothing stands before position 0: the earlier children look in earlier docs.
          if (!doc_before(s, p, &req)) return ABSENT;
          restart = true;
          break;
        }
        cur.pos = p.pos - 1;
      }
    }
    if (restart) continue;
    return answer(out, p);
  }
}

bool usable(const vterm_bool* b) {
  return !b->forward && !b->done && b->heap_pos->size >= 5 * (uint64_t)b->count + 5;
}

}  // namespace

uint32_t size_state_vterm_bool(vterm_bool* b) {
  if (!reserve_int_array(b->heap_pos, 5 * b->count + 5)) return 0;
  set_capacity_pqueue(b->heap, b->count);
  return b->heap->capacity >= b->count ? 1 : 0;
}

uint32_t next_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                             uint32_t bypass, qix_query_context* c) {
  *out = *r;
  if (!usable(b)) return ABSENT;
  seek s = {b, x, bypass, c, get_doc_count_qix(x), get_vdoc_count_qix(x)};
  switch (b->op) {
    case VTERM_OR: return or_forward(out, s, *r, *m);
    case VTERM_AND: return and_forward(out, s, *r, *m);
    case VTERM_NOT: return not_forward(out, s, *r, *m);
    case VTERM_MIN: return min_walk<forward_walk>(out, s, *r, *m);
    case VTERM_MINOC: return minoc_forward(out, s, *r, *m);
    case VTERM_DIST: {
      uint32_t found = ABSENT;
      if (dist_words_forward(&found, out, s, *r, *m)) return found;
      return dist_walk<forward_walk>(out, s, *r, *m);
    }
    case VTERM_ORD: return ord_forward(out, s, *r, *m, false);
    case VTERM_ORDDIST: return ord_forward(out, s, *r, *m, true);
    case VTERM_SENT: return sent_walk<forward_walk>(out, s, *r, *m);
    default: return ABSENT;
  }
}

uint32_t prev_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                             uint32_t bypass, qix_query_context* c) {
  *out = *r;
  if (!usable(b)) return ABSENT;
  seek s = {b, x, bypass, c, get_doc_count_qix(x), get_vdoc_count_qix(x)};
  switch (b->op) {
    case VTERM_OR: return or_backward(out, s, *r, *m);
    case VTERM_AND: return and_backward(out, s, *r, *m);
    case VTERM_NOT: return not_backward(out, s, *r, *m);
    case VTERM_MIN: return min_walk<backward_walk>(out, s, *r, *m);
    case VTERM_MINOC: return minoc_backward(out, s, *r, *m);
    case VTERM_DIST: return dist_walk<backward_walk>(out, s, *r, *m);
    case VTERM_ORD: return ord_backward(out, s, *r, *m, false);
    case VTERM_ORDDIST: return ord_backward(out, s, *r, *m, true);
    case VTERM_SENT: return sent_walk<backward_walk>(out, s, *r, *m);
    default: return ABSENT;
  }
}
