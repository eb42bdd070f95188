// Keyword list expansion into classifier entry lines.
#include "extract/concepts/concepts_keywords.h"

#include <string.h>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/xml/xml_writer.h"

namespace {

// Turns each line of a keyword list into entry lines by gathering the written variants of its term
// in a list and printing the list before the next line is read. The stages run in a fixed order,
// lower case, accent-free, character references, and a later stage can build on what the earlier
// ones added. They share scratch strings: line holds the input, work is overwritten by each stage,
// and term keeps the original term until printing starts.
const char REGEX_MARK[] = "__REGEX__";

void close_if(FILE* f) {
  if (f) close_file_cookies(f);
}

// Appends work's text to the list when it differs from other.
void add_if_differs(d_strings* variants, const d_string* work, const char* other) {
  if (strcmp(work->buf, other) != 0) append_d_strings(variants, work->buf);
}

// Each byte outside 32..126 of text becomes one numeric reference in the
// form's own notation (decimal, lower- and upper-case hexadecimal).
void reference_form(d_string* out, d_string* format, const char* text, const char* notation) {
  reset_d_string(out);
  // Read as unsigned, so that bytes from 128 up count as above 126 and print as positive numbers:
  // 0xE9 becomes "&#233;" in the decimal form.
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    if (*p >= 32 && *p <= 126) {
      append_char_d_string(out, (char)*p);
    } else {
      set_printf_d_string(format, notation, (unsigned)*p);
      append_bytes_d_string(out, format->buf, format->len);
    }
  }
}

// Writes a token so that the entry line stays splittable: "," as "\c", "/" as " s".
void write_token(FILE* out, const char* bytes, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (bytes[i] == ',')
      puts_stream("\\c", out);
    else if (bytes[i] == '/')
      puts_stream(" s", out);
    else
      putc_stream((unsigned char)bytes[i], out);
  }
}

// The variant with every "\c" turned back into a comma.
void unescape_commas(d_string* out, const char* variant) {
  reset_d_string(out);
  for (const char* p = variant; *p; ++p) {
    // Looking at p[1] stays inside the string, since after a final backslash it is the terminator.
    // The extra step below skips the "c".
    if (p[0] == '\\' && p[1] == 'c') {
      append_char_d_string(out, ',');
      ++p;
    } else {
      append_char_d_string(out, *p);
    }
  }
}

void write_tokenized(FILE* out, d_string* work, const char* variant, const char* info, tokenizer_o* t,
                     tkzo_state* state) {
  // The tokenizer reads from work during the whole loop, so work must not change until the last
  // token. It is also reset here first, so variant may not point into it.
  unescape_commas(work, variant);
  // Counts the tokens so that "/" comes only between them, and so that a variant without tokens,
  // such as "!!", writes neither info nor line end.
  uint32_t tokens = 0;
  for (tkzo_state* s = t->first_token(t, state, work->buf); s; s = t->next_token(t, state, work->buf)) {
    if (tokens++) putc_stream('/', out);
    if (s->text) write_token(out, s->text->buf, s->text->len);
  }
  if (tokens) printf_stream(out, ",%s\n", info);
}

}  // namespace

int32_t is_regex_file_concepts(const char* path) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) return 0;
  d_string* line = new_d_string(100);
  // Compares the 9 characters of the mark only, so more text may follow it on the line.
  int32_t regex = line && read_line_d_string(line, f) && strncmp(line->buf, REGEX_MARK, 9) == 0;
  free_d_string(line);
  close_file_cookies(f);
  return regex;
}

int32_t expand_keyword_file_concepts(const char* input_path, const char* output_path, tokenizer_o* tokenizer,
                                     tkzo_state* state, d_string* line, d_string* work, d_string* decimal_refs,
                                     d_string* lower_hex_refs, d_string* upper_hex_refs, d_string* format,
                                     uint32_t tokenize, uint32_t accent_free, uint32_t lower_case,
                                     uint32_t char_refs, case_semantic* cases, case_mapping* mapping) {
  // Checked before the output is opened, so an existing output file is not emptied for a
  // regular-expression list.
  if (is_regex_file_concepts(input_path)) return 0;
  FILE* in = input_path ? open_stream(input_path, "r") : nullptr;
  FILE* out = output_path ? open_stream(output_path, "w") : nullptr;
  if (!in || !out || !tokenizer || !state || !line || !work) {
    close_if(in);
    close_if(out);
    return 0;
  }
  // The reference strings are the caller's to reuse; stand-ins only when one is missing.
  d_string* own[4] = {nullptr, nullptr, nullptr, nullptr};
  // Slots 0 to 2 match the three notations below and slot 3 is the formatting scratch. own records
  // only the strings made here, so the end frees those and not the caller's.
  d_string* refs[4] = {decimal_refs, lower_hex_refs, upper_hex_refs, format};
  for (int i = 0; i < 4; ++i)
    if (!refs[i]) refs[i] = own[i] = new_d_string(32);
  d_strings* variants = new_d_strings(8);
  d_string* term = new_d_string(64);
  bool ready = variants && term;
  // If an allocation failed, the loop is skipped, but the cleanup still runs and the result is 0.
  for (int i = 0; i < 4; ++i) ready = ready && refs[i];
  accentuated_char* letters = cases ? cases->letters : nullptr;

  while (ready && read_line_d_string(line, in)) {
    char* comma = strchr(line->buf, ',');
    // Points into line's buffer, so line must stay untouched until the variants are printed. Only
    // the first comma splits: "a b,x,y" gives the term "a b" and the info "x,y".
    const char* info = comma ? comma + 1 : "";
    set_n_d_string(term, line->buf, comma ? (uint64_t)(comma - line->buf) : strlen(line->buf));
    clear_d_strings(variants);
    append_d_strings(variants, term->buf);

    if (lower_case && cases) {
      reset_d_string(work);
      map_d_string_accentuated_char(work, term->buf, letters);
      add_if_differs(variants, work, term->buf);
    }
    if (accent_free) {
      if (cases) {
        // The count is fixed before the loop because the loop appends to the same list; otherwise
        // it would also visit its own results. With the term and its lower-case form present, at
        // most two more are added.
        uint32_t present = variants->count;
        for (uint32_t i = 0; i < present; ++i) {
          reset_d_string(work);
          unaccent_accentuated_char(work, get_d_strings(nullptr, variants, i), letters);
          add_if_differs(variants, work, term->buf);
        }
      } else if (mapping) {
        reset_d_string(work);
        // Without case semantics the accent-free form is the upper-case mapping of the original
        // term alone, so "ee" gives "EE".
        toupper_utf8_case_mapping(work, term->buf, mapping);
        add_if_differs(variants, work, term->buf);
      }
    }
    if (char_refs) {
      static const char* const notations[3] = {"&#%d;", "&#x%x;", "&#x%X;"};
      uint32_t present = variants->count;
      for (uint32_t i = 0; i < present; ++i) {
        // work now holds the escaped text and must keep it through the next lines, which derive
        // the references from it and compare with it. "a&b" adds only "a&amp;b", since no byte
        // needs a reference, while "caf" plus the byte 0xE9 adds all three notations.
        escape_xml_d_string(get_d_strings(nullptr, variants, i), work);
        for (int k = 0; k < 3; ++k) reference_form(refs[k], refs[3], work->buf, notations[k]);
        add_if_differs(variants, work, term->buf);
        for (int k = 0; k < 3; ++k) add_if_differs(variants, refs[k], work->buf);
      }
    }

    for (uint32_t i = 0; i < variants->count; ++i) {
      const char* variant = get_d_strings(nullptr, variants, i);
      if (!tokenize) {
        printf_stream(out, "%s,%s\n", variant, info);
      } else {
        // Tokenizing writes into work; keep the variant in term, free by now.
        set_d_string(term, variant);
        write_tokenized(out, work, term->buf, info, tokenizer, state);
      }
    }
  }

  free_d_strings(variants, 0);
  free_d_string(term);
  for (int i = 0; i < 4; ++i) free_d_string(own[i]);
  close_file_cookies(in);
  close_file_cookies(out);
  return ready ? 1 : 0;
}
