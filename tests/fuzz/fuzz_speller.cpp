// Spellers read from their stored forms and rebuilt over memory images.
//
// Stream inputs: the selector (readers 0 to 4: speller, core, context, phase,
// user dictionary), then the stored form. A speller read is written back and
// read again: the second writing gives the same bytes. Image inputs: the
// selector (reader 5), the 8-byte address the image was written at, then the
// image. The gene map's decision automaton is rebuilt by the FSO registry,
// which trusts the image below the FSO record; the target clears that pointer
// and fuzzes everything else the checked rebuild follows.
#include <string.h>

#include "harness.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/user_dic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "spell_kit/spell_kit.h"

namespace {

enum reader : uint32_t { SPELLER, CORE, CONTEXT, PHASE, USER_DIC, IMAGE, READERS };

// Uses what a read or rebuilt speller offers.
void use(speller* sp) {
  for (const char* w : {"hello", "zork", "", "x"}) find_word_user_dics_speller(w, sp, nullptr);
  for (tokenizer_o* t : sp->tokenizers) {
    if (!t || !t->first_token) continue;
    // A kind with states of its own makes them; the others take plain ones.
    tkzo_state* s = t->new_state ? t->new_state(t) : new_tkzo_state();
    int n = 0;
    for (tkzo_state* r = t->first_token(t, s, "don't stop e.g. O'Neil"); r && n < 20; n++)
      r = t->next_token(t, s, "don't stop e.g. O'Neil");
    if (t->free_state)
      t->free_state(t, s, 0);
    else
      free_tkzo_state(s, 0);
  }
}

// A read speller is written back when the kit writer can write all it holds.
bool writable(const speller* sp) { return sp->core && sp->core->main && sp->core->gene && sp->context; }

std::string written_speller(const speller* sp) {
  return fuzz::written([&](FILE* f) { spell_kit::write_speller(f, sp); });
}

// Read again from a stream of the input's kind: readers check stored counts
// against a regular file's size, and honour them on other streams as bytes arrive.
void round_trip(speller* sp, bool regular) {
  if (!writable(sp)) return;
  std::string first = written_speller(sp);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
  speller* again = read_speller(f);
  fuzz::close_bytes(f);
  if (!again) abort();  // what the writer wrote must read back
  if (written_speller(again) != first) abort();
  free_speller(again, 0);
}

void read_stream(uint32_t which, FILE* f, bool regular) {
  switch (which) {
    case SPELLER:
      if (speller* sp = read_speller(f)) {
        use(sp);
        round_trip(sp, regular);
        free_speller(sp, 0);
      }
      break;
    case CORE:
      free_speller_core(read_speller_core(f), 0);
      break;
    case CONTEXT:
      if (speller_context* c = read_speller_context(f)) {
        get_max_maxstates_speller_context(c);
        free_speller_context(c, 0);
      }
      break;
    case PHASE:
      free_mem(read_speller_phase(f));
      break;
    default:
      free_user_dic(read_user_dic(f), 0);
      break;
  }
}

// Clears the gene map's automaton address when the core and the map lie in the image.
void clear_gene_automaton(const fuzz::image_input& in) {
  auto inside = [&](const void* p, uint64_t n) {
    return image_range_holds(in.range, p, n) && image_aligned(p, 8);
  };
  if (!inside(in.base, sizeof(speller))) return;
  speller* sp = (speller*)in.base;
  if (!sp->core) return;
  speller_core* c = (speller_core*)offset_pointer(sp->core, in.move.magnitude, in.move.direction);
  if (!inside(c, sizeof(speller_core)) || !c->gene) return;
  gene_map* g = (gene_map*)offset_pointer(c->gene, in.move.magnitude, in.move.direction);
  if (inside(g, sizeof(gene_map))) g->automaton = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  if (which != IMAGE) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    read_stream(which, f, fuzz::regular_file(data[0]));
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  clear_gene_automaton(in);
  plmr* region = new_plmr(4096);
  for (plmr* r : {(plmr*)nullptr, region})
    if (speller* sp = offset_pointers_in_range_speller((const speller*)in.base, in.move, r, in.range)) {
      use(sp);
      free_speller(sp, 0);
    }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  spell_kit::speller_spec spec;
  spec.matcher = false;
  spec.accents = false;
  speller* kit = spell_kit::kit_speller(spec);
  for (uint32_t v = 1; v <= 7; v++) fuzz::add_seed(out, SPELLER, fuzz::written([&](FILE* f) { spell_kit::write_speller(f, kit, v); }));
  fuzz::add_seed(out, CONTEXT, fuzz::written([&](FILE* f) { spell_kit::write_context(f, kit->context); }));
  fuzz::add_seed(out, PHASE, fuzz::written([&](FILE* f) { spell_kit::write_phase(f, kit->context->phases[1]); }));
  fuzz::add_seed(out, USER_DIC, fuzz::written([&](FILE* f) { spell_kit::write_user_dic(f, kit->user_dics->dics[0]); }));
  spell_kit::free_kit_speller(kit);

  spec.checking = true;
  spec.accents = true;
  kit = spell_kit::kit_speller(spec);
  std::string v7 = fuzz::written([&](FILE* f) { spell_kit::write_speller(f, kit, 7); });
  fuzz::add_seed(out, SPELLER, v7);
  fuzz::add_seed(out, CORE, fuzz::written([&](FILE* f) { spell_kit::write_core(f, kit->core); }));
  spell_kit::free_kit_speller(kit);

  // An image of a read speller with tokenizers of the speller's own kinds.
  FILE* f = fuzz::open_bytes((const uint8_t*)v7.data(), v7.size(), true);
  speller* sp = read_speller(f);
  fuzz::close_bytes(f);
  if (!sp) return;
  for (int i = 0; i < 2; i++) {
    free_tokenizer_o(sp->tokenizers[i], 0);
    sp->tokenizers[i] = i == 0 ? new_speller_word_tkzo2(nullptr) : new_speller_word_tkzo(nullptr);
    sp->tokenizers[i]->ref_count++;
  }
  spell_kit::image_out image(1 << 20);
  if (spell_kit::speller_image(image, sp)) out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
  free_speller(sp, 0);
}
