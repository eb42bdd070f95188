// Parser records, binding by name and the stored forms.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"

// Manages the lifetime and the stored form of a parser (qy) and of the table record it points to
// (qy_lri). Several parsers can share one record through its reference count. A stored record is
// read strictly in the order write_qy_lri writes it; read_body checks it as it goes and then has
// index_qy_lri build the lookup index, which is not stored. Callbacks are not stored either and
// must be set again after a read. Word blocks go straight from the stream into arrays, hence the
// byte order requirement.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored words are read in place");

namespace {

// The most cells (two per state and symbol) a table's index takes: 128 MiB.
constexpr uint64_t MAX_INDEX_CELLS = 1ull << 25;

// Table automata have two bands: symbols, then action codes.
constexpr uint32_t TABLE_BANDS = 2;

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

uint32_t* read_words(FILE* f, uint32_t n) {
  return (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, n ? (uint64_t)n * 4 : 4);
}

// The body after the head: null after a report.
qy_lri* read_body(FILE* f) {
  // Zeroed, so that a failure at any step can hand the half-filled record to free_qy_lri: members
  // not reached yet are null, and owner and refcount are 0.
  qy_lri* t = (qy_lri*)alloc_zeroed_mem(sizeof(qy_lri));
  if (!t) return nullptr;
  uint32_t word = 0, flag;
  bool ok = false, quiet = false;  // quiet: a nested reader has reported
  do {
    if (!read_word(f, &flag) || flag > 1) {
      word = flag;
      break;
    }
    if (flag == 1 && !(t->lexer = read_qlex(f))) {
      quiet = true;
      break;
    }
    if (t->lexer) t->lexer->refcount++;
    if (!read_word(f, &t->symbol_count) || !read_word(f, &flag) || flag > 1) break;
    if (flag == 1) {
      if (!(t->alphabet = read_alph_o_fs(f))) {
        quiet = true;
        break;
      }
      add_ref_alph_o(t->alphabet);
    }
    if (!read_word(f, &t->end_id) || !read_word(f, &t->root_id) || !read_word(f, &t->rule_count)) break;
    uint32_t n = t->rule_count;
    // Both ids must lie below the symbol count. Each rule still needs 12 bytes, one word each for
    // length, head and pass-through flag, so 1000 rules need 12000; this is asked before the count
    // sizes any array.
    if (t->end_id >= t->symbol_count || t->root_id >= t->symbol_count || n == 0 ||
        !stream_may_hold(f, (uint64_t)n * 12))
      break;
    if (!(t->rule_lengths = read_words(f, n)) || !(t->rule_heads = read_words(f, n))) break;
    bool heads_ok = true;
    for (uint32_t r = 0; r < n; r++) heads_ok &= t->rule_heads[r] < t->symbol_count;
    if (!heads_ok) break;
    if (!(t->action_names = read_static_d_strings(f))) {
      quiet = true;
      break;
    }
    // Name lookups run over rule numbers up to rule_count, so there must be exactly one name per
    // rule.
    if (t->action_names->count != n) break;
    uint32_t* flags = read_words(f, n);
    if (!flags || !(t->pass_through = (uint8_t*)alloc_mem(n)) ||
        !(t->actions = (qy_action_fn*)alloc_zeroed_mem((uint64_t)n * sizeof(qy_action_fn)))) {
      free_mem(flags);
      break;
    }
    bool flags_ok = true;
    for (uint32_t r = 0; r < n; r++) {
      // Tested on the full word: 256 cut down to a byte would pass as 0.
      flags_ok &= flags[r] <= 1;
      t->pass_through[r] = (uint8_t)flags[r];
    }
    free_mem(flags);
    if (!flags_ok) break;
    if (!(t->table = read_internal_fsobject(f))) {
      quiet = true;
      break;
    }
    word = t->table->fso_type_code;
    if (word != FSO_MUL_L4 || t->table->spaceDim(t->table) != TABLE_BANDS) break;
    if (!index_qy_lri(t)) {
      quiet = true;
      break;
    }
    ok = true;
  } while (false);
  if (ok) return t;
  if (!quiet) REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", word);
  free_qy_lri(t, 0);
  return nullptr;
}

}  // namespace

qy* new_qy(qy_lri* tables) {
  qy* p = (qy*)alloc_zeroed_mem(sizeof(qy));
  if (!p) return nullptr;
  p->tables = tables;
  if (tables) tables->refcount++;
  return p;
}

// Counts of 0 and 1 both mean the last holder. A call with the wrong owner changes nothing.
void free_qy(qy* parser, int32_t owner) {
  if (!parser || owner != parser->owner) return;
  if (parser->refcount >= 2) {
    parser->refcount--;
    return;
  }
  if (parser->tables) free_qy_lri(parser->tables, parser->tables->owner);
  free_mem(parser);
}

// A record fresh from read_qy_lri or build_qy_lri has count 0 and each parser adds one. With two
// parsers the first release lowers 2 to 1 and the second destroys the record.
void free_qy_lri(qy_lri* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->lexer) free_qlex(t->lexer, t->lexer->owner);
  if (t->alphabet) release_alph_o(t->alphabet, 0);
  free_mem(t->rule_lengths);
  free_mem(t->rule_heads);
  if (t->action_names) free_static_d_strings(t->action_names, (int32_t)t->action_names->owner);
  free_mem(t->actions);
  free_mem(t->pass_through);
  release_or_destroy_fso(t->table);
  free_mem(t->index);
  free_mem(t);
}

// Maps (state, label) to (action code, target state) in two passes over the transitions: the first
// finds the row width, the second fills the cells. Returns 0 when the iterator or memory is
// lacking, leaving an earlier index in place. A return of 1 can still mean a null index.
uint32_t index_qy_lri(qy_lri* t) {
  fsobject* fso = t->table;
  uint32_t n = fso->nb_states;
  // Labels beyond the symbol count (a stored table's) widen the rows.
  // 64 bits: a stored label of 0xFFFFFFFF would wrap a 32-bit width to 0.
  uint64_t width = t->symbol_count;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* x = fso->firstTransX(fso, it, s); x; x = fso->nextTransX(fso, x)) {
      uint32_t label = fso->labelX(fso, x, 0);
      if (label >= width) width = (uint64_t)label + 1;
    }
  // A stored table's labels and symbol count are only words of the file: rows
  // wider than any grammar needs would ask for gigabytes. Such a table gets no
  // index, and the driver looks its transitions up in the table itself.
  if (width > MAX_INDEX_CELLS || (width && n > MAX_INDEX_CELLS / 2 / width)) {
    // The limit leaves room for 16777216 entries, so rows of 1000 labels allow 16777 states. An
    // earlier index is dropped too, so that none is left behind for a table that gets none.
    fso->freeTransX(fso, it);
    free_mem(t->index);
    t->index = nullptr;
    t->index_width = 0;
    return 1;
  }
  uint64_t cells = (uint64_t)n * width * 2;
  uint32_t* index = (uint32_t*)alloc_mem((cells ? cells : 1) * 4);
  if (!index) {
    fso->freeTransX(fso, it);
    return 0;
  }
  // Only the code cell marks an entry as empty; the target cell beside it stays unset until a
  // transition fills both.
  for (uint64_t i = 0; i < cells; i += 2) index[i] = QB_ABSENT;
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* x = fso->firstTransX(fso, it, s); x; x = fso->nextTransX(fso, x)) {
      // Rows are states and columns are labels, two cells per entry: with width 10, state 2 and
      // label 4 start at cell 2 * (2 * 10 + 4) = 48.
      uint32_t* e = index + 2 * ((uint64_t)s * width + fso->labelX(fso, x, 0));
      if (e[0] != QB_ABSENT) continue;  // the first transition of a label counts
      e[0] = fso->labelX(fso, x, 1);
      e[1] = fso->arrStateX(fso, x);
    }
  fso->freeTransX(fso, it);
  free_mem(t->index);
  t->index = index;
  t->index_width = (uint32_t)width;
  return 1;
}

// The callback is kept in the tables, so it applies to every parser that shares them.
uint32_t set_accept_callback_qy(qy* parser, qy_action_fn callback) {
  if (!parser || !parser->tables) {
    report_error_text(ERR_ERROR, "Unable to assign the acceptance callback to qy.");
    return 0;
  }
  set_accept_callback_qy_lri(parser->tables, callback);
  return 1;
}

void set_accept_callback_qy_lri(qy_lri* tables, qy_action_fn callback) { tables->accept = callback; }

// Every rule with this action name gets fn, so one call serves rules that share an action. A name
// that no rule has is reported and changes nothing.
void map_callback_to_name_qy_lri(qy_lri* t, const char* name, qy_action_fn fn) {
  bool found = false;
  for (uint32_t r = 0; r < t->rule_count; r++) {
    const char* own = get_static_d_strings(r, t->action_names);
    if (own && strcmp(own, name) == 0) {
      t->actions[r] = fn;
      found = true;
    }
  }
  if (!found) REPORT_ERROR(ERR_ERROR, "Unable to map callback \"%s\" to any known name.\n", name);
}

void write_qy_lri(FILE* f, qy_lri* t) {
  write_header_stream(f, QY_LRI_TYPE, QY_LRI_VERSION);
  write_uint32_stream(f, t->lexer ? 1 : 0);
  if (t->lexer) write_qlex(f, t->lexer);
  write_uint32_stream(f, t->symbol_count);
  write_uint32_stream(f, t->alphabet ? 1 : 0);
  if (t->alphabet) write_alph_o(f, t->alphabet);
  write_uint32_stream(f, t->end_id);
  write_uint32_stream(f, t->root_id);
  write_uint32_stream(f, t->rule_count);
  write_uint32_block_stream(f, t->rule_lengths, t->rule_count);
  write_uint32_block_stream(f, t->rule_heads, t->rule_count);
  write_static_d_strings(f, t->action_names);
  for (uint32_t r = 0; r < t->rule_count; r++) write_uint32_stream(f, t->pass_through[r]);
  t->table->write(t->table, f);
}

// The tag is tested before the version, so a foreign stream is reported as the wrong type whatever
// its version. The first holder must add its own reference.
qy_lri* read_qy_lri(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != QY_LRI_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != QY_LRI_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  return read_body(f);
}

void write_qy(FILE* f, qy* parser) {
  write_header_stream(f, QY_TYPE, QY_VERSION);
  if (parser->tables) write_qy_lri(f, parser->tables);
}

qy* read_qy(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != QY_TYPE) {
    report_error_text(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  if (version != QY_VERSION) {
    report_error_text(ERR_ERROR, "Unknown version\n");
    return nullptr;
  }
  qy* parser = new_qy(nullptr);
  if (!parser) return nullptr;
  // A parser written without tables ends here.
  int c = fgetc(f);
  if (c == EOF) return parser;
  // The byte read to test for the end belongs to the header of the tables, so it goes back before
  // they are read.
  ungetc(c, f);
  if ((parser->tables = read_qy_lri(f))) parser->tables->refcount++;
  return parser;
}
