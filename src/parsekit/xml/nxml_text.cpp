// Flattening documents and selected elements into analysis text.
#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "containers/hash/hash_string.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_internal.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/xml/nxml_xpath.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

using namespace nxml_detail;

namespace {

// Form feed and vertical tab count as blanks too, beyond the four white space characters of XML.
// write_piece uses this to find the first and last visible byte of a piece.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// How pieces and markers are written: the element walk of whole documents,
// or the rules of the element search (also used for selected elements).
enum class rules { walk, search };

// State of one run, set up by open_flattener and released by close_flattener. Bytes and tokens are
// separate outputs: without out there are no bytes, map entries or affixes, yet pairs can still be
// filled. The fields bytes and tokens double as the next write positions, which put and add_pair
// advance.
struct flattener {
  d_string* out;        // null: tokens only
  int_array* map;       // null: no byte map
  uint32_t bytes;       // bytes written (map entries)
  int_array* pairs;
  uint32_t tokens;      // next token number
  tokenizer_o* tk;
  tkzo_state* state;    // for pieces and markers
  tkzo_state* affix_state;  // for the prefix and suffix
  hash_string* marked;
  const char* prefix;
  const char* suffix;
  rules how;
  // Set by the first piece or marker, also when out is null, and kept for the rest of the run. It
  // decides whether a separator is needed and whether the run reports success.
  bool written;
  d_string* marker;     // scratch for marker texts
};

// Lookup is by name, so all elements sharing a name are marked together. Without a set, or with an
// empty name, the answer is false.
bool is_marked(const flattener& f, const attr_node* e) {
  return f.marked && e->name->len && find_hash_string(e->name->buf, f.marked) != ABSENT;
}

// Separators and closing markers have no position of their own, so they borrow the entry of the
// byte before them; 0 stands in when nothing is written or there is no map.
int32_t previous_entry(const flattener& f) { return f.map && f.bytes ? get_int_array(f.map, f.bytes - 1) : 0; }

// Appends n bytes of text, byte k mapping to base + min(k, last) (or base
// alone for last 0 and step false).
void put(flattener& f, const char* text, uint32_t n, int32_t base, uint32_t last, bool step) {
  if (!f.out || n == 0) return;
  append_bytes_d_string(f.out, text, n);
  if (f.map) {
    if (!reserve_doubling_int_array(f.map, f.bytes + n)) return;
    int32_t* at = f.map->items + f.bytes;
    // Example: base 40, last 1 and the four bytes "ab  " give 40, 41, 41, 41, so trailing blanks
    // share the position of the last visible byte. With step false all four would be 40.
    for (uint32_t k = 0; k < n; k++) at[k] = base + (int32_t)(step ? (k < last ? k : last) : 0);
  }
  // Counted without a map as well, so that byte_count still reports the length to a caller who
  // wants only the text.
  f.bytes += n;
}

inline void put_same(flattener& f, const char* text, int32_t value) {
  put(f, text, (uint32_t)strlen(text), value, 0, false);
}

// Token t owns entries 2t and 2t + 1. Without pairs the token number does not move.
void add_pair(flattener& f, int32_t start, int32_t end) {
  if (!f.pairs) return;
  set_int_array(f.pairs, 2 * f.tokens, start);
  set_int_array(f.pairs, 2 * f.tokens + 1, end);
  f.tokens++;
}

// With 3 tokens stored this reads entry 5, the end of token 2. Suffix tokens take this value,
// which places them at the end of the token before them.
int32_t last_end(const flattener& f) { return f.pairs && f.tokens ? get_int_array(f.pairs, 2 * f.tokens - 1) : 0; }

// Calls each(start, end) for every token of text.
template <class F>
void each_token(flattener& f, tkzo_state* state, const char* text, F&& each) {
  if (!f.tk || !state) return;
  // The scan lives in the state, so the callback must not start another scan on the same state
  // while this loop runs.
  for (tkzo_state* s = first_token_tokenizer_o(f.tk, state, text); s; s = next_token_tokenizer_o(f.tk, state, text))
    each((int32_t)s->start, (int32_t)s->end);
}

// The affix's tokens, each with (value, value).
void affix_tokens(flattener& f, const char* affix, int32_t value) {
  each_token(f, f.affix_state, affix, [&](int32_t, int32_t) { add_pair(f, value, value); });
}

// The tokenizer reports offsets within the piece, and p shifts them: with p 40, a token at 2 to 5
// is stored as (42, 45).
void piece_tokens(flattener& f, const char* text, int32_t p) {
  each_token(f, f.state, text, [&](int32_t s, int32_t e) { add_pair(f, p + s, p + e); });
}

// P plus the start of the piece's first token, or P when it has none.
int32_t first_token_at(flattener& f, const char* text, int32_t p) {
  // This scans with the same state as piece_tokens, which then starts over from the beginning, so
  // the look ahead loses no token.
  if (!f.tk || !f.state) return p;
  tkzo_state* s = first_token_tokenizer_o(f.tk, f.state, text);
  return s ? p + (int32_t)s->start : p;
}

// One text child: its bytes, separator and affixes under the current rules;
// affixes only for pieces of unmarked elements under the search rules.
void write_piece(flattener& f, const attr_node* node, bool element_marked) {
  const char* text = text_of(node);
  uint32_t n = (uint32_t)strlen(text);
  int32_t p = (int32_t)node->value;
  uint32_t lead = 0;
  while (lead < n && is_space(text[lead])) lead++;
  // Ends up as the index of the last visible byte: "  hi " gives lead 2 and last 3. An all-blank
  // piece gives last 0, so its bytes all map to p.
  uint32_t last = n;
  while (last > 0 && is_space(text[last - 1])) last--;
  last = last ? last - 1 : 0;
  bool prefix_written = false, suffix_before = false, suffix_after = false;
  if (f.out) {
    bool had = f.written;
    // The walk rules put the suffix right behind its own piece and leave out the prefix while the
    // output is empty. Pieces A and B with prefix P and suffix S become "A S P B S".
    if (f.how == rules::walk) {
      if (had) put_same(f, " ", p);
      if (f.prefix && f.out->len) {
        put_same(f, f.prefix, p);
        put_same(f, " ", p);
        prefix_written = true;
      }
      put(f, text, n, p, last, true);
      if (f.suffix) {
        put_same(f, " ", p + (int32_t)last);
        put_same(f, f.suffix, p + (int32_t)last);
        suffix_after = true;
      }
    } else {
      if (had) put_same(f, " ", previous_entry(f));
      // The search rules write the suffix of the previous piece only once another piece follows,
      // so the same A and B become "A S P B" with no suffix at the end. The length test keeps
      // affixes away from the first piece.
      bool affixed = !element_marked && f.out->len;
      if (affixed && f.suffix) {
        int32_t before = previous_entry(f);
        put_same(f, f.suffix, before);
        put_same(f, " ", before);
        suffix_before = true;
      }
      if (affixed && f.prefix) {
        put_same(f, f.prefix, p + (int32_t)lead);
        put_same(f, " ", p + (int32_t)lead);
        prefix_written = true;
      }
      put(f, text, n, p, last, true);
    }
  }
  f.written = true;
  // A node without a position still gets its bytes, but there is nothing to base token pairs on.
  if (!f.tk || node->value == ABSENT) return;
  // Tokens are added in the order in which the bytes were written. The leading suffix must come
  // first, because last_end has to see the previous piece's last token and not the new prefix.
  if (suffix_before) affix_tokens(f, f.suffix, last_end(f));
  if (prefix_written) affix_tokens(f, f.prefix, first_token_at(f, text, p));
  piece_tokens(f, text, p);
  if (suffix_after) affix_tokens(f, f.suffix, last_end(f));
}

// "<name>" or "</name>" with its tokens at (0, 0); the opening marker of the
// search rules stands without a leading space when nothing precedes it.
void write_marker(flattener& f, const attr_node* e, bool closing) {
  d_string* m = f.marker;
  // Built even when out is null, since the marker's tokens are read from this buffer below.
  set_printf_d_string(m, closing ? "</%s>" : "<%s>", e->name->buf);
  if (f.out) {
    if (closing) {
      int32_t before = previous_entry(f);
      put_same(f, " ", before);
      put(f, m->buf, (uint32_t)m->len, before, 0, false);
    } else {
      // The opening marker maps byte by byte from the element's position: "<b>" at 10 gives 10,
      // 11, 12, and a leading space also gets 10. The closing marker maps wholly to the entry
      // before it.
      int32_t at = (int32_t)e->value;
      if (f.written || f.how == rules::walk) put_same(f, " ", at);
      put(f, m->buf, (uint32_t)m->len, at, (uint32_t)m->len, true);
    }
  }
  f.written = true;
  each_token(f, f.state, m->buf, [&](int32_t, int32_t) { add_pair(f, 0, 0); });
}

// What a visit of an element does.
struct visit {
  bool inside;   // passed to the child elements
  bool emits;    // its text children are written
  bool markers;  // framed by markers
};

// One open element of a walk.
struct frame {
  attr_node* e;
  // Kept per frame so that an element's remaining children continue where they stopped once a
  // child element is finished.
  uint32_t next;  // next child, document order
  visit v;
};

// Visits top and its subtree in document order: decide(element, parent's
// inside flag) tells what each element does; text children are written
// between the child elements. An element with an empty name ends its visit.
template <class Decide>
void walk(flattener& f, attr_node* top, bool inside, Decide&& decide) {
  if (!top) return;
  uint32_t room = 64, depth = 0;
  frame* stack = (frame*)alloc_mem(room * sizeof(frame));
  if (!stack) return;
  // Room is made before decide and the opening marker. An element that cannot be pushed is
  // therefore skipped with its subtree and leaves no marker without its closing partner.
  auto enter = [&](attr_node* e, bool parent_inside) {
    if (e->name->len == 0) return;
    if (depth == room) {
      frame* grown = (frame*)realloc_mem(stack, 2 * room * sizeof(frame));
      if (!grown) return;
      stack = grown;
      room *= 2;
    }
    visit v = decide(e, parent_inside);
    if (v.markers) write_marker(f, e, false);
    stack[depth++] = {e, 0, v};
  };
  enter(top, inside);
  while (depth) {
    // This reference points into stack, which enter may move when it grows, so fr must not be used
    // after a call of enter within the same round.
    frame& fr = stack[depth - 1];
    if (fr.next == fr.e->child_count) {
      if (fr.v.markers) write_marker(f, fr.e, true);
      depth--;
      continue;
    }
    attr_node* c = child_in_order(fr.e, fr.next++);
    if (!c) continue;
    if (is_text(c)) {
      if (fr.v.emits) write_piece(f, c, is_marked(f, fr.e));
      continue;
    }
    enter(c, fr.v.inside);
  }
  free_mem(stack);
}

// Sets up a flattener over the caller's outputs: out emptied, existing map
// and pair entries zeroed, tokenizing states made. False when no memory.
bool open_flattener(flattener& f, d_string* out, uint32_t* token_count, int_array* pairs, int_array* map,
                    tokenizer_o* tk, hash_string* marked, const char* prefix, const char* suffix) {
  // Everything is nulled first, so close_flattener can follow a failed open without meeting stale
  // states.
  f = {};
  f.out = out;
  f.map = out ? map : nullptr;
  f.pairs = pairs;
  // Numbering continues from the caller's count, but the zeroing below covers the entries under
  // that count too.
  f.tokens = token_count ? *token_count : 0;
  // Without pairs there is nowhere to store tokens, so the tokenizer is dropped and no states are
  // made.
  f.tk = pairs ? tk : nullptr;
  f.marked = marked;
  f.prefix = prefix;
  f.suffix = suffix;
  if (out) clear_d_string(out);
  if (map && map->size) memset(map->items, 0, map->size * sizeof(int32_t));
  if (pairs && pairs->size) memset(pairs->items, 0, pairs->size * sizeof(int32_t));
  f.marker = new_d_string(100);
  if (!f.marker) return false;
  if (f.tk) {
    f.state = new_state_tokenizer_o(f.tk);
    if (prefix || suffix) f.affix_state = new_state_tokenizer_o(f.tk);
  }
  return true;
}

// Null counts, as passed after a failed open, leave the caller's values alone. A state exists only
// if f.tk is set, so f.tk needs no test of its own.
void close_flattener(flattener& f, uint32_t* token_count, uint32_t* byte_count) {
  if (token_count) *token_count = f.tokens;
  if (byte_count) *byte_count = f.bytes;
  if (f.state && f.tk->free_state) f.tk->free_state(f.tk, f.state, 0);
  if (f.affix_state && f.tk->free_state) f.tk->free_state(f.tk, f.affix_state, 0);
  free_d_string(f.marker);
}

// Returns 1 when at least one piece or marker was produced, even with out null. The first two
// exits, including the one for a name that is itself marked, leave all outputs untouched.
uint32_t flatten_document(d_string* out, nxml_doc* doc, const char* name, const char* attribute, const char* value,
                          uint32_t* token_count, int_array* pairs, uint32_t* byte_count, int_array* map,
                          tokenizer_o* tk, hash_string* marked, uint32_t whole, const char* prefix,
                          const char* suffix) {
  if (!doc || !name) return 0;
  if (marked && find_hash_string(name, marked) != ABSENT) return 0;
  flattener f;
  if (!open_flattener(f, out, token_count, pairs, map, tk, marked, prefix, suffix)) {
    close_flattener(f, nullptr, nullptr);
    return 0;
  }
  if (byte_count) *byte_count = 0;
  attr_node* top = get_top_element_nxml_doc(doc);
  bool all = strcmp(name, "all") == 0;
  bool filtered = attribute && value;
  bool met_all = false;
  d_string* found = filtered ? new_d_string(100) : nullptr;
  // Pass 1: the elements named name, with their marked descendants.
  f.how = rules::search;
  // Only a marked child inherits the selection. For name "p" with "b" marked,
  // <p>x<b>y</b><i>z</i></p> gives "x <b> y </b>": i is neither marked nor named p, so z is left
  // out.
  walk(f, top, false, [&](attr_node* e, bool parent_inside) -> visit {
    bool marked_e = is_marked(f, e);
    if (!parent_inside || !marked_e) {
      if (strcmp(e->name->buf, name) == 0) {
        bool inside = !filtered || (found && get_attribute_attr_tree(found, attribute, e) &&
                                    strcmp(found->buf, value) == 0);
        // Set even if the attribute filter rejects the element, so one element named "all" reached
        // here is enough to rule out pass 2.
        if (all) met_all = true;
        return {inside, inside, false};
      }
      return {false, false, f.written && all && marked_e};
    }
    return {true, true, true};
  });
  free_d_string(found);
  bool wrote = f.written;
  // Pass 2: the whole document.
  if (whole && all && !met_all) {
    f.how = rules::walk;
    // f.written is read as each element is entered, so a marked element ahead of the first piece
    // gives its text without markers.
    walk(f, top, false, [&](attr_node* e, bool) -> visit { return {true, true, f.written && is_marked(f, e)}; });
  }
  wrote = wrote || f.written;
  close_flattener(f, token_count, byte_count);
  return wrote ? 1 : 0;
}

// element and its whole subtree under the search rules, into f.
void flatten_subtree(flattener& f, attr_node* element) {
  f.how = rules::search;
  // Unlike the name search, unmarked descendants are written too. The starting element is not
  // framed.
  walk(f, element, true, [&](attr_node* e, bool) -> visit {
    return {true, true, e != element && is_marked(f, e)};
  });
}

}  // namespace

uint32_t get_text_plain_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute,
                                 const char* value, uint32_t* token_count, int_array* pairs, uint32_t* byte_count,
                                 int_array* map, tokenizer_o* tk, hash_string* marked, uint32_t whole) {
  return flatten_document(out, doc, name, attribute, value, token_count, pairs, byte_count, map, tk, marked, whole,
                          nullptr, nullptr);
}

uint32_t get_text_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute, const char* value,
                           uint32_t* token_count, int_array* pairs, uint32_t* byte_count, int_array* map,
                           tokenizer_o* tk, hash_string* marked, uint32_t whole, const char* suffix) {
  return flatten_document(out, doc, name, attribute, value, token_count, pairs, byte_count, map, tk, marked, whole,
                          nullptr, suffix);
}

uint32_t get_text_affixed_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute,
                                   const char* value, uint32_t* token_count, int_array* pairs, uint32_t* byte_count,
                                   int_array* map, tokenizer_o* tk, hash_string* marked, uint32_t whole,
                                   const char* prefix, const char* suffix) {
  return flatten_document(out, doc, name, attribute, value, token_count, pairs, byte_count, map, tk, marked, whole,
                          prefix, suffix);
}

// The separator takes the suffix role, so under the search rules it stands before later pieces of
// unmarked elements and not after the last piece.
uint32_t get_result_text_nxml_xpath(d_string* out, nxml_doc* doc, attr_node* element, uint32_t* token_count,
                                    int_array* pairs, uint32_t* byte_count, int_array* map, tokenizer_o* tk,
                                    hash_string* marked, const char* prefix, const char* separator) {
  if (!element) return 0;
  if (marked && element->name->len && find_hash_string(element->name->buf, marked) != ABSENT) return 0;
  flattener f;
  if (!open_flattener(f, out, token_count, pairs, map, tk, marked, prefix, separator)) {
    close_flattener(f, nullptr, nullptr);
    return 0;
  }
  flatten_subtree(f, element);
  bool wrote = f.written;
  close_flattener(f, token_count, byte_count);
  return wrote ? 1 : 0;
}

uint32_t get_text_nxml_xpath(d_string* out, nxml_xpath* q, uint32_t* token_count, int_array* pairs,
                             uint32_t* byte_count, int_array* map, tokenizer_o* tk, hash_string* marked,
                             const char* separator) {
  if (!out || !q || !q->current) return 0;
  uint32_t bytes = 0;
  // New pairs go behind the caller's existing tokens, whereas bytes and map entries start at 0.
  uint32_t tokens = token_count ? *token_count : 0;
  uint32_t added = 0;
  if (byte_count) *byte_count = 0;
  tk = pairs ? tk : nullptr;
  // The separator's tokens, counted once.
  uint32_t separator_tokens = 0;
  tkzo_state* state = tk ? new_state_tokenizer_o(tk) : nullptr;
  if (state && separator)
    for (tkzo_state* s = first_token_tokenizer_o(tk, state, separator); s; s = next_token_tokenizer_o(tk, state, separator))
      separator_tokens++;
  if (state && tk->free_state) tk->free_state(tk, state, 0);
  d_string* text = new_d_string(1000);
  int_array* element_map = new_int_array(100);
  int_array* element_pairs = new_int_array(100);
  uint32_t joined = 0;
  nxml_selection* sel = q->current;
  attr_node* top = get_top_element_nxml_doc(q->doc);
  // When the top element comes first in the selection, its subtree already covers the other
  // elements, so it alone is flattened to avoid repeating their text.
  uint32_t count = sel->count && get_ptr_array(sel->nodes, 0) == top ? 1 : sel->count;
  for (uint32_t i = 0; text && element_map && element_pairs && i < count; i++) {
    attr_node* e = (attr_node*)get_ptr_array(sel->nodes, i);
    if (!e) continue;
    // Reset for each element because the callee takes the incoming token count as its starting
    // number, and the copy below reads element_pairs from 0.
    uint32_t n_tokens = 0, n_bytes = 0;
    if (!get_result_text_nxml_xpath(text, q->doc, e, &n_tokens, element_pairs, &n_bytes, element_map, tk, marked,
                                    nullptr, separator) ||
        text->len == 0)
      continue;
    // The output is emptied only when the first text is ready, so out keeps its old content if no
    // element yields any.
    if (joined == 0) {
      clear_d_string(out);
    } else if (separator) {
      int32_t before = map && bytes ? get_int_array(map, bytes - 1) : 0;
      size_t n = strlen(separator);
      append_n_d_string(out, separator, n);
      for (size_t k = 0; map && k < n; k++) set_int_array(map, bytes + (uint32_t)k, before);
      bytes += (uint32_t)n;
      // End of the newest pair: with tokens 3 and added 2 this is entry 9. It is read before the
      // loop, so all separator tokens get this one position.
      int32_t e_end = pairs && tokens + added ? get_int_array(pairs, 2 * (tokens + added) - 1) : 0;
      for (uint32_t k = 0; tk && k < separator_tokens; k++, added++) {
        set_int_array(pairs, 2 * (tokens + added), e_end);
        set_int_array(pairs, 2 * (tokens + added) + 1, e_end);
      }
    }
    append_n_d_string(out, text->buf, text->len);
    for (uint32_t k = 0; map && k < n_bytes; k++) set_int_array(map, bytes + k, get_int_array(element_map, k));
    bytes += n_bytes;
    for (uint32_t k = 0; tk && k < n_tokens; k++, added++) {
      set_int_array(pairs, 2 * (tokens + added), get_int_array(element_pairs, 2 * k));
      set_int_array(pairs, 2 * (tokens + added) + 1, get_int_array(element_pairs, 2 * k + 1));
    }
    joined++;
  }
  free_d_string(text);
  free_array(element_map);
  free_array(element_pairs);
  if (byte_count) *byte_count = bytes;
  if (token_count) *token_count = tokens + added;
  return joined ? 1 : 0;
}
