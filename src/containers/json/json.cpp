#include "containers/json/json.h"

#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t CONTAINER_ENTRIES = 10;

json_object* as_object(json_value* v) { return (json_object*)v; }
json_array* as_array(json_value* v) { return (json_array*)v; }
json_string* as_string(json_value* v) { return (json_string*)v; }

// The text of a member key; null when the key is not a string value.
const char* key_text(void* key) {
  json_string* k = (json_string*)key;
  return k && k->kind == JSON_STRING && k->text ? k->text->buf : nullptr;
}

json_value* new_scalar(int32_t kind, uint64_t size) {
  json_value* v = (json_value*)alloc_zeroed_mem(size);
  if (v) v->kind = kind;
  return v;
}

// Reuses one C locale for every number the reader converts.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

// ---- reading

struct reader {
  const char* p;
  d_string* echo;     // may be null
  d_string* scratch;  // decoded string bytes
  uint32_t depth;
};

void echo_char(reader* r, char c) {
  if (r->echo) append_char_d_string(r->echo, c);
}

// Echoes c, the character at the read position, and moves past it.
void take(reader* r, char c) {
  echo_char(r, c);
  r->p++;
}

void echo_bytes(reader* r, const char* b, uint64_t n) {
  if (r->echo && n) append_bytes_d_string(r->echo, b, n);
}

void skip_blanks(reader* r) {
  while (*r->p == ' ') r->p++;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p as one UTF-16 unit; *bad the offset (from the
// backslash) of the first digit that is not one, or -2 when the text ends first.
uint32_t hex_unit(const char* p, int* bad) {
  uint32_t unit = 0;
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      *bad = -2;
      return 0;
    }
    int d = hex_value(p[i]);
    if (d < 0) {
      *bad = 2 + i;
      return 0;
    }
    unit = unit << 4 | (uint32_t)d;
  }
  return unit;
}

// Appends code point c in UTF-8.
void append_utf8(d_string* s, uint32_t c) {
  if (c < 0x80) {
    append_char_d_string(s, (char)c);
    return;
  }
  char b[4];
  uint32_t n;
  if (c < 0x800) {
    b[0] = (char)(0xC0 | c >> 6);
    n = 2;
  } else if (c < 0x10000) {
    b[0] = (char)(0xE0 | c >> 12);
    b[1] = (char)(0x80 | (c >> 6 & 0x3F));
    n = 3;
  } else {
    b[0] = (char)(0xF0 | c >> 18);
    b[1] = (char)(0x80 | (c >> 12 & 0x3F));
    b[2] = (char)(0x80 | (c >> 6 & 0x3F));
    n = 4;
  }
  b[n - 1] = (char)(0x80 | (c & 0x3F));
  append_bytes_d_string(s, b, n);
}

json_value* read_value(reader* r);

// At the opening quote. Decodes into the scratch string; null at the end of the text.
json_value* read_string(reader* r) {
  const char* p = r->p + 1;
  d_string* s = r->scratch;
  reset_d_string(s);
  for (;;) {
    char c = *p;
    if (c == 0) return nullptr;
    if (c == '"') {
      p++;
      break;
    }
    if (c != '\\') {
      append_char_d_string(s, c);
      p++;
      continue;
    }
    char e = p[1];
    char out = 0;
    switch (e) {
      case 0: return nullptr;
      case '"': out = '"'; break;
      case '/': out = '/'; break;
      case '\\': out = '\\'; break;
      case 'b': out = 8; break;
      case 'f': out = 12; break;
      case 'n': out = 10; break;
      case 'r': out = 13; break;
      case 't': out = 9; break;
      case 'u': {
        int bad = -1;
        uint32_t unit = hex_unit(p + 2, &bad);
        if (bad == -2) return nullptr;
        if (bad < 0) {
          p += 6;
          uint32_t code = unit;
          // A high surrogate joins the low one escaped right after it; a lone
          // half of a pair becomes the replacement character.
          if (unit >= 0xD800 && unit < 0xDC00 && p[0] == '\\' && p[1] == 'u') {
            int bad_low = -1;
            uint32_t low = hex_unit(p + 2, &bad_low);
            if (bad_low < 0 && low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
              p += 6;
            }
          }
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
          append_utf8(s, code);
          continue;
        }
        // A bad digit ends the scan one character further on.
        if (p[bad + 1] != '"') return nullptr;
        p += bad + 2;
        goto done;
      }
      default:
        // Any other escape ends the scan one character further on.
        if (p[2] != '"') return nullptr;
        p += 3;
        goto done;
    }
    append_char_d_string(s, out);
    p += 2;
  }
done:
  json_value* v = new_string_json();
  if (!v) return nullptr;
  set_d_string(as_string(v)->text, s->buf);  // up to the first 0 byte
  echo_char(r, '"');
  echo_bytes(r, as_string(v)->text->buf, as_string(v)->text->len);
  echo_char(r, '"');
  r->p = p;
  return v;
}

json_value* read_number(reader* r) {
  char* end = nullptr;
  double d = strtod_l(r->p, &end, c_locale());
  if (end == r->p) return nullptr;  // the container could not go on past it anyway
  json_value* v = new_number_json();
  if (!v) return nullptr;
  ((json_number*)v)->value = d;
  echo_bytes(r, r->p, (uint64_t)(end - r->p));
  r->p = end;
  return v;
}

json_value* read_literal(reader* r) {
  struct literal {
    const char* text;
    uint32_t n;
    int32_t kind;
    int32_t value;
  };
  static const literal literals[] = {
      {"true", 4, JSON_BOOLEAN, 1}, {"false", 5, JSON_BOOLEAN, 0}, {"null", 4, JSON_NULL, 0}};
  for (const literal& l : literals) {
    if (strncmp(r->p, l.text, l.n) != 0) continue;
    json_value* v = l.kind == JSON_NULL ? new_null_json() : new_boolean_json();
    if (!v) return nullptr;
    if (l.kind == JSON_BOOLEAN) ((json_boolean*)v)->value = l.value;
    echo_bytes(r, l.text, l.n);
    r->p += l.n;
    return v;
  }
  return nullptr;
}

// Appends v to the array; false (nothing kept) when no memory.
bool append_value(json_value* a, json_value* v) {
  json_array* arr = as_array(a);
  if (arr->count >= UINT32_MAX) return false;
  if (!set_ptr_array(arr->values, (uint32_t)arr->count, v) && v) return false;
  arr->count++;
  return true;
}

// Adds the member at the end; false (nothing kept) when no memory.
bool add_member(json_value* o, json_value* key, json_value* value) {
  json_object* obj = as_object(o);
  if (obj->count >= UINT32_MAX) return false;
  uint32_t i = (uint32_t)obj->count;
  if (!set_ptr_array(obj->keys, i, key) && key) return false;
  if (!set_ptr_array(obj->values, i, value) && value) {
    set_ptr_array(obj->keys, i, nullptr);
    return false;
  }
  obj->count++;
  return true;
}

// At '{'.
json_value* read_object(reader* r) {
  json_value* o = new_object_json();
  if (!o) return nullptr;
  take(r, '{');
  skip_blanks(r);
  for (;;) {
    if (*r->p == '}') {
      take(r, '}');
      return o;
    }
    if (*r->p != '"') break;
    json_value* key = read_string(r);
    if (!key) break;
    skip_blanks(r);
    if (*r->p != ':') {
      free_json(key);
      break;
    }
    take(r, ':');
    skip_blanks(r);
    json_value* value = read_value(r);
    if (!value) {
      free_json(key);
      break;
    }
    skip_blanks(r);
    char c = *r->p;
    if (!add_member(o, key, value)) {
      free_json(key);
      free_json(value);
      break;
    }
    if (c != ',' && c != '}') break;
    if (c == ',') {
      take(r, ',');
      skip_blanks(r);
    }
  }
  free_json(o);
  return nullptr;
}

// At '['.
json_value* read_array(reader* r) {
  json_value* a = new_array_json();
  if (!a) return nullptr;
  take(r, '[');
  skip_blanks(r);
  for (;;) {
    if (*r->p == ']') {
      take(r, ']');
      return a;
    }
    json_value* value = read_value(r);
    if (!value) break;
    skip_blanks(r);
    char c = *r->p;
    if (!append_value(a, value)) {
      free_json(value);
      break;
    }
    if (c != ',' && c != ']') break;
    if (c == ',') {
      take(r, ',');
      skip_blanks(r);
    }
  }
  free_json(a);
  return nullptr;
}

json_value* read_container(reader* r) {
  if (r->depth >= JSON_MAX_DEPTH) return nullptr;
  r->depth++;
  json_value* v = *r->p == '{' ? read_object(r) : read_array(r);
  r->depth--;
  return v;
}

json_value* read_value(reader* r) {
  skip_blanks(r);
  char c = *r->p;
  if (c == '"') return read_string(r);
  if (c == '-' || (c >= '0' && c <= '9')) return read_number(r);
  if (c == '[' || c == '{') return read_container(r);
  if (c == 't' || c == 'f' || c == 'n') return read_literal(r);
  return nullptr;
}

// ---- writing

void write_string(const char* t, d_string* out) {
  static const char hex[] = "0123456789abcdef";
  append_char_d_string(out, '"');
  for (const unsigned char* p = (const unsigned char*)(t ? t : ""); *p; p++) {
    unsigned char c = *p;
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '/': esc = "\\/"; break;
      case 8: esc = "\\b"; break;
      case 9: esc = "\\t"; break;
      case 10: esc = "\\n"; break;
      case 12: esc = "\\f"; break;
      case 13: esc = "\\r"; break;
      default: break;
    }
    if (esc) {
      append_fast_d_string(out, esc);
    } else if (c < 32) {
      char u[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
      append_fast_d_string(out, u);
    } else {
      append_char_d_string(out, (char)c);
    }
  }
  append_char_d_string(out, '"');
}

bool write_value(json_value* v, d_string* out, uint32_t depth);

void write_number(double d, d_string* out) {
  // JSON has no infinite number and no NaN: an infinity is written as a number
  // too large for a double, which reads back as the same infinity, and a NaN
  // as null.
  if (isnan(d)) {
    append_fast_d_string(out, "null");
    return;
  }
  if (isinf(d)) {
    append_fast_d_string(out, d > 0 ? "1e999" : "-1e999");
    return;
  }
  bool whole = d >= -2147483648.0 && d <= 2147483647.0 && d == (double)(int32_t)d;
  append_printf_d_string(out, whole ? "%.f" : "%f", d);
}

// Writes v; false when containers nest deeper than the reader accepts (a tree
// built through the interface may nest without bound, or even hold itself).
bool write_value(json_value* v, d_string* out, uint32_t depth) {
  if (!v) return true;
  if ((v->kind == JSON_OBJECT || v->kind == JSON_ARRAY) && depth >= JSON_MAX_DEPTH) return false;
  switch (v->kind) {
    case JSON_OBJECT: {
      json_object* o = as_object(v);
      append_char_d_string(out, '{');
      for (uint64_t i = 0; i < o->count; i++) {
        if (i) append_char_d_string(out, ',');
        write_string(key_text(get_ptr_array(o->keys, (uint32_t)i)), out);
        append_char_d_string(out, ':');
        if (!write_value((json_value*)get_ptr_array(o->values, (uint32_t)i), out, depth + 1)) return false;
      }
      append_char_d_string(out, '}');
      break;
    }
    case JSON_ARRAY: {
      json_array* a = as_array(v);
      append_char_d_string(out, '[');
      for (uint64_t i = 0; i < a->count; i++) {
        if (i) append_char_d_string(out, ',');
        if (!write_value((json_value*)get_ptr_array(a->values, (uint32_t)i), out, depth + 1)) return false;
      }
      append_char_d_string(out, ']');
      break;
    }
    case JSON_STRING: write_string(as_string(v)->text ? as_string(v)->text->buf : nullptr, out); break;
    case JSON_NUMBER: write_number(((json_number*)v)->value, out); break;
    case JSON_BOOLEAN: append_fast_d_string(out, ((json_boolean*)v)->value == 1 ? "true" : "false"); break;
    case JSON_NULL: append_fast_d_string(out, "null"); break;
    default: break;
  }
  return true;
}

// Index of the first member whose key text equals key, or count.
uint64_t find_index(json_object* o, const char* key) {
  for (uint64_t i = 0; i < o->count; i++) {
    const char* k = key_text(get_ptr_array(o->keys, (uint32_t)i));
    if (k && strcmp(k, key) == 0) return i;
  }
  return o->count;
}

}  // namespace

json_value* parse_json(const char* text, d_string* echo) {
  if (echo) reset_d_string(echo);
  if (!text) return nullptr;
  reader r = {text, echo, nullptr, 0};
  skip_blanks(&r);
  if (*r.p != '{' && *r.p != '[') return nullptr;
  r.scratch = new_d_string(64);
  if (!r.scratch) return nullptr;
  json_value* v = read_container(&r);
  free_d_string(r.scratch);
  return v;
}

char* write_json(json_value* v, d_string* out) {
  reset_d_string(out);
  if (!v || (v->kind != JSON_OBJECT && v->kind != JSON_ARRAY)) return nullptr;
  if (!write_value(v, out, 0)) {
    reset_d_string(out);
    return nullptr;
  }
  return out->buf;
}

char* write_value_json(json_value* v, d_string* out) {
  reset_d_string(out);
  if (!write_value(v, out, 0)) {
    reset_d_string(out);
    return nullptr;
  }
  return out->buf;
}

json_value* new_object_json(void) {
  json_object* o = (json_object*)new_scalar(JSON_OBJECT, sizeof(json_object));
  if (!o) return nullptr;
  o->keys = new_ptr_array(CONTAINER_ENTRIES);
  o->values = new_ptr_array(CONTAINER_ENTRIES);
  if (!o->keys || !o->values) {
    free_object_json((json_value*)o);
    return nullptr;
  }
  return (json_value*)o;
}

json_value* new_array_json(void) {
  json_array* a = (json_array*)new_scalar(JSON_ARRAY, sizeof(json_array));
  if (!a) return nullptr;
  a->values = new_ptr_array(CONTAINER_ENTRIES);
  if (!a->values) {
    free_mem(a);
    return nullptr;
  }
  return (json_value*)a;
}

json_value* new_string_json(void) {
  json_string* s = (json_string*)new_scalar(JSON_STRING, sizeof(json_string));
  if (!s) return nullptr;
  s->text = new_d_string(16);
  if (!s->text) {
    free_mem(s);
    return nullptr;
  }
  return (json_value*)s;
}

json_value* new_number_json(void) { return new_scalar(JSON_NUMBER, sizeof(json_number)); }
json_value* new_boolean_json(void) { return new_scalar(JSON_BOOLEAN, sizeof(json_boolean)); }
json_value* new_null_json(void) { return new_scalar(JSON_NULL, sizeof(json_null)); }

namespace {

// While free_json empties a container it marks the kind so: the container's count
// then counts the child slots left (an object's key and value slots alternate).
constexpr int32_t EMPTYING_OBJECT = -JSON_OBJECT;
constexpr int32_t EMPTYING_ARRAY = -JSON_ARRAY;

// Child slot j of a container being emptied, or null when it has none there.
void** child_slot(json_value* c, uint64_t j) {
  ptr_array* a;
  uint64_t i = j;
  if (c->kind == EMPTYING_OBJECT) {
    a = (j & 1) ? as_object(c)->values : as_object(c)->keys;
    i = j / 2;
  } else {
    a = as_array(c)->values;
  }
  return a && i < a->size ? &a->items[i] : nullptr;
}

uint64_t* slots_left(json_value* c) {
  return c->kind == EMPTYING_OBJECT ? &as_object(c)->count : &as_array(c)->count;
}

}  // namespace

// Trees built through the entry table nest without bound: the walk keeps its way
// back up in the tree itself (the slot of the child it went down into holds the
// container above), so freeing takes no stack and no memory whatever the depth.
void free_json(json_value* v) {
  json_value* above = nullptr;
  json_value* cur = v;
  while (cur) {
    if (cur->kind == JSON_OBJECT) {
      cur->kind = EMPTYING_OBJECT;
      as_object(cur)->count *= 2;
    } else if (cur->kind == JSON_ARRAY) {
      cur->kind = EMPTYING_ARRAY;
    }
    if (cur->kind == EMPTYING_OBJECT || cur->kind == EMPTYING_ARRAY) {
      uint64_t* left = slots_left(cur);
      json_value* child = nullptr;
      void** slot = nullptr;
      while (*left && !child) {
        slot = child_slot(cur, --*left);
        child = slot ? (json_value*)*slot : nullptr;
      }
      if (child) {
        *slot = above;
        above = cur;
        cur = child;
        continue;
      }
      if (cur->kind == EMPTYING_OBJECT) free_array(as_object(cur)->keys);
      free_array(cur->kind == EMPTYING_OBJECT ? as_object(cur)->values : as_array(cur)->values);
      free_mem(cur);
    } else if (cur->kind == JSON_STRING) {
      free_string_json(cur);
    } else {
      free_scalar_json(cur);
    }
    // Back up: the container above kept its way further up in the slot just emptied.
    cur = above;
    if (cur) above = (json_value*)*child_slot(cur, *slots_left(cur));
  }
}

void free_object_json(json_value* v) { free_json(v); }

void free_array_json(json_value* v) { free_json(v); }

void free_string_json(json_value* v) {
  if (!v) return;
  free_d_string(as_string(v)->text);
  free_mem(v);
}

void free_scalar_json(json_value* v) { free_mem(v); }

int32_t get_kind_json(json_value* v) { return v ? v->kind : 0; }

void set_kind_json(json_value* v, int32_t kind) {
  if (v) v->kind = kind;
}

uint64_t count_array_json(json_value* a) { return a ? as_array(a)->count : 0; }

json_value* get_array_json(json_value* a, uint64_t index) {
  if (!a || index >= as_array(a)->count) return nullptr;
  return (json_value*)get_ptr_array(as_array(a)->values, (uint32_t)index);
}

void append_array_json(json_value* a, json_value* v) { append_value(a, v); }

char* get_text_json(json_value* s) { return s ? as_string(s)->text->buf : nullptr; }

void set_text_json(json_value* s, const char* text) { set_d_string(as_string(s)->text, text ? text : ""); }

double get_number_json(json_value* n) { return n ? ((json_number*)n)->value : 0.0; }

void set_number_json(json_value* n, double value) { ((json_number*)n)->value = value; }

int64_t get_int_json(json_value* n) {
  if (!n) return 0;
  double d = ((json_number*)n)->value + 0.5;
  if (isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)d;
}

int32_t get_boolean_json(json_value* b) { return b ? ((json_boolean*)b)->value : -1; }

void set_boolean_json(json_value* b, int32_t value) { ((json_boolean*)b)->value = value; }

uint64_t count_members_json(json_value* o) { return o ? as_object(o)->count : 0; }

int32_t get_member_json(json_value* o, json_value** key, json_value** value, uint64_t index) {
  if (!o || index >= as_object(o)->count) return 1;
  if (key) *key = (json_value*)get_ptr_array(as_object(o)->keys, (uint32_t)index);
  if (value) *value = (json_value*)get_ptr_array(as_object(o)->values, (uint32_t)index);
  return 0;
}

json_value* find_member_json(json_value* o, json_value* key) {
  if (!o) return nullptr;
  return find_key_json(o, key_text(key));
}

json_value* find_key_json(json_value* o, const char* key) {
  if (!o || !key) return nullptr;
  json_object* obj = as_object(o);
  uint64_t i = find_index(obj, key);
  return i < obj->count ? (json_value*)get_ptr_array(obj->values, (uint32_t)i) : nullptr;
}

void set_member_json(json_value* o, json_value* key, json_value* value) {
  json_object* obj = as_object(o);
  const char* text = key_text(key);
  uint64_t i = text ? find_index(obj, text) : obj->count;
  if (i < obj->count) {
    free_json((json_value*)get_ptr_array(obj->values, (uint32_t)i));
    set_ptr_array(obj->values, (uint32_t)i, value);
    return;
  }
  add_member_json(o, key, value);
}

void set_key_json(json_value* o, const char* key, json_value* value) {
  json_object* obj = as_object(o);
  uint64_t i = find_index(obj, key ? key : "");
  if (i < obj->count) {
    free_json((json_value*)get_ptr_array(obj->values, (uint32_t)i));
    set_ptr_array(obj->values, (uint32_t)i, value);
    return;
  }
  json_value* k = new_string_json();
  if (!k) return;
  set_text_json(k, key);
  add_member_json(o, k, value);
}

void add_member_json(json_value* o, json_value* key, json_value* value) { add_member(o, key, value); }
