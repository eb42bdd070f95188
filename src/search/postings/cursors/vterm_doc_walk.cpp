#include "search/postings/cursors/vterm_doc_walk.h"

#include "search/postings/test_layout/posting_reader.h"
#include "search/postings/test_layout/skip_pairs.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t MAX_WORDS = 16;

// The index's postings and doc tables, as the walk reads them.
struct walk_tables {
  const uint8_t* bytes;
  const uint64_t* skips;
  uint32_t unit_count;         // every doc read stays below it
  uint32_t doc_count;          // info records
  const uint32_t* unit_doc;
  const uint32_t* first_unit;
};

using posting_detail::next_code;

// A word's reading state while the walk runs, written back to its
// posting_state when the walk ends.
struct cursor {
  uint64_t at;        // the next entry
  uint64_t end;       // the list's end
  uint64_t start;     // the list's start
  uint64_t prev;      // doc of the entry read last; 0 (the first gap's base) before any
  uint64_t tf_at;     // the tf code of the entry read last, and that entry's end
  uint64_t tf_end;
  uint32_t skip_pos;
  uint32_t skip_end;
  bool any;           // prev names a doc read (an entry or a skip pair)
  bool read;          // an entry was read during the walk
};

// Outcomes of a read or a seek.
enum : int { REFUSED = -1, LIST_END = 0, READ = 1 };

// The entry at c.at in full, the way read_entry_posting reads it.
int read_long(cursor& c, const uint8_t* bytes, uint64_t units) {
  uint64_t p = c.at;
  uint32_t gap = 0, length = 0, tf = 0;
  if (!next_code(&gap, bytes, &p, c.end) || !next_code(&length, bytes, &p, c.end)) return REFUSED;
  uint64_t entry_end = p + length;
  uint64_t tf_at = p;
  if (entry_end > c.end || !next_code(&tf, bytes, &p, entry_end)) return REFUSED;
  uint64_t doc = c.prev + gap;
  if (doc >= units) return REFUSED;
  c.prev = doc;
  c.tf_at = tf_at;
  c.tf_end = entry_end;
  c.at = entry_end;
  c.any = c.read = true;
  return READ;
}

// The entry at p when it has the common shape, a gap of one or two bytes then
// a length (not 0) and a tf of one byte each: the entries of common words, and
// of rare words (gaps past 127). True with its gap and the place of its length
// byte; false for another shape or too few bytes left for one.
inline bool plain_entry(const uint8_t* bytes, uint64_t p, uint64_t end, uint32_t& gap, uint64_t& length_at) {
  if (p >= end || end - p < 3) return false;
  uint32_t g = bytes[p];
  uint64_t q = p + 1;
  if (g >= 0x80u) {
    if (g >= 0xC0u || end - p < 4) return false;
    g = (g & 0x3Fu) << 8 | bytes[q];
    q++;
  }
  uint32_t length = bytes[q], tf = bytes[q + 1];
  if (((length | tf) & 0x80u) || !length) return false;
  gap = g;
  length_at = q;
  return true;
}

// The next entry: READ (c.prev its doc), LIST_END, or REFUSED (c unchanged)
// where read_entry_posting would report.
inline int read_next(cursor& c, const uint8_t* bytes, uint64_t units) {
  if (c.at >= c.end) return LIST_END;
  uint32_t gap;
  uint64_t q;
  if (!plain_entry(bytes, c.at, c.end, gap, q)) return read_long(c, bytes, units);
  uint64_t entry_end = q + 1 + bytes[q], doc = c.prev + gap;
  if (entry_end > c.end || doc >= units) return REFUSED;
  c.prev = doc;
  c.tf_at = q + 1;
  c.tf_end = entry_end;
  c.at = entry_end;
  c.any = c.read = true;
  return READ;
}

// Steps c over entries of the common shape (plain_entry) as read_next steps
// them, but keeping only the doc and the offsets: true when it stopped on the
// first entry at doc n or after, false where read_next takes over (another
// shape, the list's last bytes, an entry read_next would refuse) with c after
// the entries passed.
// Most of a seek's entries are passed here, in the denser word's list.
inline bool pass_plain(cursor& c, const uint8_t* bytes, uint64_t units, uint64_t n) {
  const uint64_t end = c.end, below = n < units ? n : units;
  uint64_t p = c.at, doc = c.prev;
  uint64_t length_at = 0;  // of the last entry passed
  bool passed = false, found = false;
  uint32_t gap;
  uint64_t q;
  while (plain_entry(bytes, p, end, gap, q)) {
    uint64_t entry_end = q + 1 + bytes[q], d = doc + gap;
    if (entry_end > end || d >= below) {
      found = entry_end <= end && d >= n && d < units;
      if (found) doc = d, length_at = q, p = entry_end, passed = true;
      break;
    }
    doc = d, length_at = q, p = entry_end, passed = true;
  }
  if (passed) {
    c.at = p;
    c.prev = doc;
    c.tf_at = length_at + 1;
    c.tf_end = length_at + 1 + bytes[length_at];
    c.any = c.read = true;
  }
  return found;
}

// The skip pairs' step of a seek to n once a pair may move the cursor, as
// skip_forward_posting takes it; false (c unchanged) on a pair the reporting
// step would refuse.
bool skip_to(cursor& c, const uint64_t* k, uint64_t units, uint64_t n) {
  uint64_t at = c.skip_pos, pairs = (c.skip_end - at) / 2;
  uint64_t good = last_pair_below(k, at, pairs, n);
  uint64_t pos = at + 2 * good;
  uint64_t d = k[pos], o = k[pos + 1];
  if (d < n && (!c.any || d > c.prev)) {
    if (o < c.start || o > c.end || d >= units) return false;
    c.prev = d;
    c.at = o;
    c.any = true;
  }
  c.skip_pos = (uint32_t)pos;
  return true;
}

// c's first entry at doc n or after, as the word's doc seek finds it: READ
// (c.prev its doc), LIST_END, or REFUSED where that seek would report.
inline int seek_to(cursor& at, const walk_tables& t, uint64_t n) {
  if (at.any && at.prev >= n) return READ;
  if (at.at >= at.end) return LIST_END;
  if (t.skips && at.skip_pos < at.skip_end) {
    const uint64_t* k = t.skips;
    uint64_t d = k[at.skip_pos];
    bool may = (at.skip_pos + 2 < at.skip_end && k[at.skip_pos + 2] < n) || (d < n && (!at.any || d > at.prev));
    if (may && !skip_to(at, k, t.unit_count, n)) return REFUSED;
  }
  if (pass_plain(at, t.bytes, t.unit_count, n)) return READ;
  // A copy the entry loop keeps in registers.
  cursor c = at;
  int r;
  do {
    r = read_next(c, t.bytes, t.unit_count);
  } while (r == READ && c.prev < n);
  at = c;
  return r;
}

// Entries of the rarest word read ahead, with their records.
constexpr uint32_t BATCH = 32;
struct driver_batch {
  uint64_t unit[BATCH];
  uint64_t at[BATCH];
  uint64_t tf_at[BATCH];
  uint64_t tf_end[BATCH];
  uint64_t lo[BATCH];
  uint64_t hi[BATCH];
  uint32_t g[BATCH];
};

cursor open_cursor(const posting_state* s) {
  cursor c;
  c.at = s->tocpos;
  c.end = s->end;
  c.start = s->start;
  c.any = s->prev_doc != ABSENT;
  c.prev = c.any ? s->prev_doc : 0;
  c.tf_at = c.tf_end = 0;
  c.skip_pos = s->skip_pos;
  c.skip_end = s->skip_end;
  c.read = false;
  return c;
}

// Leaves s as the word's own steps would have: after its last entry read, or
// on the skip pair taken last.
void close_cursor(posting_state* s, const cursor& c, const uint8_t* bytes) {
  s->tocpos = c.at;
  s->prev_doc = c.any ? (uint32_t)c.prev : ABSENT;
  s->skip_pos = c.skip_pos;
  if (!c.read) return;
  uint32_t tf = 0;
  uint64_t p = c.tf_at;
  next_code(&tf, bytes, &p, c.tf_end);
  set_entry_read_posting(s, tf, p);
}

// The words of v when the walk can stand in for its doc seeks, else 0.
uint32_t walk_words(vterm_word** words, vterm_bool** node, vterm* v, qix* x, uint32_t doc) {
  if (v->kind == VTERM_BOOL && v->bool_part->forward && v->bool_part->forward_to) v = v->bool_part->forward_to;
  *node = nullptr;
  uint32_t count = 0;
  if (v->kind == VTERM_WORD) {
    words[count++] = v->term;
  } else if (v->kind == VTERM_BOOL) {
    vterm_bool* b = v->bool_part;
    // As the AND's seek: a node short of its state, or stopped, matches nothing.
    if (b->op != VTERM_AND || b->forward || b->done || !b->count || b->count > MAX_WORDS ||
        b->heap_pos->size < 5 * (uint64_t)b->count + 5)
      return 0;
    for (uint32_t i = 0; i < b->count; i++) {
      vterm* c = (vterm*)get_ptr_array(b->children, i);
      if (!c || c->kind != VTERM_WORD) return 0;
      words[count++] = c->term;
    }
    *node = b;
  } else {
    return 0;
  }
  for (uint32_t i = 0; i < count; i++) {
    vterm_word* w = words[i];
    if (w->done || w->patched || !w->chunks || !filter_checks_nothing_qix(w->chunks, x)) return 0;
    if (w->read.prev_doc != ABSENT && w->read.prev_doc >= doc) return 0;
    if (w->read.tocpos < w->read.start) return 0;
  }
  return count;
}

}  // namespace

uint32_t walk_docs_vterm(uint32_t* found, uint32_t* ids, uint32_t* listed, uint32_t want, vterm* v, qix* x,
                         uint32_t doc, qix_query_context*) {
  *listed = 0;
  const qix_docs* docs = x->builder ? nullptr : x->docs;
  if (!docs || !docs->unit_doc || !docs->doc_first_unit || !x->toc_map) return ABSENT;
  vterm_word* all[MAX_WORDS];
  vterm_bool* node;
  uint32_t count = walk_words(all, &node, v, x, doc);
  if (!count) return ABSENT;
  const walk_tables t = {(const uint8_t*)x->toc_map, x->skips, docs->unit_count, docs->doc_count, docs->unit_doc,
                         docs->doc_first_unit};
  const uint32_t units = t.unit_count;
  if (doc >= units) return units;

  // One cursor per distinct term (a repeated word matches where it does),
  // the rarest first: it proposes the records the others are asked about.
  vterm_word* distinct[MAX_WORDS];
  uint32_t k = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t j = 0;
    while (j < k && distinct[j]->term_id != all[i]->term_id) j++;
    if (j < k) continue;
    uint32_t at = k++;
    while (at > 0 && distinct[at - 1]->ft > all[i]->ft) {
      distinct[at] = distinct[at - 1];
      at--;
    }
    distinct[at] = all[i];
  }
  cursor lists[MAX_WORDS];
  for (uint32_t i = 0; i < k; i++) lists[i] = open_cursor(&distinct[i]->read);

  uint64_t n = doc;        // every record before n's is done
  uint32_t matched = 0, last = ABSENT;
  bool over = false;       // a word's list ran out
  uint32_t resume = units;
  cursor& lead = lists[0];
  driver_batch b;
  for (bool more = true; more;) {
    // The rarest word's next entries, read ahead so that the record lookups
    // of a batch overlap instead of waiting one by one.
    uint32_t m = 0;
    int r = seek_to(lead, t, n);
    while (r == READ) {
      b.unit[m] = lead.prev;
      b.at[m] = lead.at;
      b.tf_at[m] = lead.tf_at;
      b.tf_end[m] = lead.tf_end;
      if (++m == BATCH) break;
      r = read_next(lead, t.bytes, units);
    }
    if (r == LIST_END) over = true;
    bool refused = r == REFUSED;  // the seeks go on once the batch is done
    more = r == READ;
    for (uint32_t j = 0; j < m; j++) b.g[j] = t.unit_doc[b.unit[j]];
    for (uint32_t j = 0; j < m; j++) {
      uint32_t g = b.g[j];
      b.lo[j] = g < t.doc_count ? t.first_unit[g] : 0;
      b.hi[j] = g + 1 < t.doc_count ? t.first_unit[g + 1] : units;
    }
    for (uint32_t j = 0; j < m; j++) {
      uint64_t u = b.unit[j];
      if (u < n) continue;  // in a record already done
      uint32_t g = b.g[j];
      uint64_t lo = b.lo[j], hi = b.hi[j];
      bool stop = false;
      if (g >= t.doc_count || lo > u || hi <= u) {
        // A doc outside every record, or tables that disagree: the seeks
        // report it (or reject the doc) from here.
        stop = true;
      } else {
        if (lo < n) lo = n;
        // Record g runs from lo to hi: every other word must have a doc there.
        uint32_t i = 1;
        for (; i < k; i++) {
          r = seek_to(lists[i], t, lo);
          if (r != READ || lists[i].prev >= hi) break;
        }
        if (i < k && r == LIST_END) {
          over = true;
          stop = true;
        } else if (i < k && r == REFUSED) {
          stop = true;
        } else if (i == k) {
          if (*listed < want) ids[(*listed)++] = g;
          matched++;
          last = g;
        }
      }
      if (stop) {
        // The rarest word stands on the entry of this record.
        lead.prev = u;
        lead.at = b.at[j];
        lead.tf_at = b.tf_at[j];
        lead.tf_end = b.tf_end[j];
        if (!over) resume = (uint32_t)n;
        more = refused = false;
        break;
      }
      n = hi;
      if (n >= units) {
        more = refused = false;
        break;
      }
    }
    if (refused) resume = (uint32_t)n;
  }
  for (uint32_t i = 0; i < k; i++) close_cursor(&distinct[i]->read, lists[i], t.bytes);
  // A repeated word's other cursors stand where the one walked does.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t j = 0;
    while (j < k && distinct[j]->term_id != all[i]->term_id) j++;
    if (j < k && distinct[j] != all[i]) all[i]->read = distinct[j]->read;
  }
  if (node) {
    // Where the AND's own seeks leave it: its last match, none once a word ran out.
    if (over)
      node->last_info = ABSENT;
    else if (last != ABSENT)
      node->last_info = last;
  }
  *found += matched;
  return resume;
}
