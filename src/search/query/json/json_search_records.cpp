/*
 * Converts search requests, query trees and hits between JSON text and heap records that own their
 * strings, lists and maps. Reading parses the text into a json_value tree, copies what it needs
 * into zeroed records and frees the tree, so no record points into it. Writing resets the caller's
 * string once and then runs nested append functions that only add to it. Failed allocations show
 * as short copies, an ABSENT index or a change in the memory layer's failure count, and the
 * half-built record then goes to its own free function. A query node's kind selects both its
 * struct and its JSON key, so it must stay as it was set at creation.
 */
#include "search/query/json/json_search_records.h"

#include <fenv.h>
#include <math.h>
#include <string.h>

#include "containers/json/json.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// append_d_strings gives this when it could not add a text; the add functions below hand the same
// value to their callers in place of an index.
constexpr uint32_t ABSENT = 100000000;

// set_d_string cannot say that it failed: a short copy means no memory.
bool set_text(d_string* s, const char* text) {
  // Copies the text, so the source may be freed afterwards. The length check needs s to hold
  // exactly this text, which is why it follows a set and not an append.
  set_d_string(s, text);
  return s->len == strlen(text);
}

bool add_text(d_strings* l, const char* text) { return append_d_strings(l, text) != ABSENT; }

// ---- writing

void append_list(d_string* out, d_strings* l) {
  append_char_d_string(out, '[');
  // A null list is written as [], the same as an empty one.
  uint32_t n = l ? l->count : 0;
  for (uint32_t i = 0; i < n; i++) {
    if (i) append_char_d_string(out, ',');
    append_quoted_json_search(out, get_d_strings(nullptr, l, i));
  }
  append_char_d_string(out, ']');
}

// Keys go through the same escaping as values, since the names of hit fields come from data and
// may hold quotes or control bytes.
void append_key(d_string* out, const char* key) {
  append_quoted_json_search(out, key);
  append_char_d_string(out, ':');
}

// Keys and values are parallel lists: entry i of one belongs to entry i of the other. A null map
// is written as {}.
void append_map(d_string* out, string_map* m) {
  append_char_d_string(out, '{');
  uint32_t n = m ? m->count : 0;
  for (uint32_t i = 0; i < n; i++) {
    if (i) append_char_d_string(out, ',');
    append_key(out, get_d_strings(nullptr, m->keys, i));
    append_quoted_json_search(out, get_d_strings(nullptr, m->values, i));
  }
  append_char_d_string(out, '}');
}

void append_highlight(d_string* out, json_highlight* h) {
  append_fast_d_string(out, "{\"fields\":");
  append_list(out, h ? h->fields : nullptr);
  // An empty tag is left out of the text. Read back, such a block gets the default tag from
  // new_json_highlight.
  if (h && h->tag->len) {
    append_fast_d_string(out, ",\"tag\":");
    append_quoted_json_search(out, h->tag->buf);
  }
  append_char_d_string(out, '}');
}

// o must not be null, but both of its parts may be, as read_output makes only the parts it finds.
// The text has both keys in either case: with neither part it is
// {"fields":[],"highlight":{"fields":[]}}.
void append_output(d_string* out, json_output* o) {
  append_fast_d_string(out, "{\"fields\":");
  append_list(out, o->fields ? o->fields->list : nullptr);
  append_fast_d_string(out, ",\"highlight\":");
  append_highlight(out, o->highlight);
  append_char_d_string(out, '}');
}

// Indexed by the JSON_QUERY_ kind, both when writing and when looking up keys, so the order here
// must match those constants.
const char* const KIND_KEYS[] = {"simplequery", "andquery", "orquery", "notquery",
                                 "rangefilter", "geofilter", "fieldmatch"};

void append_range(d_string* out, string_map* m) {
  static const char* const order[] = {"type", "field", "lt", "gt", "lte", "gte"};
  append_char_d_string(out, '{');
  // Absent keys are skipped, so the loop position cannot tell whether a comma is due. With only
  // "field" and "gte" set, the comma comes before "gte" alone.
  bool first = true;
  for (const char* key : order) {
    const char* v = find_value_string_map(key, m);
    if (!v) continue;
    if (!first) append_char_d_string(out, ',');
    first = false;
    append_key(out, key);
    append_quoted_json_search(out, v);
  }
  append_char_d_string(out, '}');
}

// ---- reading

// The text of member key when it is a string, else null.
const char* string_member(json_value* o, const char* key) {
  // A missing member and one of another kind both come out as null, so callers treat them alike.
  // The text belongs to the parsed tree and has to be copied before free_json.
  json_value* v = find_key_json(o, key);
  return get_kind_json(v) == JSON_STRING ? get_text_json(v) : nullptr;
}

// A number as a 64-bit integer: a whole number as it stands, any other
// rounded by adding 0.5 and truncating (so 2.5 gives 3 and -2.5 gives -2).
// Whole numbers are exempt so that a negative one written back reads the
// same (-3 + 0.5 would truncate to -2).
int64_t int_of(json_value* n) {
  double d = get_number_json(n);
  // The tests run left to right: d == d drops NaN, and the two bounds keep the cast defined. The
  // upper bound is strict because 2^63 itself does not fit a signed 64-bit integer.
  if (d == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == (double)(int64_t)d)
    return (int64_t)d;
  return get_int_json(n);
}

// Callers hand the result straight to read_strings, read_map or int_of, so a member of the wrong
// kind is read just as a missing one is.
json_value* member_of_kind(json_value* o, const char* key, int32_t kind) {
  json_value* v = find_key_json(o, key);
  return get_kind_json(v) == kind ? v : nullptr;
}

// Appends the string elements of an array member (others skipped).
bool read_strings(json_value* a, d_strings* l) {
  // False means only that memory ran out. The texts added before that stay in the list, and the
  // caller frees the whole record.
  uint64_t n = count_array_json(a);
  for (uint64_t i = 0; i < n; i++) {
    json_value* e = get_array_json(a, i);
    if (get_kind_json(e) == JSON_STRING && !add_text(l, get_text_json(e))) return false;
  }
  return true;
}

// Sets every string member of an object into the map, in member order (the
// caller tells a failed allocation by the memory layer's failure count).
void read_map(json_value* o, string_map* m) {
  uint64_t n = count_members_json(o);
  for (uint64_t i = 0; i < n; i++) {
    json_value* k = nullptr;
    json_value* v = nullptr;
    get_member_json(o, &k, &v, i);
    if (get_kind_json(v) == JSON_STRING) set_value_string_map(m, get_text_json(k), get_text_json(v));
  }
}

// Makes an empty node of the given kind with its containers in place. Null for an unknown kind or
// when memory runs out.
json_query* new_query(int32_t kind) {
  json_query* q = nullptr;
  switch (kind) {
    case JSON_QUERY_SIMPLE: {
      auto* s = (json_simplequery*)alloc_zeroed_mem(sizeof(json_simplequery));
      if (!s) return nullptr;
      // The kind is set before any container is made, because the fail path calls free_json_query,
      // which picks the struct by it. Zeroed memory makes a container not yet made read as null
      // there.
      s->kind = kind;
      s->text = new_d_string(16);
      s->fields = new_d_strings(4);
      q = (json_query*)s;
      if (!s->text || !s->fields) goto fail;
      return q;
    }
    case JSON_QUERY_AND:
    case JSON_QUERY_OR:
    case JSON_QUERY_NOT: {
      auto* c = (json_composite*)alloc_zeroed_mem(sizeof(json_composite));
      if (!c) return nullptr;
      c->kind = kind;
      c->children = new_ptr_array(4);
      q = (json_query*)c;
      if (!c->children) goto fail;
      return q;
    }
    case JSON_QUERY_RANGE: {
      auto* r = (json_rangefilter*)alloc_zeroed_mem(sizeof(json_rangefilter));
      if (!r) return nullptr;
      r->kind = kind;
      r->bounds = new_string_map();
      q = (json_query*)r;
      if (!r->bounds) goto fail;
      return q;
    }
    case JSON_QUERY_GEO: {
      auto* g = (json_geofilter*)alloc_zeroed_mem(sizeof(json_geofilter));
      if (!g) return nullptr;
      g->kind = kind;
      g->field = new_d_string(16);
      g->shape = new_d_string(16);
      q = (json_query*)g;
      if (!g->field || !g->shape) goto fail;
      return q;
    }
    case JSON_QUERY_FIELDMATCH: {
      auto* f = (json_fieldmatch*)alloc_zeroed_mem(sizeof(json_fieldmatch));
      if (!f) return nullptr;
      f->kind = kind;
      f->field = new_d_string(16);
      f->terms = new_d_strings(4);
      q = (json_query*)f;
      if (!f->field || !f->terms) goto fail;
      return q;
    }
    default:
      return nullptr;
  }
fail:
  free_json_query(q);
  return nullptr;
}

// Builds one node from the value under its key. Null stands for a body of the wrong form as well
// as for no memory; read_json_search_request tells the two apart by the failure count.
json_query* read_body(int32_t kind, json_value* body) {
  switch (kind) {
    case JSON_QUERY_SIMPLE: {
      if (get_kind_json(body) != JSON_OBJECT) return nullptr;
      auto* s = (json_simplequery*)new_query(kind);
      if (!s) return nullptr;
      const char* text = string_member(body, "query");
      const char* op = string_member(body, "operator");
      // A missing operator counts as "and" (0). Any string other than exactly "and", such as
      // "AND", gives 1, which is written back as "or".
      s->op = op ? (strcmp(op, "and") == 0 ? 0 : 1) : 0;
      s->proximity = int_of(member_of_kind(body, "proximity", JSON_NUMBER));
      if ((text && !set_text(s->text, text)) ||
          !read_strings(member_of_kind(body, "fields", JSON_ARRAY), s->fields)) {
        free_json_query((json_query*)s);
        return nullptr;
      }
      return (json_query*)s;
    }
    case JSON_QUERY_AND:
    case JSON_QUERY_OR:
    case JSON_QUERY_NOT: {
      // All three composite kinds take an array, "notquery" included: a single object as its body
      // gives no node.
      if (get_kind_json(body) != JSON_ARRAY) return nullptr;
      auto* c = (json_composite*)new_query(kind);
      if (!c) return nullptr;
      uint64_t n = count_array_json(body);
      // The child count is a 32-bit field, so the loop stops before it could wrap.
      for (uint64_t i = 0; i < n && i < UINT32_MAX; i++) {
        json_value* e = get_array_json(body, i);
        json_query* child = read_json_query(e);
        // An element that gives no node keeps its place as null: the
        // translation fails on it instead of quietly widening the query.
        set_ptr_array(c->children, c->count, child);
        // The array did not grow to hold the slot, so it does not own the child: the child is
        // freed by itself, then the node with the children stored earlier.
        if (c->children->size <= c->count) {
          free_json_query(child);
          free_json_query((json_query*)c);
          return nullptr;
        }
        // Null children count too, so positions match the JSON array: for [bad, good] the count is
        // 2 and entry 0 is null.
        c->count++;
      }
      return (json_query*)c;
    }
    case JSON_QUERY_RANGE: {
      if (get_kind_json(body) != JSON_OBJECT) return nullptr;
      auto* r = (json_rangefilter*)new_query(kind);
      if (!r) return nullptr;
      static const char* const keys[] = {"field", "type", "lt", "lte", "gt", "gte"};
      // Bounds are kept as strings; a bound given as a JSON number is skipped. The map's result is
      // not looked at here: a failed allocation shows in the failure count that
      // read_json_search_request compares.
      for (const char* key : keys) {
        const char* v = string_member(body, key);
        if (!v) continue;
        set_value_string_map(r->bounds, key, v);
      }
      return (json_query*)r;
    }
    case JSON_QUERY_GEO: {
      if (get_kind_json(body) != JSON_OBJECT) return nullptr;
      auto* g = (json_geofilter*)new_query(kind);
      if (!g) return nullptr;
      const char* field = string_member(body, "field");
      json_value* shape = find_key_json(body, "shape");
      bool ok = !field || set_text(g->field, field);
      int32_t sk = get_kind_json(shape);
      // The shape is kept as JSON text made from the parsed value, not as a tree, so it outlives
      // free_json. A shape of any other kind leaves the string empty, and append_json_query then
      // writes null.
      if (ok && (sk == JSON_OBJECT || sk == JSON_ARRAY)) ok = write_json(shape, g->shape) != nullptr;
      if (!ok) {
        free_json_query((json_query*)g);
        return nullptr;
      }
      return (json_query*)g;
    }
    case JSON_QUERY_FIELDMATCH: {
      if (get_kind_json(body) != JSON_OBJECT) return nullptr;
      auto* f = (json_fieldmatch*)new_query(kind);
      if (!f) return nullptr;
      const char* field = string_member(body, "field");
      if ((field && !set_text(f->field, field)) ||
          !read_strings(member_of_kind(body, "terms", JSON_ARRAY), f->terms)) {
        free_json_query((json_query*)f);
        return nullptr;
      }
      return (json_query*)f;
    }
    default:
      return nullptr;
  }
}

json_highlight* read_highlight(json_value* o) {
  // Starts from a complete default block, so an object without a "tag" string keeps "em" and one
  // without a "fields" array has an empty list.
  json_highlight* h = new_json_highlight();
  if (!h) return nullptr;
  const char* tag = string_member(o, "tag");
  if ((tag && !set_text(h->tag, tag)) || !read_strings(member_of_kind(o, "fields", JSON_ARRAY), h->fields)) {
    free_json_highlight(h);
    return nullptr;
  }
  return h;
}

// The output block of an object; null when memory ran out.
json_output* read_output(json_value* o) {
  auto* out = (json_output*)alloc_zeroed_mem(sizeof(json_output));
  if (!out) return nullptr;
  // Parts missing from the JSON stay null here, unlike in new_json_output, which makes both. Users
  // of a request's output must therefore allow for either being null.
  if (json_value* f = member_of_kind(o, "fields", JSON_ARRAY)) {
    out->fields = new_json_string_list();
    if (!out->fields || !read_strings(f, out->fields->list)) goto fail;
  }
  if (json_value* h = member_of_kind(o, "highlight", JSON_OBJECT)) {
    out->highlight = read_highlight(h);
    if (!out->highlight) goto fail;
  }
  return out;
fail:
  free_json_output(out);
  return nullptr;
}

}  // namespace

// ---- strings

namespace {

// The slow form of append_quoted_json_search, through the string's own
// appends: used when the room for the worst case cannot be had at once.
void append_quoted_by_runs(d_string* out, const char* text) {
  static const char hex[] = "0123456789abcdef";
  append_char_d_string(out, '"');
  const char* run = text;
  // The loop has no end test of its own: the NUL stops the scan like a special byte, so the last
  // run is flushed before the break. For a"b the pieces appended are a, then \" and then b.
  for (const char* p = text;; p++) {
    unsigned char c = (unsigned char)*p;
    // The byte is unsigned, so UTF-8 bytes from 0x80 up compare above 0x20 and pass through
    // unchanged.
    if (c != 0 && c != '"' && c != '\\' && c >= 0x20) continue;
    append_bytes_d_string(out, run, (uint64_t)(p - run));
    if (c == 0) break;
    run = p + 1;
    char esc[7] = {'\\', 0, 0, 0, 0, 0, 0};
    uint64_t n = 2;
    switch (c) {
      case '"': esc[1] = '"'; break;
      case '\\': esc[1] = '\\'; break;
      case '\n': esc[1] = 'n'; break;
      case '\t': esc[1] = 't'; break;
      case '\r': esc[1] = 'r'; break;
      default:
        esc[1] = 'u';
        esc[2] = '0';
        esc[3] = '0';
        esc[4] = hex[c >> 4];
        esc[5] = hex[c & 15];
        n = 6;
    }
    append_bytes_d_string(out, esc, n);
  }
  append_char_d_string(out, '"');
}

// Makes room for extra more bytes and the NUL after out's text, growing by at
// least half so that a long run of appends stays linear; false when there is
// none to be had.
bool room_for(d_string* out, uint64_t extra) {
  uint64_t want = out->len + extra + 1;
  // The sum is unsigned and wraps for a huge extra; a result smaller than extra shows that.
  if (want < extra) return false;
  return out->capacity >= want || reserve_factor_d_string(out, want, 1.5f);
}

}  // namespace

// Appends text to out as a quoted JSON string. text may point into out itself. When the needed
// private copy cannot be made, nothing is appended.
void append_quoted_json_search(d_string* out, const char* text) {
  // The length is taken before anything is written. A text that is the tail of out ends at the NUL
  // where the opening quote will go, so it could not be measured later.
  uint64_t n = strlen(text);
  // A text inside out's own buffer moves when the buffer grows: within the
  // text it is found again by its offset; past it (where the writing goes) it
  // is copied first.
  bool inside = text >= out->buf && text < out->buf + out->capacity;
  // Kept as a number because growing the buffer can move it and leave the pointer stale.
  uint64_t offset = inside ? (uint64_t)(text - out->buf) : 0;
  // Every byte escapes to at most six: with that room the text is written in
  // one pass straight into the buffer, the hot path of writing hits.
  bool room = !(inside && offset > out->len) && n <= (UINT64_MAX - 3) / 6 && room_for(out, 6 * n + 2);
  if (!room) {
    if (!inside) return append_quoted_by_runs(out, text);
    // The copy lies outside out, so the call below cannot come back here: it takes the fast path
    // or the run-by-run one.
    char* copy = strdup_mem(out->buf + offset);
    if (!copy) return;
    append_quoted_json_search(out, copy);
    free_mem(copy);
    return;
  }
  // The buffer may have moved in room_for. Reading in place is sound because the source ends at or
  // before out->len and writing starts there, so no unread byte is overwritten.
  if (inside) text = out->buf + offset;
  static const char hex[] = "0123456789abcdef";
  char* p = out->buf + out->len;
  *p++ = '"';
  // Writes one byte, escaped if needed, with no capacity check: it relies on the six bytes
  // reserved for each input byte.
  auto put = [&p](unsigned char c) {
    if (c >= 0x20 && c != '"' && c != '\\') {
      *p++ = (char)c;
      return;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\n': *p++ = 'n'; break;
      case '\t': *p++ = 't'; break;
      case '\r': *p++ = 'r'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
  };
  const unsigned char* t = (const unsigned char*)text;
  const unsigned char* end = t + n;
  // Eight bytes at a time: copied whole when none needs escaping (no byte
  // below 0x20, no quote, no backslash), else byte by byte.
  constexpr uint64_t ones = UINT64_C(0x0101010101010101), highs = UINT64_C(0x8080808080808080);
  for (; end - t >= 8; t += 8) {
    uint64_t x;
    // memcpy because the text may start at any address; a direct 64-bit read would need alignment.
    memcpy(&x, t, 8);
    uint64_t quote = x ^ (ones * '"'), slash = x ^ (ones * '\\');
    // The high bit of a byte marks a hit. The xor turns a quote into 0, and (0 - 1) & ~0 is 0xff;
    // for 'a' it leaves 0x43, and 0x42 & 0xbc has the bit clear. A newline gives 0xea & 0xf5, with
    // the bit set. The ~ terms keep bytes from 0x80 up from counting as hits. A borrow can mark
    // the byte above a real hit too, which only sends a group through put that goes there anyway.
    uint64_t special = ((x - ones * 0x20) & ~x) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
    if (special & highs) {
      for (uint32_t i = 0; i < 8; i++) put(t[i]);
    } else {
      memcpy(p, t, 8);
      p += 8;
    }
  }
  // The last 0 to 7 bytes, which the word loop may not read as a group without running past the
  // text.
  for (; t < end; t++) put(*t);
  *p++ = '"';
  *p = 0;
  // Taken from the write position, since the reservation was for the worst case.
  out->len = (uint64_t)(p - out->buf);
}

// ---- string lists

json_string_list* new_json_string_list(void) {
  auto* l = (json_string_list*)alloc_zeroed_mem(sizeof(json_string_list));
  if (!l) return nullptr;
  l->list = new_d_strings(8);
  // The record is never handed out without its list; the functions below use l->list unchecked.
  if (!l->list) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

void clear_json_string_list(json_string_list* l) { clear_d_strings(l->list); }

void free_json_string_list(json_string_list* l) {
  if (!l) return;
  // The list is released to the owner recorded in it, as are the other d_strings lists here.
  if (l->list) free_d_strings(l->list, l->list->owner);
  free_mem(l);
}

uint32_t count_json_string_list(json_string_list* l) { return l->list->count; }

uint32_t add_json_string_list(json_string_list* l, const char* text) {
  // Read before the append, as this count is the new text's index. On failure the result is
  // ABSENT.
  uint32_t index = l->list->count;
  return add_text(l->list, text) ? index : ABSENT;
}

const char* get_json_string_list(json_string_list* l, uint32_t index) {
  // An index past the end gives an empty text, not null, so a caller that must tell it from a
  // stored empty string compares with the count.
  return index < l->list->count ? get_d_strings(nullptr, l->list, index) : "";
}

// A highlight block's field list is its first member, so the host's slots
// serve these through the string-list bodies; engine code uses these.
uint32_t count_fields_json_highlight(json_highlight* h) { return h->fields->count; }

uint32_t add_field_json_highlight(json_highlight* h, const char* text) {
  uint32_t index = h->fields->count;
  return add_text(h->fields, text) ? index : ABSENT;
}

const char* get_field_json_highlight(json_highlight* h, uint32_t index) {
  return index < h->fields->count ? get_d_strings(nullptr, h->fields, index) : "";
}

// Replaces what out held. The result is out's own buffer, so it lasts only as long as out is left
// unchanged; the other write functions work the same way.
char* write_json_string_list(json_string_list* l, d_string* out) {
  reset_d_string(out);
  append_list(out, l->list);
  return out->buf;
}

// ---- highlight blocks

json_highlight* new_json_highlight(void) {
  auto* h = (json_highlight*)alloc_zeroed_mem(sizeof(json_highlight));
  if (!h) return nullptr;
  h->fields = new_d_strings(8);
  // The default tag; clear_json_highlight goes back to it, so a cleared block equals a new one.
  h->tag = new_copy_d_string("em");
  if (!h->fields || !h->tag) {
    free_json_highlight(h);
    return nullptr;
  }
  return h;
}

void clear_json_highlight(json_highlight* h) {
  clear_d_strings(h->fields);
  set_d_string(h->tag, "em");
}

void free_json_highlight(json_highlight* h) {
  // Also takes a half-built block from new_json_highlight, where the field list may be null.
  if (!h) return;
  if (h->fields) free_d_strings(h->fields, h->fields->owner);
  free_d_string(h->tag);
  free_mem(h);
}

char* write_json_highlight(json_highlight* h, d_string* out) {
  reset_d_string(out);
  append_highlight(out, h);
  return out->buf;
}

// ---- output blocks

json_output* new_json_output(void) {
  auto* o = (json_output*)alloc_zeroed_mem(sizeof(json_output));
  if (!o) return nullptr;
  o->fields = new_json_string_list();
  o->highlight = new_json_highlight();
  if (!o->fields || !o->highlight) {
    free_json_output(o);
    return nullptr;
  }
  return o;
}

// Empties the parts but keeps them; a part that was null stays null.
void clear_json_output(json_output* o) {
  if (o->fields) clear_json_string_list(o->fields);
  if (o->highlight) clear_json_highlight(o->highlight);
}

void free_json_output(json_output* o) {
  if (!o) return;
  free_json_string_list(o->fields);
  free_json_highlight(o->highlight);
  free_mem(o);
}

json_string_list* get_fields_json_output(json_output* o) { return o ? o->fields : nullptr; }

json_highlight* get_highlight_json_output(json_output* o) { return o ? o->highlight : nullptr; }

char* write_json_output(json_output* o, d_string* out) {
  reset_d_string(out);
  append_output(out, o);
  return out->buf;
}

// ---- query nodes

void free_json_query(json_query* q) {
  if (!q) return;
  switch (q->kind) {
    case JSON_QUERY_SIMPLE: {
      auto* s = (json_simplequery*)q;
      free_d_string(s->text);
      if (s->fields) free_d_strings(s->fields, s->fields->owner);
      break;
    }
    case JSON_QUERY_AND:
    case JSON_QUERY_OR:
    case JSON_QUERY_NOT: {
      auto* c = (json_composite*)q;
      if (c->children) {
        // Children go first, as the array holding their pointers is freed next.
        for (uint32_t i = 0; i < c->children->size; i++) free_json_query((json_query*)c->children->items[i]);
        free_array(c->children);
      }
      break;
    }
    case JSON_QUERY_RANGE:
      if (auto* m = ((json_rangefilter*)q)->bounds) release_string_map(m, m->owner);
      break;
    case JSON_QUERY_GEO:
      free_d_string(((json_geofilter*)q)->field);
      free_d_string(((json_geofilter*)q)->shape);
      break;
    case JSON_QUERY_FIELDMATCH: {
      auto* f = (json_fieldmatch*)q;
      free_d_string(f->field);
      if (f->terms) free_d_strings(f->terms, f->terms->owner);
      break;
    }
    default:
      break;
  }
  free_mem(q);
}

// Adds to out without resetting it, because composites call it again for each child. A composite
// with one null child is written as {"andquery":[{}]}, and reading that gives the null child back.
void append_json_query(json_query* q, d_string* out) {
  if (!q || q->kind < 0 || q->kind > JSON_QUERY_FIELDMATCH) {
    // A place that gave no node reads back as no node.
    append_fast_d_string(out, "{}");
    return;
  }
  append_char_d_string(out, '{');
  append_key(out, KIND_KEYS[q->kind]);
  switch (q->kind) {
    case JSON_QUERY_SIMPLE: {
      auto* s = (json_simplequery*)q;
      append_fast_d_string(out, "{\"query\":");
      append_quoted_json_search(out, s->text->buf);
      append_fast_d_string(out, s->op == 0 ? ",\"operator\":\"and\"" : ",\"operator\":\"or\"");
      append_printf_d_string(out, ",\"proximity\":%d,\"fields\":", (int32_t)(uint32_t)(uint64_t)s->proximity);
      append_list(out, s->fields);
      append_char_d_string(out, '}');
      break;
    }
    case JSON_QUERY_AND:
    case JSON_QUERY_OR:
    case JSON_QUERY_NOT: {
      auto* c = (json_composite*)q;
      append_char_d_string(out, '[');
      for (uint32_t i = 0; i < c->count; i++) {
        if (i) append_char_d_string(out, ',');
        append_json_query((json_query*)get_ptr_array(c->children, i), out);
      }
      append_char_d_string(out, ']');
      break;
    }
    case JSON_QUERY_RANGE:
      append_range(out, ((json_rangefilter*)q)->bounds);
      break;
    case JSON_QUERY_GEO: {
      auto* g = (json_geofilter*)q;
      append_fast_d_string(out, "{\"field\":");
      append_quoted_json_search(out, g->field->buf);
      append_fast_d_string(out, ",\"shape\":");
      // The shape is stored as JSON text; an empty one (a shape that was not an
      // object or array) is written as null so the text stays JSON.
      append_fast_d_string(out, g->shape->len ? g->shape->buf : "null");
      append_char_d_string(out, '}');
      break;
    }
    case JSON_QUERY_FIELDMATCH: {
      auto* f = (json_fieldmatch*)q;
      append_fast_d_string(out, "{\"field\":");
      append_quoted_json_search(out, f->field->buf);
      append_fast_d_string(out, ",\"terms\":");
      append_list(out, f->terms);
      append_char_d_string(out, '}');
      break;
    }
  }
  append_char_d_string(out, '}');
}

// Every key present is read in this order and replaces what the one before
// gave, even when its body has the wrong form: "geofilter" beats every other.
json_query* read_json_query(void* value) {
  auto* o = (json_value*)value;
  if (get_kind_json(o) != JSON_OBJECT) return nullptr;
  static const int32_t order[] = {JSON_QUERY_AND,       JSON_QUERY_OR,    JSON_QUERY_NOT, JSON_QUERY_SIMPLE,
                                  JSON_QUERY_FIELDMATCH, JSON_QUERY_RANGE, JSON_QUERY_GEO};
  json_query* q = nullptr;
  for (int32_t kind : order) {
    json_value* body = find_key_json(o, KIND_KEYS[kind]);
    if (!body) continue;
    // The earlier node goes even when the new body turns out unusable:
    // {"simplequery":{},"geofilter":5} ends as null, not as the simple query.
    free_json_query(q);
    q = read_body(kind, body);
  }
  return q;
}

// ---- requests

json_search_request* new_json_search_request(void) {
  auto* r = (json_search_request*)alloc_zeroed_mem(sizeof(json_search_request));
  if (!r) return nullptr;
  r->index_prefix = new_d_string(32);
  if (!r->index_prefix) {
    free_mem(r);
    return nullptr;
  }
  return r;
}

void clear_json_search_request(json_search_request* r) {
  reset_d_string(r->index_prefix);
  r->start = 0;
  r->size = 10;
  // The output block is emptied and kept, while the query is freed outright, so pointers to its
  // nodes end here.
  if (r->output) clear_json_output(r->output);
  free_json_query(r->query);
  r->query = nullptr;
}

void free_json_search_request(json_search_request* r) {
  if (!r) return;
  free_d_string(r->index_prefix);
  free_json_query(r->query);
  free_json_output(r->output);
  free_mem(r);
}

const char* get_index_json_search_request(json_search_request* r) { return r->index_prefix->buf; }
json_output* get_output_json_search_request(json_search_request* r) { return r->output; }
int64_t get_size_json_search_request(json_search_request* r) { return r->size; }
int64_t get_start_json_search_request(json_search_request* r) { return r->start; }

char* write_json_search_request(json_search_request* r, d_string* out) {
  reset_d_string(out);
  append_fast_d_string(out, "{\"index\":");
  append_quoted_json_search(out, r->index_prefix->buf);
  // %.f writes the 64-bit values as whole numbers by way of double, which is exact up to 2^53. The
  // query and output keys that follow are left out when null.
  append_printf_d_string(out, ",\"start\":%.f,\"size\":%.f", (double)r->start, (double)r->size);
  if (r->query) {
    append_fast_d_string(out, ",\"query\":");
    append_json_query(r->query, out);
  }
  if (r->output) {
    append_fast_d_string(out, ",\"output\":");
    append_output(out, r->output);
  }
  append_char_d_string(out, '}');
  return out->buf;
}

// Reads a request from JSON text; null when the text is not an object or memory runs out. An
// unusable query does not fail the read: the request comes back with a null query, which
// run_json_search answers with -1.
json_search_request* read_json_search_request(const char* text, d_string* work) {
  json_value* v = parse_json(text, work);
  if (get_kind_json(v) != JSON_OBJECT) {
    free_json(v);
    return nullptr;
  }
  json_search_request* r = new_json_search_request();
  bool ok = r != nullptr;
  if (ok) {
    const char* index = string_member(v, "index");
    ok = !index || set_text(r->index_prefix, index);
  }
  if (ok) {
    r->start = int_of(member_of_kind(v, "start", JSON_NUMBER));
    r->size = int_of(member_of_kind(v, "size", JSON_NUMBER));
    // Taken before the query and output are read, because read_json_query returns null both for
    // bad input and for no memory. Only a changed count turns that null into a failure.
    uint64_t failed = failed_allocations_mem();
    if (json_value* q = member_of_kind(v, "query", JSON_OBJECT)) r->query = read_json_query(q);
    if (json_value* o = member_of_kind(v, "output", JSON_OBJECT)) {
      r->output = read_output(o);
      ok = r->output != nullptr;
    }
    // A node lost to a failed allocation is not the same as an unusable one.
    if (failed_allocations_mem() != failed) ok = false;
  }
  // Everything kept has been copied by now, so the tree can go on success and failure alike.
  free_json(v);
  if (!ok) {
    free_json_search_request(r);
    return nullptr;
  }
  return r;
}

// ---- hits

namespace {

// v as "%f" writes it in the C locale (six decimals, the exact binary value
// rounded to nearest with ties to even), into buf without its NUL; returns the
// length, or 0 where the formatter must do it: not finite, too large for the
// scaled value to fit 64 bits, or a rounding mode other than the default.
// Formatting the relevance took more time than all the rest of a hit.
uint32_t fixed_six(char* buf, double v) {
  // 1.8e13 times a million is 1.8e19, just under 2^64 (about 1.845e19), so the rounded result fits
  // r.
  if (!isfinite(v) || fabs(v) >= 1.8e13 || fegetround() != FE_TONEAREST) return 0;
  uint64_t bits;
  memcpy(&bits, &v, 8);
  // The mask drops the sign bit, which the shift leaves above the 11 exponent bits.
  uint32_t biased = (uint32_t)(bits >> 52) & 0x7ff;
  uint64_t mantissa = bits & ((UINT64_C(1) << 52) - 1);
  // |v| = m x 2^-shift exactly; below 1.8e13 the shift is always positive.
  uint64_t m = biased ? mantissa | (UINT64_C(1) << 52) : mantissa;
  // 1075 is the exponent bias 1023 plus the 52 fraction bits. For 1.0 the biased exponent is 1023,
  // so the shift is 52 and m is 2^52. Subnormal numbers have no implicit leading bit and share the
  // fixed shift 1074.
  int32_t shift = biased ? 1075 - (int32_t)biased : 1074;
  unsigned __int128 scaled = (unsigned __int128)m * 1000000u;  // below 2^73
  uint64_t r = 0;
  if (shift <= 0) {
    r = (uint64_t)(scaled << -shift);
  } else if (shift < 100) {
    unsigned __int128 q = scaled >> shift;
    unsigned __int128 rest = scaled - (q << shift);
    unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    // On an exact tie only an odd quotient goes up. 0.0078125 scales to 7812.5 and gives 0.007812;
    // 0.0234375 scales to 23437.5 and gives 0.023438.
    if (rest > half || (rest == half && (q & 1))) q++;
    r = (uint64_t)q;
  }  // else below half a millionth: 0
  char* p = buf;
  // The sign comes from the bit, not from a comparison, so negative zero and tiny negative values
  // give -0.000000 as %f does.
  if (bits >> 63) *p++ = '-';
  uint64_t whole = r / 1000000;
  uint32_t frac = (uint32_t)(r % 1000000);
  char digits[20];
  uint32_t k = 0;
  // Digits come out lowest first and are copied back in reverse. The body runs at least once, so a
  // zero whole part still writes "0".
  do {
    digits[k++] = (char)('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (k) *p++ = digits[--k];
  *p++ = '.';
  // Filled from the right over all six places, which keeps leading zeros: 7812 becomes 007812.
  for (int32_t i = 5; i >= 0; i--) {
    p[i] = (char)('0' + frac % 10);
    frac /= 10;
  }
  p += 6;
  return (uint32_t)(p - buf);
}

}  // namespace


json_hit* new_json_hit(void) {
  auto* h = (json_hit*)alloc_zeroed_mem(sizeof(json_hit));
  if (!h) return nullptr;
  h->id = new_d_string(32);
  h->fields = new_string_map();
  h->highlight = new_string_map();
  // All three parts must exist, since the accessors below use them unchecked; free_json_hit copes
  // with a hit that lacks either map.
  if (!h->id || !h->fields || !h->highlight) {
    free_json_hit(h);
    return nullptr;
  }
  return h;
}

// Keeps the string and both maps for reuse, so one hit can be refilled for document after
// document.
void clear_json_hit(json_hit* h) {
  reset_d_string(h->id);
  h->relevance = 0;
  clear_string_map(h->fields);
  clear_string_map(h->highlight);
}

void free_json_hit(json_hit* h) {
  if (!h) return;
  free_d_string(h->id);
  if (h->fields) release_string_map(h->fields, h->fields->owner);
  if (h->highlight) release_string_map(h->highlight, h->highlight->owner);
  free_mem(h);
}

// Points into the hit's own string, so it holds only until the id is set again or the hit is
// cleared or freed.
const char* get_id_json_hit(json_hit* h) { return h->id->buf; }
void set_id_json_hit(json_hit* h, const char* id) { set_d_string(h->id, id); }
uint32_t count_fields_json_hit(json_hit* h) { return h->fields->count; }
uint32_t count_highlights_json_hit(json_hit* h) { return h->highlight->count; }
double get_relevance_json_hit(json_hit* h) { return h->relevance; }
void set_relevance_json_hit(json_hit* h, double relevance) { h->relevance = relevance; }

int32_t get_field_json_hit(json_hit* h, d_string* name, d_string* value, uint32_t index) {
  return get_pair_string_map(name, value, h->fields, index);
}

int32_t get_highlight_json_hit(json_hit* h, d_string* name, d_string* value, uint32_t index) {
  return get_pair_string_map(name, value, h->highlight, index);
}

int32_t set_field_json_hit(json_hit* h, const char* name, const char* value) {
  return set_value_string_map(h->fields, name, value);
}

int32_t set_highlight_json_hit(json_hit* h, const char* name, const char* value) {
  return set_value_string_map(h->highlight, name, value);
}

char* write_json_hit(json_hit* h, d_string* out) {
  reset_d_string(out);
  append_fast_d_string(out, "{\"id\":");
  append_quoted_json_search(out, h->id->buf);
  // fixed_six writes at most 22 bytes: a sign, 14 whole digits, the point and 6 decimals. It adds
  // no NUL, hence the append by length below.
  char number[32];
  uint32_t n = fixed_six(number, h->relevance);
  if (n) {
    append_fast_d_string(out, ",\"relevance\":");
    append_bytes_d_string(out, number, n);
    append_fast_d_string(out, ",\"fields\":");
  } else {
    // fixed_six gave 0, so the formatter writes the number. Both branches end with the "fields"
    // key so that the map can follow.
    append_printf_d_string(out, ",\"relevance\":%f,\"fields\":", h->relevance);
  }
  append_map(out, h->fields);
  append_fast_d_string(out, ",\"highlight\":");
  append_map(out, h->highlight);
  append_char_d_string(out, '}');
  return out->buf;
}

json_hit* read_json_hit(const char* text, d_string* work) {
  json_value* v = parse_json(text, work);
  if (get_kind_json(v) != JSON_OBJECT) {
    free_json(v);
    return nullptr;
  }
  json_hit* h = new_json_hit();
  bool ok = h != nullptr;
  if (ok) {
    const char* id = string_member(v, "id");
    ok = !id || set_text(h->id, id);
  }
  // read_map returns nothing, so a value lost to a failed allocation can be seen only by comparing
  // this count afterwards. The id needs no such check, as set_text reports its own failure.
  uint64_t failed = failed_allocations_mem();
  if (ok) {
    h->relevance = get_number_json(member_of_kind(v, "relevance", JSON_NUMBER));
    read_map(member_of_kind(v, "fields", JSON_OBJECT), h->fields);
    read_map(member_of_kind(v, "highlight", JSON_OBJECT), h->highlight);
    ok = failed_allocations_mem() == failed;
  }
  free_json(v);
  if (!ok) {
    free_json_hit(h);
    return nullptr;
  }
  return h;
}
