// The numbered-dictionary builder: chunks, the merge stack and its temporary files.
#include "automata/at_l13/dicnum_builder.h"

#include "containers/hash/hash_lset.h"
#include "containers/stack/stack.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_list_internal.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_copy.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/named_stream.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Turns a list of lines into one automaton by building a tree per chunk and merging the trees on a
// stack. Each chunk is pushed at level 0, then push_dicnum_stack merges while the two top levels
// are equal; at the end of input a final call folds what remains into one entry. The low-memory
// option decides for the whole build where automata come from, how they are given back and whether
// stack entries wait in memory or in files. A file belongs to a stack position, not to an
// automaton, and is rewritten when that position is used again.
constexpr uint32_t WORK_BLOCK_BYTES = 10000;
constexpr uint32_t MERGE_PAIR_TABLE = 10000;
constexpr uint32_t BARE_AT_L13_TAG = 106;
constexpr uint32_t BARE_AT_L13_KIND = 24;

// Makes only the pieces that are absent, so it can be called again after a partial failure or
// after drop_work.
bool make_work(dicnum_builder* b) {
  if (!b->work) b->work = new_plmr(WORK_BLOCK_BYTES);
  if (!b->keys) b->keys = new_plmr(WORK_BLOCK_BYTES);
  if (!b->pairs) b->pairs = new_hash_lpair(MERGE_PAIR_TABLE);
  return b->work && b->keys && b->pairs;
}

void drop_work(dicnum_builder* b) {
  free_plmr(b->work);
  free_plmr(b->keys);
  free_hash_lpair(b->pairs);
  // Cleared pointers let make_work see what to rebuild and keep a second drop_work, as at release,
  // from freeing the same blocks twice.
  b->work = b->keys = nullptr;
  b->pairs = nullptr;
}

// An automaton for a chunk or a merge: fresh with the low-memory option, else pooled.
at_l13* take_automaton(dicnum_builder* b) {
  return b->low_memory ? init_at_l13(LIST_CHUNK_CAPACITY) : take_at_l13_pool(b->pool);
}

// Must mirror take_automaton: a pooled automaton goes back to the pool, a fresh or file-loaded one
// is released.
void give_back(dicnum_builder* b, at_l13* a) {
  if (!a) return;
  if (b->low_memory) release_at_l13(a, 0);
  else recycle_at_l13_pool(b->pool, a);
}

const char* file_name(dicnum_stack* stack, uint32_t position) { return get_d_strings(nullptr, stack->names, position); }

// Writes a as a bare at_l13 file of its stack position, naming the position's
// file the first time. False after the report.
bool write_entry_file(dicnum_stack* stack, uint32_t position, at_l13* a) {
  FILE* f = nullptr;
  // Positions are filled without gaps, so a position above highest is exactly highest + 1 and has
  // no name yet. The cast keeps the comparison signed, as highest starts at -1.
  if ((int32_t)position > stack->highest) {
    d_string* name = new_d_string(64);
    if (name && create_temp_file(name, &f, nullptr) == 0) {
      if (set_d_strings(stack->names, position, name->buf)) {
        stack->highest = (int32_t)position;
      } else {
        // Without a stored name the release loop could not find this file, so it is removed here.
        close_file_cookies(f);
        remove_file(name->buf);
        f = nullptr;
      }
    }
    if (!f) REPORT_ERROR(ERR_ERROR, "%s: cannot open temporary file for writing\n", name ? name->buf : "");
    free_d_string(name);
    if (!f) return false;
  } else {
    f = open_stream(file_name(stack, position), "wb");
    if (!f) {
      REPORT_ERROR(ERR_ERROR, "%s: cannot open temporary file for writing\n", file_name(stack, position));
      return false;
    }
  }
  write_header_stream(f, BARE_AT_L13_TAG, BARE_AT_L13_KIND);
  write_at_l13(f, a);
  close_file_cookies(f);
  return true;
}

// Pushes a with its level; with files, a goes to its position's file and is released.
bool push_entry(dicnum_builder* b, at_l13* a, int32_t level) {
  dicnum_stack* stack = &b->stack;
  if (stack->use_files) {
    bool written = write_entry_file(stack, get_count_stack(stack->automata), a);
    // Released whether or not the write succeeded, so the caller must not touch a after
    // push_entry. The null pushed instead tells pop_entry to read the file.
    release_at_l13(a, 0);
    if (!written) return false;
    a = nullptr;
  }
  push_ptr_stack(stack->automata, a);
  push_int_stack(stack->levels, level);
  return true;
}

// Pops the top entry, read back from its file when it waits there; null after
// the reader's report.
at_l13* pop_entry(dicnum_stack* stack, int32_t* level) {
  // Taken before the pop, which lowers the count; the stack must not be empty.
  uint32_t position = get_count_stack(stack->automata) - 1;
  at_l13* a = (at_l13*)pop_ptr_stack(stack->automata);
  *level = pop_int_stack(stack->levels);
  if (!a) a = load_at_l13(file_name(stack, position));
  return a;
}

// The union of first and second, minimized; the inputs are given back.
at_l13* merge(dicnum_builder* b, at_l13* first, at_l13* second) {
  at_l13* out = take_automaton(b);
  if (b->low_memory) {
    // The builder's shared table was freed by drop_work under this option, so each merge makes and
    // frees its own.
    hash_lpair* pairs = new_hash_lpair(MERGE_PAIR_TABLE);
    bool complete = out && pairs && union_l13_buff(out, first, second, pairs) == 1;
    free_hash_lpair(pairs);
    give_back(b, first);
    give_back(b, second);
    if (out && !complete) {
      give_back(b, out);
      return nullptr;
    }
    if (out) minimize_at_l13(out, 0, nullptr, nullptr);
    return out;
  }
  bool complete = out && union_l13_buff(out, first, second, b->pairs) == 1;
  give_back(b, first);
  give_back(b, second);
  if (out && !complete) {
    give_back(b, out);
    return nullptr;
  }
  reset_plmr(b->work);
  reset_plmr(b->keys);
  if (out) minimize_at_l13(out, 0, b->work, b->keys);
  return out;
}

// Adds one input line to a by the builder's mode.
void add_line(dicnum_builder* b, at_l13* a, const d_string* line, d_string* word) {
  uint32_t value;
  list_line kind = parse_list_line(word, &value, line, b->mode, b->separator, true);
  if (kind == list_line::empty) return;
  if (kind == list_line::no_separator) {
    REPORT_ERROR(ERR_ERROR, "Input line incorrectly formatted, separator \"%c\" missing:\n----\n  %s\n----\n",
                 (int)b->separator, line->buf);
    // Mode 0 drops the line. Otherwise the whole line is decoded afresh as the word and gets the
    // fixed value, replacing whatever the failed parse left.
    if (b->mode == 0) return;
    decode_list_word(word, line, b->mode);
    value = LIST_WORD_VALUE;
  }
  // The path starts at state 0, which must already exist in a.
  add_path_tree_atl13(a, 0, word->buf, value);
}

// The dictionary of an input without lines: state 0 alone.
at_l13* empty_dictionary() {
  at_l13* a = init_at_l13(1);
  if (!a) return nullptr;
  add_state_atl13(a);
  set_chunk_flags(a->props);
  return a;
}

// The builder's answer, owned by the caller: a pooled automaton is copied out
// of the pool, whose release would free it.
at_l13* hand_over(dicnum_builder* b, at_l13* a) {
  // Under this option the automaton was never in the pool, so it can go to the caller without a
  // copy.
  if (b->low_memory) return a;
  at_l13* copy = copy_at_l13(nullptr, a);
  if (copy) copy_props_fso(copy->props, a->props);
  recycle_at_l13_pool(b->pool, a);
  return copy;
}

}  // namespace

dicnum_builder* new_dicnum_builder(void) {
  dicnum_builder* b = (dicnum_builder*)alloc_zeroed_mem(sizeof(dicnum_builder));
  if (!b) return nullptr;
  b->chunk = DICNUM_DEFAULT_CHUNK;
  b->separator = ',';
  b->mode = 1;
  // Set before the first allocation that can fail, so that release_dicnum_builder finds no files
  // to delete. The zeroed owner matches the 0 passed there.
  b->stack.highest = -1;
  b->stack.automata = new_ptr_stack(16);
  b->stack.levels = new_int_stack(16);
  b->stack.names = new_d_strings(16);
  b->pool = new_at_l13_pool();
  if (!b->stack.automata || !b->stack.levels || !b->stack.names || !b->pool || !make_work(b)) {
    release_dicnum_builder(b, 0);
    return nullptr;
  }
  return b;
}

void set_separator_dicnum_builder(dicnum_builder* b, uint8_t separator) { b->separator = separator; }

void set_chunk_dicnum_builder(dicnum_builder* b, uint32_t lines) { b->chunk = lines; }

void set_mode_dicnum_builder(dicnum_builder* b, int32_t mode) { b->mode = mode; }

// Choose the option before building: give_back goes by the current setting, not by where an
// automaton came from. A failed make_work is not reported here, but lst_tvf_atl13_buff tries again
// and returns null if it still fails.
void set_option_dicnum_builder(dicnum_builder* b, int32_t value) {
  b->low_memory = value;
  b->stack.use_files = value;
  if (value) drop_work(b);
  else make_work(b);
}

int32_t set_file_dicnum_builder(dicnum_builder* b, const char* path) {
  if (b->input) close_named_stream(b->input);
  b->input = open_named_stream(path, "r");
  if (!b->input) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return 0;
  }
  return 1;
}

int32_t push_dicnum_stack(dicnum_stack* stack, int32_t final, dicnum_builder* b) {
  // After three chunks the levels are 1, 0; a fourth gives 1, 0, 0, which becomes 1, 1 and then 2.
  // With final set, levels 2, 1, 0 fold regardless of equality: 0 and 1 give 1, then 1 and 2 give
  // 2.
  while (get_count_stack(stack->levels) >= 2 &&
         (final || peek_int_stack(stack->levels, 0) == peek_int_stack(stack->levels, 1))) {
    int32_t level, below;
    // The top entry holds the later lines and is the union's first input, so its nonzero value
    // wins: a word with 7 in the lower entry and 3 in the top one gets 3.
    at_l13* first = pop_entry(stack, &level);
    if (!first) return 0;
    at_l13* second = pop_entry(stack, &below);
    if (!second) {
      give_back(b, first);
      return 0;
    }
    at_l13* merged = merge(b, first, second);
    if (!merged || !push_entry(b, merged, level + 1)) return 0;
  }
  return 1;
}

at_l13* lst_tvf_atl13_buff(dicnum_builder* b) {
  if (!b->input || !b->input->stream || (!b->low_memory && !make_work(b))) return nullptr;
  FILE* in = b->input->stream;
  uint32_t chunk = b->chunk ? b->chunk : 1;
  d_string* line = new_d_string(1024);
  d_string* word = new_d_string(256);
  bool ok = line && word;
  uint32_t total = 0;
  at_l13* a = nullptr;
  progress_builders(0);
  while (ok) {
    a = take_automaton(b);
    if (!a) {
      ok = false;
      break;
    }
    // A pooled automaton may hold earlier content, and add_line needs state 0 to be present.
    clear_at_l13(a);
    add_state_atl13(a);
    uint32_t lines = 0;
    while (lines < chunk && read_line_d_string(line, in)) {
      // Empty lines count too, so an input of blank lines still pushes a chunk holding state 0
      // alone.
      lines++;
      add_line(b, a, line, word);
    }
    // An input that ends exactly on a chunk boundary costs one more, unused automaton, which is
    // given back after the loop.
    if (!lines) break;
    set_chunk_flags(a->props);
    total += chunk;
    progress_builders(total);
    ok = push_entry(b, a, 0) && push_dicnum_stack(&b->stack, 0, b);
    // push_entry has taken the automaton, so the give_back after the loop must not see it.
    a = nullptr;
  }
  give_back(b, a);
  progress_done_builders();
  free_d_string(line);
  free_d_string(word);
  if (!ok || !push_dicnum_stack(&b->stack, 1, b)) return nullptr;
  at_l13* result;
  if (is_empty_stack(b->stack.levels)) {
    result = empty_dictionary();
  } else {
    int32_t level;
    result = pop_entry(&b->stack, &level);
    if (result) result = hand_over(b, result);
  }
  if (result) result->props->subsequential[0] = FSO_YES;
  return result;
}

void release_dicnum_builder(dicnum_builder* b, int32_t owner) {
  if (!b || owner != b->owner) return;
  // A count of 0 or 1 both mean the last reference, so a new builder with count 0 is freed by its
  // first matching release.
  if (b->refcount > 1) {
    b->refcount--;
    return;
  }
  if (b->input) close_named_stream(b->input);
  // Entries held in memory are pooled: the pool's release frees them.
  free_stack(b->stack.automata);
  free_stack(b->stack.levels);
  if (b->stack.names) {
    // Runs before the names are freed, since file_name reads them; highest is included, and -1
    // skips the loop.
    for (int32_t p = 0; p <= b->stack.highest; p++) remove_file(file_name(&b->stack, (uint32_t)p));
    free_d_strings(b->stack.names, 0);
  }
  drop_work(b);
  release_at_l13_pool(b->pool, 0);
  free_mem(b);
}
