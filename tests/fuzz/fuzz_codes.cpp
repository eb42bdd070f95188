// Integer and Huffman codes, bit vectors and predicted arrays read from
// streams, then used to decode, then written, read back and written again: both
// forms must be equal.
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "base/array/ptr_array.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/code/int_codes.h"
#include "bitcodes/predicted/predicted_int_array.h"

namespace {

// Chosen by the first input byte; READERS is the count passed to fuzz::pick and stays last.
enum reader : uint32_t { CODE_O, HF_ASCII, BIT_VECTOR, PREDICTED, READERS };

// A vector of mixed bits to decode from.
bit_vector* sample_bits() {
  bit_vector* v = new_bit_vector(256);
  // The sum leaves the same remainder by 3 as i % 5 does, so a bit is set where i % 5 is 0 or 3:
  // the pattern 10010 repeated. Being fixed, it lets a failing input fail the same way again.
  for (uint32_t i = 0; i < 256; i++) set_bit_vector(v, i, (i * 7 + i / 5) % 3 == 0);
  return v;
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case CODE_O:
      if (code_o* c = read_code_o(f)) {
        bit_vector* v = sample_bits();
        uint32_t pos = 0, length = 0;
        for (uint32_t i = 0; i < 16 && pos < 200; i++) {
          c->decode(c, v, pos, &length);
          // A decode that reports length 0 still moves one bit on, so the next one starts
          // elsewhere. Starts stay below 200 of the 256 bits, which leaves at least 57 bits from
          // the last start.
          pos += length ? length : 1;
        }
        free_array(v);
        fuzz::check_record(
            c, read_code_o, [](FILE* g, code_o* x) { x->write(x, g); }, [](code_o* x) { x->release(x, 0); });
        c->release(c, 0);
      }
      break;
    case HF_ASCII:
      if (hf_ascii* h = read_hf_ascii(f)) {
        bit_vector* v = sample_bits();
        uint32_t pos = 0, length = 0;
        for (uint32_t i = 0; i < 16 && pos < 200; i++) {
          decode_bv_hf_ascii(h, v, pos, &length);
          pos += length ? length : 1;
        }
        // Steps of 17 go from 0 to exactly 255, so both ends of the byte range are asked for.
        for (uint32_t b = 0; b < 256; b += 17) (void)code_length_hf_ascii(b, h);
        free_array(v);
        fuzz::check_record(h, read_hf_ascii, write_hf_ascii, free_hf_ascii);
        free_hf_ascii(h);
      }
      break;
    case BIT_VECTOR:
      if (bit_vector* v = read_bit_vector(f)) {
        // Starts run past the last bit used: with 256 bits the final one is 325, which is 69
        // beyond the end. The 4096 cap bounds the work when the stored length is large.
        for (uint32_t pos = 0; pos < v->bits_used + 70 && pos < 4096; pos += 13)
          for (uint32_t count : {1u, 9u, 33u, 64u}) (void)read_bits_bit_vector(v, pos, count);
        fuzz::check_record(
            v, read_bit_vector, [](FILE* g, bit_vector* x) { write_bit_vector(g, x); }, [](bit_vector* x) { free_array(x); });
        free_array(v);
      }
      break;
    case PREDICTED:
      if (predicted_int_array* a = read_predicted_int_array(f)) {
        // Also asks for the three indices from n on, outside the array, unless the 4096 cap stops
        // the loop first.
        for (uint32_t i = 0; i < a->n + 3 && i < 4096; i++) (void)get_predicted_int_array(i, a);
        fuzz::check_record(a, read_predicted_int_array, write_predicted_int_array, free_predicted_int_array);
        free_predicted_int_array(a);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  const int32_t values[] = {3, 3, 3, -1, 0, 7, 3, 250, 3, 9, 9, 3, -40000, 3, 3, 12};
  const uint32_t n = sizeof values / sizeof values[0];
  code_o* codes[] = {new_code_o_alpha(build_alpha_params(values, n)),
                     new_code_o_alpha_n(build_alpha_n(values, n, 4)),
                     new_code_o_delta(build_elias_params(values, n)),
                     new_code_o_gamma(build_elias_params(values, n)),
                     build_best_code_o(values, n, 2)};
  for (code_o* c : codes) {
    // A builder that returns null only loses its seed.
    if (!c) continue;
    add_seed(out, CODE_O, written([&](FILE* f) { c->write(c, f); }));
    c->release(c, 0);
  }
  int32_t freq[256] = {};
  // Bytes the text lacks keep a count of 0, while the letter e reaches 10.
  for (const char* p = "a text with some repeated letters, eee"; *p; p++) freq[(uint8_t)*p]++;
  hf_ascii* h = build_hf_ascii(freq);
  add_seed(out, HF_ASCII, written([&](FILE* f) { write_hf_ascii(f, h); }));
  add_seed(out, HF_ASCII, written([&](FILE* f) { write_decode_hf_ascii(f, h); }));
  // On success hc takes h over, so releasing hc is the only release; h is freed directly just when
  // no hc was made. The two seeds above need h, so they come first.
  code_o* hc = new_code_o_hf_ascii(h);
  if (hc) {
    add_seed(out, CODE_O, written([&](FILE* f) { hc->write(hc, f); }));
    hc->release(hc, 0);
  } else {
    free_hf_ascii(h);
  }
  bit_vector* v = sample_bits();
  add_seed(out, BIT_VECTOR, written([&](FILE* f) { write_bit_vector(f, v); }));
  free_array(v);
  // These values keep within 2 of 10 * (i + 1), for instance 52 against 50, while flat swings
  // between 5 and 1.
  const uint32_t rising[] = {10, 20, 31, 39, 52, 60, 70, 81};
  const uint32_t flat[] = {5, 1, 5, 1};
  for (auto* a : {build_predicted_int_array(rising, 8), build_predicted_int_array(flat, 4)}) {
    add_seed(out, PREDICTED, written([&](FILE* f) { write_predicted_int_array(f, a); }));
    free_predicted_int_array(a);
  }
}
