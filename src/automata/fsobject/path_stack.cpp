// Path stacks: the states and iterator copies of a depth-first path.
#include "automata/fsobject/path_stack.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Room a growing stack takes beyond what is asked.
constexpr uint32_t GROWTH = 30;

// Reallocates block from old_n to new_n items of size bytes, zeroing the new
// ones; null (block kept) when no memory.
void* grow_block(void* block, uint64_t old_n, uint64_t new_n, uint64_t size) {
  // The product is formed in 64 bits. The caller must store the returned pointer at once, since
  // the block may have moved and the old address is then dead.
  uint8_t* p = (uint8_t*)realloc_mem(block, new_n * size);
  if (p) memset(p + old_n * size, 0, (new_n - old_n) * size);
  return p;
}

}  // namespace

path_stack* new_path_stack_fso(uint32_t depth, fsobject* fso) {
  path_stack* s = (path_stack*)alloc_zeroed_mem(sizeof(path_stack));
  if (!s) return nullptr;
  s->iter_size = fso->sizeTransX(fso);
  s->capacity = depth;
  // A path of depth steps visits depth + 1 states, hence the extra entry. The sum is widened first
  // so that the largest depth does not wrap to zero.
  s->states = (uint32_t*)alloc_zeroed_mem(((uint64_t)depth + 1) * 4);
  s->iterators = (uint8_t*)alloc_zeroed_mem(((uint64_t)depth + 1) * s->iter_size);
  if (!s->states || !s->iterators) {
    // The record came zeroed, so its count is 0 and the release frees it whatever key is passed.
    release_path_stack_fso(s, 0);
    return nullptr;
  }
  return s;
}

void release_path_stack_fso(path_stack* stack, int32_t owner) {
  if (!stack) return;
  if (stack->refcount <= 1) {
    free_mem(stack->states);
    free_mem(stack->iterators);
    free_mem(stack);
  } else if (owner == stack->owner) {
    stack->refcount--;
  }
}

uint32_t grow_path_stack_fso(path_stack* stack, uint32_t n) {
  if (stack->capacity >= n) return 1;
  uint64_t old_n = (uint64_t)stack->capacity + 1, new_n = (uint64_t)n + GROWTH + 1;
  // The new capacity, n + 30, has to fit the 32-bit field, so an n above 4294967265 is refused
  // before either buffer is touched.
  if (new_n - 1 > UINT32_MAX) return 0;
  uint32_t* states = (uint32_t*)grow_block(stack->states, old_n, new_n, 4);
  if (!states) return 0;
  // Stored before the second reallocation is tried. If that one fails, capacity still has its old
  // value, which both buffers satisfy, and a later call can grow them again.
  stack->states = states;
  uint8_t* iterators = (uint8_t*)grow_block(stack->iterators, old_n, new_n, stack->iter_size);
  if (!iterators) return 0;
  stack->iterators = iterators;
  stack->capacity = (uint32_t)(new_n - 1);
  return 1;
}

// Example of the cycle test on 0, 1, 2, 3, 1, 2, 3: the saved state becomes 1 after one step and 3
// after two more. The path then meets 3 again at the sixth step and the descent gives up.
uint32_t descend_path_stack_fso(path_stack* stack, fsobject* fso, uint32_t state) {
  stack->length = 0;
  stack->states[0] = state;
  // A cycle is seen when the path meets a saved state again; the saved state
  // moves ahead at doubling distances, so the path runs at most twice round it.
  uint32_t saved = state, distance = 0, reach = 1;
  for (uint32_t i = 0;; i++) {
    // Growth comes before the cell's address is taken, because it may move the iterator buffer.
    if (stack->capacity < i + 2 && !grow_path_stack_fso(stack, i + 2)) return QB_ABSENT;
    fso_iter* t = fso->firstTransX(fso, (fso_iter*)iterator_path_stack(stack, i), state);
    // At a dead end length still counts the steps taken, so the path up to that state stays
    // readable.
    if (!t) return QB_ABSENT;
    state = fso->arrStateX(fso, t);
    stack->states[i + 1] = state;
    stack->length = i + 1;
    // The type is tested before the cycle, so a state of nonzero type ends the descent even when
    // it equals the saved one.
    if (uint32_t type = fso->stateType(fso, state)) return type;
    if (state == saved) return QB_ABSENT;
    if (++distance == reach) {
      saved = state;
      reach *= 2;
      distance = 0;
    }
  }
}

const char* sprint_path_stack_fso(d_string* out, d_string* scratch, path_stack* stack, fsobject* fso,
                                  const char* sep, const char* end) {
  reset_d_string(out);
  uint32_t d = fso->spaceDim(fso);
  alph_o* a0 = fso->getAlph(fso, 0);
  // A null alphabet is dealt with here, which lets the next test read a0->type when d is 1.
  if (d == 1 && (!a0 || a0->type == ALPH_BYTES)) {
    uint32_t eps = fso->props(fso)->epsilon[0];
    for (uint32_t i = 0; i < stack->length; i++) {
      uint32_t label = fso->labelX(fso, (fso_iter*)iterator_path_stack(stack, i), 0);
      if (label != eps) append_char_d_string(out, (char)label);
    }
    return out->buf;
  }
  if (d == 1 && a0->type == ALPH_INT_WEIGHTS) {
    uint32_t sum = 0;  // two's complement: the sum of signed labels
    // Unsigned addition wraps, so labels 5 and 0xFFFFFFFD (-3) add up to 2.
    for (uint32_t i = 0; i < stack->length; i++) sum += fso->labelX(fso, (fso_iter*)iterator_path_stack(stack, i), 0);
    append_printf_d_string(out, "%d", (int32_t)sum);
    return out->buf;
  }
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, d);
  // A null label array skips the loop, and the text stays empty.
  for (uint32_t i = 0; labels && i < stack->length; i++) {
    fso->labelsX(fso, labels, (fso_iter*)iterator_path_stack(stack, i));
    for (uint32_t b = 0; b < d; b++) {
      alph_o* a = fso->getAlph(fso, b);
      // A band without an alphabet, or a label its alphabet cannot spell, is printed as a plain
      // number.
      if (a && str_alph_o(a, scratch, labels[b]) != QB_ABSENT) append_d_string(out, scratch->buf);
      else append_printf_d_string(out, "%u", labels[b]);
      append_d_string(out, b + 1 < d ? sep : end);
    }
  }
  if (labels) free_labels_fso(labels, local);
  return out->buf;
}
