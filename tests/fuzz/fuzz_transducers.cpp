// Readers of the transducer formats and the dictionary alphabet: tr_l143,
// tr_d143 and dictionary stream forms, FSO streams of both transducers, and
// the tr_d143 FSO image rebuild. For the image, the input after the selector
// is the 8-byte address the image was written at, then the image.
#include <string.h>

#include <vector>

#include "at_l13_words.h"
#include "harness.h"
#include "record_check.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// The DICTIONARY and DICTIONARY_COMPRESS readers get the same seed bytes. READERS is the count for
// fuzz::pick and stays last.
enum reader : uint32_t { TR_L143, TR_D143, DICTIONARY, DICTIONARY_COMPRESS, FSO_STREAM, TR_D143_IMAGE, READERS };

// Holds the words of the seed transducer, the prefix "a" that is not a word there, the empty
// string, a control byte and "zz", which no seed word starts with.
const char* const KEYS[] = {"", "a", "ab", "abc", "b", "cat", "\x01", "zz"};

// Walks an FSO from state 0, breadth first, a bounded number of states.
void walk_fso(fsobject* fso) {
  // One iterator serves the whole walk: firstTransX starts it again for each state, and it is
  // freed once at the end.
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  // States are not marked as seen, so a state with a loop to itself is queued again and again. The
  // walk still ends: at most 256 entries are queued, and later targets are dropped while the
  // transitions of the queued states are still read.
  uint32_t queue[256] = {0}, n = 1;
  // The labels of a transition fill one entry per band (a tuple view has many).
  uint32_t bands = fso->spaceDim ? fso->spaceDim(fso) : 2;
  // Room for at least two labels, even when spaceDim reports fewer.
  std::vector<uint32_t> labels(bands < 2 ? 2 : bands);
  for (uint32_t i = 0; i < n; i++) {
    (void)fso->stateType(fso, queue[i]);
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t; t = fso->nextTransX(fso, t)) {
      // Labels are fetched only up to 4096 bands, which bounds the work per transition; the target
      // state is read in either case.
      if (bands <= 4096) fso->labelsX(fso, labels.data(), t);
      if (n < 256) queue[n++] = fso->arrStateX(fso, t);
    }
  }
  fso->freeTransX(fso, it);
}

// Borrows d. The view made over it is dropped with freeSurface, not releaseFSO, because the caller
// still releases d or the FSO that holds it.
void use_tr_d143(tr_d143* d) {
  fuzz::check_record(d, read_tr_d143, write_tr_d143, [](tr_d143* x) { release_tr_d143(x, 0); });
  for (const char* k : KEYS) {
    uint32_t value;
    (void)sum_string_tr_d143(&value, k, d);
  }
  if (fsobject* fso = fso_from_tr_d143(d)) {
    walk_fso(fso);
    fso->freeSurface(fso);
  }
}

// The order matters: the round trip and the lookups see the dictionary as it was read, and only
// then is a symbol added, which changes it.
void use_dictionary(alp_dic_d143* d) {
  fuzz::check_record(d, read_alp_dic_d143, write_alp_dic_d143, [](alp_dic_d143* x) { rm_alp_dic_d143(x, 0); });
  d_string* out = new_d_string(16);
  // next_id comes from the input and may be huge, so at most 4096 ids are looked up.
  for (uint32_t id = 0; id < d->next_id && id < 4096; id++) get_str_alp_dic_d143(out, nullptr, id, d);
  for (const char* k : KEYS) (void)find_alp_dic_d143(nullptr, k, d, nullptr);
  (void)in_add_alp_dic_d143(nullptr, "new symbol", d);
  free_d_string(out);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case TR_L143:
      if (tr_l143* t = read_tr_l143(f)) {
        fuzz::check_record(t, read_tr_l143, write_tr_l143, [](tr_l143* x) { release_tr_l143(x, 0); });
        if (fsobject* fso = fso_from_tr_l143(t)) {
          walk_fso(fso);
          fuzz::check_fso(fso);
          // This view owns the transducer, so its release takes t along. Only when no view could
          // be made is t released directly.
          fso->releaseFSO(fso, 0);
        } else {
          release_tr_l143(t, 0);
        }
      }
      break;
    case TR_D143:
      if (tr_d143* d = read_tr_d143(f)) {
        use_tr_d143(d);
        release_tr_d143(d, 0);
      }
      break;
    case DICTIONARY:
    case DICTIONARY_COMPRESS: {
      // The two stored forms differ in the reader alone; what comes back is the same type and is
      // used and freed alike.
      alp_dic_d143* d = k == DICTIONARY ? read_alp_dic_d143(f) : read_alp_dic_d143_compress(f);
      if (d) {
        use_dictionary(d);
        rm_alp_dic_d143(d, 0);
      }
      break;
    }
    case FSO_STREAM:
      if (fsobject* fso = read_internal_fsobject(f)) {
        walk_fso(fso);
        // Runs on the FSO itself, whatever type the stream named, before it is released.
        fuzz::check_fso(fso);
        release_or_destroy_fso(fso);  // a view has no release of its own
      }
      break;
  }
}

void rebuild_image(const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (!fuzz::read_image_input(data, size, &in)) return;
  const uint8_t* base = in.base;
  image_move move = in.move;
  image_range range = in.range;
  plmr* region = new_plmr(4096);
  for (plmr* r : {(plmr*)nullptr, region}) {
    if (fsobject* fso = fso_from_image_in_range_tr_d143((fsobject*)base, move, r, range)) {
      // inner is the tr_d143 inside the rebuilt FSO. use_tr_d143 puts a second view over it and
      // drops only that view, so the release below is the one that ends the object.
      use_tr_d143((tr_d143*)fso->inner);
      fso->releaseFSO(fso, 0);
    }
  }
  free_plmr(region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  // An image is used from memory with its old address, so it branches off before a file is opened.
  if (k == TR_D143_IMAGE) {
    rebuild_image(data + 1, size - 1);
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
  at_l13* a = init_at_l13(16);
  for (const char* w : {"ab", "abc", "b", "cat"}) add_word_at_l13(a, w, 3);
  // A list of finite words makes no loop, so the property can be set by hand.
  a->props->acyclic = FSO_YES;
  tr_l143* t = init_tr_l143(16);
  at_l13_to_tr_l143(t, a);
  add_rho_tr_l143(t, 1, 1, 7);
  add_seed(out, TR_L143, written([&](FILE* f) { write_tr_l143(f, t); }));
  // Made while t has no output dictionary yet; t gets one further down, after d and the first
  // seeds are done.
  tr_d143* d = tr_l143_to_tr_d143(t, nullptr, 0);
  add_seed(out, TR_D143, written([&](FILE* f) { write_tr_d143(f, d); }));

  alp_dic_d143* dic = new_alp_dic_d143(4);
  // "gre" is a prefix of "green", so the dictionary has a word that ends inside another.
  for (const char* w : {"red", "green", "gre"}) in_add_alp_dic_d143(nullptr, w, dic);
  std::string stored = written([&](FILE* f) {
    write_alp_dic_d143(f, dic);
    release_file_cookies(f);
  });
  add_seed(out, DICTIONARY, stored);
  add_seed(out, DICTIONARY_COMPRESS, stored);
  // A dictionary over a fixed part, and a transducer with an output dictionary.
  fsobject* fixed = fso_from_tr_d143(d);
  // with_fixed takes over both the view and d, with d's count raised for it. Neither is released
  // by name below, so every use of fixed has to come before with_fixed is removed.
  alp_dic_d143* with_fixed = new_alp_dic_d143(1);
  with_fixed->fixed_fso = fixed;
  with_fixed->fixed_tr = d;
  d->refcount++;
  add_seed(out, DICTIONARY, written([&](FILE* f) {
    write_alp_dic_d143(f, with_fixed);
    release_file_cookies(f);
  }));
  t->output_type = TR_L143_OUT_DICTIONARY;
  t->output_dic = dic;
  // t becomes a holder of dic, which is why dic gets no release of its own here.
  dic->refcount++;
  add_seed(out, TR_L143, written([&](FILE* f) {
    write_tr_l143(f, t);
    release_file_cookies(f);
  }));

  // Made after the output dictionary was attached, so the stream seed carries it too.
  fsobject* view = fso_from_tr_l143(t);
  add_seed(out, FSO_STREAM, written([&](FILE* f) {
    view->write(view, f);
    release_file_cookies(f);
  }));
  add_seed(out, FSO_STREAM, written([&](FILE* f) { fixed->write(fixed, f); }));
  // The d in the second lambda is the target buffer and hides the transducer d.
  fuzz::add_image(out, TR_D143_IMAGE, [&] { return fixed->serializedSize(fixed); },
                  [&](void* d) { return fixed->serialize(fixed, d); });

  view->releaseFSO(view, 0);  // the transducer and its output dictionary go with it
  rm_alp_dic_d143(with_fixed, 0);
  release_at_l13(a, 0);
}
