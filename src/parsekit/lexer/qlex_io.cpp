// The stored form of a lexer.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

// Stores a lexer as 32-bit words and rebuilds it from them. Both directions start with a header
// and a cookie record: a lexer already met in the same stream is stored as a reference and comes
// back as the same pointer, otherwise a definition and the body follow. read_body takes the fields
// in exactly the order write_qlex emits them, so a change to one side needs the same change in the
// other. The indices are checked against their tables before index_qlex runs, and a lexer is
// returned only after that succeeds.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored words are read in place");

namespace {

constexpr const char* BAD_TYPE_TEXT = "Incorrect file type\n";
constexpr const char* BAD_VERSION_TEXT = "Unknown version\n";
// States the state array first has room for.
constexpr uint32_t STATE_ROOM = 1024;

// n words of the stream into a new array (room for at least one); null when the
// stream holds fewer.
uint32_t* read_words(FILE* f, uint32_t n) {
  // Callers take null as failure, so a count of zero still asks for 4 bytes. The product is 64-bit
  // because n * 4 can exceed 32 bits.
  return (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, n ? (uint64_t)n * 4 : 4);
}

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

bool all_below(const uint32_t* a, uint32_t from, uint32_t n, uint32_t bound) {
  for (uint32_t i = from; i < n; i++)
    if (a[i] >= bound) return false;
  return true;
}

// The body after the cookie record; null on failure (reported when the failure
// is this reader's own).
qlex* read_body(FILE* f) {
  // Zeroed so that a break at any step leaves the fields not yet read null or 0 when free_qlex
  // gets the partial lexer.
  qlex* x = (qlex*)alloc_zeroed_mem(sizeof(qlex));
  if (!x) return nullptr;
  bool ok = false, quiet = false;  // quiet: a nested reader has reported
  uint32_t flag, pool_words = 0;
  uint32_t* words = nullptr;
  do {
    if (!read_word(f, &flag) || flag > 1) break;
    if (flag == 1) {
      x->types = read_alph_o_fs(f);
      if (!x->types) {
        quiet = true;
        break;
      }
      add_ref_alph_o(x->types);
    }
    if (!read_word(f, &x->class_count)) break;
    if (!(x->classes = read_words(f, x->class_count))) break;
    if (!read_word(f, &x->text_id) || !read_word(f, &x->ignore_id)) break;
    uint32_t states;
    if (!read_word(f, &states) || !stream_may_hold(f, (uint64_t)states * 4)) break;
    // A stream of unknown length cannot vouch for the count: the state array
    // grows as the automata arrive, always ended by a null.
    uint32_t room = states < STATE_ROOM ? states : STATE_ROOM;
    if (!(x->states = (qlex_state**)alloc_zeroed_mem(((uint64_t)room + 1) * sizeof(qlex_state*)))) break;
    // state_count moves on only after its slot is filled, so it is the number of complete states
    // at any break. Those breaks leave only this loop, hence the test after it.
    for (; x->state_count < states; x->state_count++) {
      if (x->state_count == room) {
        // Doubles, capped at states, by a subtraction that cannot overflow: for 3000 states the
        // room goes 1024, 2048, 3000.
        uint32_t more = room > states - room ? states : 2 * room;
        qlex_state** grown = (qlex_state**)realloc_mem(x->states, ((uint64_t)more + 1) * sizeof(qlex_state*));
        if (!grown) break;
        // Slot room already holds the closing null, so clearing starts one past it and reaches the
        // new closing slot.
        memset(grown + room + 1, 0, (uint64_t)(more - room) * sizeof(qlex_state*));
        x->states = grown;
        room = more;
      }
      qlex_state* s = (qlex_state*)alloc_zeroed_mem(sizeof(qlex_state));
      if (!s) break;
      if (!(s->fso = read_internal_fsobject(f))) {
        free_mem(s);
        quiet = true;
        break;
      }
      x->states[x->state_count] = s;
    }
    if (x->state_count < states) break;
    uint32_t m;
    // Three rows of m words follow, 12 bytes per action.
    if (!read_word(f, &m) || !stream_may_hold(f, (uint64_t)m * 12)) break;
    x->action_count = m;
    if (!(x->next_states = read_words(f, m)) || !(x->token_types = read_words(f, m)) ||
        !(x->outputs = read_words(f, m)))
      break;
    if (!read_word(f, &x->output_count)) break;
    if (!(x->output_offsets = read_words(f, x->output_count))) break;
    if (!read_word(f, &x->pool_size)) break;
    if (!(words = read_words(f, x->pool_size))) break;
    if (!(x->pool = (char*)alloc_mem(x->pool_size ? x->pool_size : 1))) break;
    // Each pool byte is stored as a whole word; stopping at a value above 255 leaves pool_words
    // short, which the next test rejects.
    for (; pool_words < x->pool_size && words[pool_words] <= 255; pool_words++) x->pool[pool_words] = (char)words[pool_words];
    if (pool_words < x->pool_size) break;
    // With every offset below pool_size, a final NUL ends each output text inside the pool.
    if (x->pool_size && x->pool[x->pool_size - 1] != 0) break;
    // Index 0 holds no action: its words are never used.
    if (!all_below(x->next_states, 1, m, x->state_count)) break;
    if (!all_below(x->outputs, 1, m, x->output_count)) break;
    // An alphabet without a size function gives bound 0, so any action past index 0 is refused.
    if (x->types && !all_below(x->token_types, 1, m, x->types->size ? x->types->size(x->types) : 0)) break;
    if (!all_below(x->output_offsets, 0, x->output_count, x->pool_size)) break;
    if (!index_qlex(x)) {
      quiet = true;
      break;
    }
    ok = true;
  } while (false);
  free_mem(words);
  if (ok) return x;
  if (!quiet) report_error_text(ERR_ERROR, BAD_TYPE_TEXT);
  free_qlex(x, 0);
  return nullptr;
}

}  // namespace

void write_qlex(FILE* f, qlex* x) {
  write_header_stream(f, QLEX_TYPE, QLEX_VERSION);
  uint32_t cookie;
  if (find_cookie_file_cookies(f, x, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  write_definition_file_cookies(f, add_object_file_cookies(f, x));
  write_uint32_stream(f, x->types ? 1 : 0);
  if (x->types) write_alph_o(f, x->types);
  write_uint32_stream(f, x->class_count);
  write_uint32_block_stream(f, x->classes, x->class_count);
  write_uint32_stream(f, x->text_id);
  write_uint32_stream(f, x->ignore_id);
  write_uint32_stream(f, x->state_count);
  for (uint32_t i = 0; i < x->state_count; i++) FSO_write(x->states[i]->fso, f);
  write_uint32_stream(f, x->action_count);
  write_uint32_block_stream(f, x->next_states, x->action_count);
  write_uint32_block_stream(f, x->token_types, x->action_count);
  write_uint32_block_stream(f, x->outputs, x->action_count);
  write_uint32_stream(f, x->output_count);
  write_uint32_block_stream(f, x->output_offsets, x->output_count);
  write_uint32_stream(f, x->pool_size);
  // The cast stops sign extension where char is signed: byte 0xE9 would become 0xFFFFFFE9, which
  // read_body refuses.
  for (uint32_t i = 0; i < x->pool_size; i++) write_uint32_stream(f, (uint8_t)x->pool[i]);
}

qlex* read_qlex(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != QLEX_TYPE) {
    report_error_text(ERR_ERROR, BAD_TYPE_TEXT);
    return nullptr;
  }
  if (version != QLEX_VERSION) {
    report_error_text(ERR_ERROR, BAD_VERSION_TEXT);
    return nullptr;
  }
  int32_t body;
  uint32_t cookie = read_cookie_file_cookies(f, &body);
  if (!body) return (qlex*)get_kind_object_from_file_cookies(cookie, QLEX_TYPE, f);
  qlex* x = read_body(f);
  // Registered only once complete, so a later reference cannot reach a lexer that read_body has
  // freed.
  if (x) set_kind_object_file_cookies(cookie, x, QLEX_TYPE, f);
  return x;
}
