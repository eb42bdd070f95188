// Word-list dictionaries: the stored forms of at_dir_13 and at_tab_l13 (bare
// and inside FSO streams), their memory images, and list files built into
// at_l13 automata and converted to both forms. An image input is the
// selector, the 8-byte address the image was written at, then the image. A
// list input is the selector, a mode byte, then the lines. Every dictionary
// read, rebuilt or built is written, read back and written again, bare and as
// an FSO: both forms must be equal.
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"

namespace {

// Obtains word-list dictionaries from streams, memory images or text lists and puts them through
// lookups, a record check and a walk over their states. The first input byte selects the reader:
// image kinds go to rebuild_one, which works on the bytes directly, and the others go to read_one
// with a stream. use_dir and use_tab test the bare forms, while walk sees the same data through
// the fsobject interface. Once a dictionary is wrapped as an fsobject, releasing the wrapper
// releases the dictionary too.
enum reader : uint32_t { AT_DIR_13, AT_TAB_L13, FSO_STREAM, AT_DIR_13_IMAGE, AT_TAB_L13_IMAGE, LIST, READERS };

// "ab", "abc" and "b" are words of sample, and "a" is a mere prefix there. The last two strings
// hold bytes outside the letters, and 0xff and 0xfe are negative where plain char is signed.
const char* const WORDS[] = {"", "a", "ab", "abc", "b", "zz", "\x01", "\xff\xfe"};

// Walks the states reachable from 0 (at most 4096) through the iterator slots.
void walk(fsobject* fso) {
  // One iterator block serves the whole walk: firstTransX restarts it for each state, and it is
  // freed once at the end.
  fso_iter* it = fso->getTransX(fso);
  // No visited set is kept, so a state reached by two paths is queued twice, and a cycle in a
  // damaged automaton would go on for ever. The size limit in both loops is what ends the walk.
  std::vector<uint32_t> queue{0};
  for (size_t i = 0; i < queue.size() && queue.size() < 4096; i++) {
    (void)fso->stateType(fso, queue[i]);
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t && queue.size() < 4096; t = fso->nextTransX(fso, t)) {
      uint32_t label;
      fso->labelsX(fso, &label, t);
      queue.push_back(fso->arrStateX(fso, t));
    }
  }
  fso->freeTransX(fso, it);
  (void)count_transitions_fso(fso);
  fuzz::check_fso(fso);
}

void use_dir(at_dir_13* d) {
  fuzz::check_record(d, read_at_dir_13, write_at_dir_13, [](at_dir_13* x) { release_at_dir_13(x, 0); });
  uint32_t length;
  for (const char* w : WORDS) {
    (void)isin_num_at_dir_13(w, d);
    (void)longest_prefix_at_dir_13(&length, w, d);
    (void)longest_suffix_at_dir_13(&length, w, d);
  }
}

void use_tab(at_tab_l13* t) {
  fuzz::check_record(t, read_at_tab_l13, write_at_tab_l13, [](at_tab_l13* x) { release_at_tab_l13(x, 0); });
  for (const char* w : WORDS) (void)follow_string_at_tab_l13(w, t);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case AT_DIR_13:
      if (at_dir_13* d = read_at_dir_13(f)) {
        use_dir(d);
        // From here on the wrapper owns d, so releaseFSO is the one release. The LIST branch makes
        // no wrapper and releases its dictionaries itself.
        fsobject* fso = fso_from_at_dir_13(d);
        walk(fso);
        fso->releaseFSO(fso, 0);
      }
      break;
    case AT_TAB_L13:
      if (at_tab_l13* t = read_at_tab_l13(f)) {
        use_tab(t);
        fsobject* fso = fso_from_at_tab_l13(t);
        walk(fso);
        fso->releaseFSO(fso, 0);
      }
      break;
    case FSO_STREAM: {
      // Only the two formats of this target: other codes belong to other readers.
      uint8_t code[4];
      if (fread(code, 1, 4, f) != 4) break;
      // The code is put together from the lowest byte up, so 01 02 00 00 gives 0x0201 on any host.
      // The last byte is widened before the shift because a value of 0x80 or more would not fit a
      // signed int.
      uint32_t type = code[0] | code[1] << 8 | code[2] << 16 | (uint32_t)code[3] << 24;
      if (type != FSO_AT_DIR_13 && type != FSO_AT_TAB_L13) break;
      // The format lookup is used without a null test because the line above lets just two known
      // codes through. The stream now stands behind the code.
      fsobject* fso = find_fso_format(type)->blank();
      if (fso && fso->read(fso, f)) {
        walk(fso);
        fso->releaseFSO(fso, 0);
      } else if (fso) {
        // A blank object whose read failed holds no dictionary, so it goes through destroy and not
        // through releaseFSO.
        fso->destroy(fso);
      }
      break;
    }
    case LIST: {
      // The builder's pieces at the size of a fuzz input: two chunks, each
      // minimized, then their union minimized again.
      int32_t mode = getc(f);
      if (mode == EOF) break;
      at_l13* first = init_at_l13(16);
      at_l13* second = init_at_l13(16);
      lst_atl13_buff(first, f, 1, ',', 8, mode % 5);
      minimize_at_l13(first, 0, nullptr, nullptr);
      // Both calls read from the same stream, so this one goes on where the first stopped.
      lst_atl13_buff(second, f, (mode & 32) ? 0 : 1, ',', 10000, mode % 5);
      minimize_at_l13(second, 1, nullptr, nullptr);
      at_l13* a = union_l13(first, second);
      // The union is an automaton of its own, so both parts can be freed before a is tested.
      free_at_l13(first);
      free_at_l13(second);
      if (!a) break;
      // Joining two minimal automata need not give a minimal one, which is why a further pass
      // follows.
      minimize_at_l13(a, mode & 16, nullptr, nullptr);
      if (at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, mode & 8)) {
        use_dir(d);
        release_at_dir_13(d, 0);
      }
      // The same automaton is converted a second time, so it must live until both forms have been
      // made.
      if (at_tab_l13* t = at_l13_to_at_tab_l13(a)) {
        use_tab(t);
        release_at_tab_l13(t, 0);
      }
      free_at_l13(a);
      break;
    }
  }
}

void rebuild_one(uint32_t k, const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (!fuzz::read_image_input(data, size, &in)) return;
  const uint8_t* base = in.base;
  image_move move = in.move;
  image_range range = in.range;
  // The clone is built with this region, so it has to be used and released before the region is
  // freed at the end.
  plmr* region = new_plmr(4096);
  if (k == AT_DIR_13_IMAGE) {
    if (at_dir_13* d = clone_at_dir_13_in_range((const at_dir_13*)base, move, region, range)) {
      use_dir(d);
      fsobject* fso = fso_from_at_dir_13(d);
      walk(fso);
      fso->releaseFSO(fso, 0);
    }
  } else if (at_tab_l13* t = clone_at_tab_l13_in_range((const at_tab_l13*)base, move, region, range)) {
    use_tab(t);
    fsobject* fso = fso_from_at_tab_l13(t);
    walk(fso);
    fso->releaseFSO(fso, 0);
  }
  free_plmr(region);
}

at_l13* sample(uint32_t big_value) {
  at_l13* a = init_at_l13(8);
  // The paths below start at state 0, so that state must exist first.
  add_state_atl13(a);
  add_path_tree_atl13(a, 0, "ab", 3);
  add_path_tree_atl13(a, 0, "abc", big_value);
  add_path_tree_atl13(a, 0, "b", 1);
  return a;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  set_quiet_builders(1);
  if (k == AT_DIR_13_IMAGE || k == AT_TAB_L13_IMAGE) {
    rebuild_one(k, data + 1, size - 1);
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(k, f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  // 9 fits in one byte, while 70000 is above 65535 and does not fit in 16 bits, so the seeds hold
  // both small and large values.
  for (uint32_t value : {9u, 70000u}) {
    at_l13* a = sample(value);
    at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
    at_tab_l13* t = at_l13_to_at_tab_l13(a);
    add_seed(out, AT_DIR_13, written([&](FILE* f) { write_at_dir_13(f, d); }));
    add_seed(out, AT_TAB_L13, written([&](FILE* f) { write_at_tab_l13(f, t); }));
    fsobject* fd = fso_from_at_dir_13(d);
    fsobject* ft = fso_from_at_tab_l13(t);
    add_seed(out, FSO_STREAM, written([&](FILE* f) { fd->write(fd, f); }));
    add_seed(out, FSO_STREAM, written([&](FILE* f) { ft->write(ft, f); }));
    fuzz::add_image(out, AT_DIR_13_IMAGE, [&] { return image_size_at_dir_13(d); },
              [&](void* b) { return serialize_at_dir_13(b, d); });
    fuzz::add_image(out, AT_TAB_L13_IMAGE, [&] { return serialized_size_at_tab_l13(t); },
              [&](void* b) { return serialize_at_tab_l13(b, t); });
    // The wrappers take d and t with them, so this has to come after the streams and images have
    // been written.
    fd->releaseFSO(fd, 0);
    ft->releaseFSO(ft, 0);
    free_at_l13(a);
  }
  set_compatibility_date(20040101);
  at_l13* a = sample(9);
  at_dir_13* old = at_l13_to_at_dir_13(a, nullptr, 1);
  add_seed(out, AT_DIR_13, written([&](FILE* f) { write_at_dir_13(f, old); }));
  // The setting is global and affects more than this one dictionary, so it is put back once the
  // bytes are written.
  set_compatibility_date(0);
  release_at_dir_13(old, 0);
  free_at_l13(a);
  // The first byte of each list is the mode. The values 0 to 4 reach the five remainders in turn
  // and leave the switch bits clear.
  const char* lists[] = {"\x00" "abc,7\nab,2\nb,x\nnone\n", "\x01" "a,1\nabc\n\n", "\x02" "a\\cb\nab\r\nabc\n",
                         "\x03" "x\\x41\\t\\\\\ny\n", "\x04" "a,b,3\n,4\nzz,5\n"};
  // The mode byte may be zero, where strlen would stop at once. The length is therefore counted
  // from the second byte, and the mode is added as 1.
  for (const char* l : lists) add_seed(out, LIST, std::string(l, 1 + strlen(l + 1)));
}
