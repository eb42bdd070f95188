// alph_chain: members, cumulative sizes, the stored form and the alph_o cells.
#include "automata/alp4/alph_chain.h"

#include "automata/alph_o_fs/alph_o_fs.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t FIRST_ROOM = 10;
// Least bytes a stored member takes: 8533, version, the cookie pair.
constexpr uint64_t MIN_MEMBER_BYTES = 16;
// Chains stored inside the members of chains being read, at most: each level
// takes a few dozen bytes, so a hostile file could otherwise nest deep enough
// to exhaust the stack.
constexpr uint32_t MAX_NESTED_CHAINS = 32;

thread_local uint32_t chains_being_read = 0;

inline alph_o* member(const alph_chain* c, uint32_t i) { return (alph_o*)get_ptr_array(c->members, i); }

// Total size of the members before i.
inline uint32_t before(const alph_chain* c, uint32_t i) { return i ? (uint32_t)get_int_array(c->sizes, i - 1) : 0; }

inline uint32_t size_of(alph_o* a) { return a && a->size ? a->size(a) : 0; }

void hold(alph_chain* c, alph_o* a) {
  if (a && a->owner == c->owner) add_ref_alph_o(a);
}

void give_back(alph_chain* c, alph_o* a) {
  if (a && a->owner == c->owner) release_alph_o(a, c->owner);
}

uint32_t find_in(alph_o* a, const char* text) { return a && a->find ? a->find(a, text, nullptr) : QB_ABSENT; }

alph_chain* incorrect_file(alph_chain* c) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  if (c) {
    c->refcount = 0;
    release_alph_chain(c, c->owner);
  }
  return nullptr;
}

// ---- the alph_o cells

inline alph_chain* chain_of(alph_o* a) { return (alph_chain*)a->impl; }

uint32_t size_cell(alph_o* a) {
  alph_chain* c = chain_of(a);
  return c->nb_members ? before(c, c->nb_members) : 0;
}

uint32_t add_cell(alph_o* a, const char* text) {
  alph_chain* c = chain_of(a);
  if (c->nb_members == 0) return QB_ABSENT;
  uint32_t last = c->nb_members - 1;
  for (uint32_t i = 0; i < last; i++) {
    uint32_t id = find_in(member(c, i), text);
    if (id != QB_ABSENT) return id + before(c, i);
  }
  alph_o* m = member(c, last);
  const uint32_t base = before(c, last);
  // The last member's add finds a text it holds, so a text every member lacks
  // is looked up once there, not found and then added; an id at the member's
  // recorded size is a new one. A member that adds nothing (a read-only one)
  // may still hold the text.
  uint32_t id = m && m->add ? m->add(m, text) : QB_ABSENT;
  if (id != QB_ABSENT) {
    uint32_t held = (uint32_t)get_int_array(c->sizes, last);
    if (id + base >= held) set_int_array(c->sizes, last, (int32_t)(held + 1));
    return id + base;
  }
  id = find_in(m, text);
  return id == QB_ABSENT ? QB_ABSENT : id + base;
}

uint32_t find_cell(alph_o* a, const char* text, scratch_pool*) {
  alph_chain* c = chain_of(a);
  for (uint32_t i = 0; i < c->nb_members; i++) {
    uint32_t id = find_in(member(c, i), text);
    if (id != QB_ABSENT) return id + before(c, i);
  }
  return QB_ABSENT;
}

// The member whose range holds id, or nb_members.
uint32_t member_of(alph_chain* c, uint32_t id) {
  uint32_t i = 0;
  while (i < c->nb_members && (uint32_t)get_int_array(c->sizes, i) <= id) i++;
  return i;
}

uint32_t str_buf_cell(alph_o* a, char* buf, uint32_t n, uint32_t id) {
  alph_chain* c = chain_of(a);
  uint32_t i = member_of(c, id);
  alph_o* m = i < c->nb_members ? member(c, i) : nullptr;
  if (!m || !m->str_buf) return QB_ABSENT;
  m->str_buf(m, buf, n, id - before(c, i));
  return 0;
}

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) {
  alph_chain* c = chain_of(a);
  uint32_t i = member_of(c, id);
  alph_o* m = i < c->nb_members ? member(c, i) : nullptr;
  if (!m || !m->str) return QB_ABSENT;
  m->str(m, out, id - before(c, i));
  return 0;
}

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_CHAIN_TYPE);
  write_alph_chain(f, chain_of(a));
}

void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_alph_chain(chain_of(a), owner);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

}  // namespace

alph_chain* new_alph_chain(void) {
  alph_chain* c = (alph_chain*)alloc_zeroed_mem(sizeof(alph_chain));
  if (!c) return nullptr;
  c->members = new_ptr_array(FIRST_ROOM);
  c->sizes = new_int_array(FIRST_ROOM);
  if (!c->members || !c->sizes) {
    release_alph_chain(c, 0);
    return nullptr;
  }
  return c;
}

uint32_t set_base_alph_chain(alph_chain* c, alph_o* a) {
  alph_o* old = member(c, 0);
  if (old != a) {
    if (a && !set_ptr_array(c->members, 0, a)) return 0;
    if (!a) set_ptr_array(c->members, 0, nullptr);
    give_back(c, old);
    hold(c, a);
  }
  if (c->nb_members == 0) c->nb_members = 1;
  uint32_t total = 0;
  for (uint32_t i = 0; i < c->nb_members; i++) {
    total += size_of(member(c, i));
    if (!set_int_array(c->sizes, i, (int32_t)total)) return 0;
  }
  return 1;
}

uint32_t append_alph_chain(alph_chain* c, alph_o* a) {
  uint32_t n = c->nb_members;
  if (n == 0 || !set_ptr_array(c->members, n, a) ||
      !set_int_array(c->sizes, n, (int32_t)(size_of(a) + before(c, n))))
    return 0;
  hold(c, a);
  c->nb_members = n + 1;
  return 1;
}

uint32_t clear_last_alph_chain(alph_chain* c) {
  if (c->nb_members == 0) return 0;
  uint32_t last = c->nb_members - 1;
  alph_o* m = member(c, last);
  if (m) clear_alph_o(m);
  set_int_array(c->sizes, last, (int32_t)(before(c, last) + size_of(m)));
  return 1;
}

void release_alph_chain(alph_chain* c, int32_t owner) {
  if (!c || owner != c->owner) return;
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  for (uint32_t i = 0; i < c->nb_members; i++) give_back(c, member(c, i));
  free_array(c->members);
  free_array(c->sizes);
  free_mem(c);
}

void write_alph_chain(FILE* f, alph_chain* c) {
  write_header_stream(f, ALPH_CHAIN_TAG, ALPH_CHAIN_VERSION);
  uint32_t cookie;
  if (find_cookie_file_cookies(f, c, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  write_definition_file_cookies(f, add_object_file_cookies(f, c));
  write_uint32_stream(f, c->nb_members);
  for (uint32_t i = 0; i < c->nb_members; i++) write_uint32_stream(f, (uint32_t)get_int_array(c->sizes, i));
  for (uint32_t i = 1; i < c->nb_members; i++) write_alph_o(f, member(c, i));
}

alph_chain* read_alph_chain(alph_o* base, FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != ALPH_CHAIN_TAG) return incorrect_file(nullptr);
  if (version != ALPH_CHAIN_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  int32_t definition;
  uint32_t cookie = read_cookie_file_cookies(f, &definition);
  if (!definition) return (alph_chain*)get_kind_object_from_file_cookies(cookie, ALPH_CHAIN_TAG, f);
  uint32_t n;
  if (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, (uint64_t)n * 4 + (n ? n - 1 : 0) * MIN_MEMBER_BYTES))
    return incorrect_file(nullptr);
  if (chains_being_read >= MAX_NESTED_CHAINS) return incorrect_file(nullptr);
  alph_chain* c = new_alph_chain();
  if (!c) return nullptr;
  // The arrays grow as the entries arrive.
  for (uint32_t i = 0; i < n; i++) {
    uint32_t size;
    if (!read_uint32_checked_stream(f, &size)) return incorrect_file(c);
    if (!set_int_array(c->sizes, i, (int32_t)size)) {
      release_alph_chain(c, 0);
      return nullptr;
    }
  }
  for (uint32_t i = 1; i < n; i++) {
    chains_being_read++;
    alph_o* m = read_alph_o_fs(f);
    chains_being_read--;
    // Held before it is stored: a member the chain cannot keep is given
    // back, which frees one read here and leaves one shared by the stream.
    if (m) hold(c, m);
    if (!m || !set_ptr_array(c->members, i, m)) {
      if (m) give_back(c, m);
      release_alph_chain(c, 0);
      return nullptr;
    }
    c->nb_members = i + 1;
  }
  c->nb_members = n;
  if (base && !set_base_alph_chain(c, base)) {
    release_alph_chain(c, 0);
    return nullptr;
  }
  set_kind_object_file_cookies(cookie, c, ALPH_CHAIN_TAG, f);
  return c;
}

alph_o* init_alph_chain(alph_chain* c) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_CHAIN_TYPE;
  a->owner = c->owner;
  a->impl = c;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str_buf = str_buf_cell;
  a->str = str_cell;
  a->write = write_cell;
  a->release = release_cell;
  if (c->owner == 0) c->refcount++;
  return a;
}
