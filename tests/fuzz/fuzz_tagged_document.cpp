// Tagged documents: the binary form's reader (what it accepts writes, reads
// and writes again to the same bytes), the parser of tagged text, and fields
// added from texts, whose binary form always reads back.
//
// Inputs: the selector (0: binary form, 1: tagged text, 2: NUL-separated name
// and text pairs), then the bytes.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "filters/tagged/tagged_document.h"
#include "base/dstring/d_string.h"

namespace {

enum reader : uint32_t { BINARY, TEXT, FIELDS, READERS };

std::string form_of(tagged_document* d) {
  return fuzz::written([&](FILE* f) { write_tagged_document(f, d); });
}

// Every field's text and name are reachable and NUL-terminated inside the buffers.
void use(tagged_document* d) {
  for (uint32_t i = 0; i < d->field_count; i++) {
    const char* t = get_text_tagged_document(d, i);
    if (!t || strlen(t) > d->texts->capacity) abort();
  }
  (void)find_field_tagged_document(d, "question");
  FILE* sink = fopen("/dev/null", "w");
  if (sink) {
    print_qa_tagged_document(sink, d);
    fclose(sink);
  }
}

// Reads form back; what it gives must write the same bytes.
void read_back(const std::string& form, bool must_read) {
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  tagged_document* d = read_tagged_document(f);
  fuzz::close_bytes(f);
  if (!d) {
    if (must_read) abort();
    return;
  }
  if (form_of(d) != form) abort();
  free_tagged_document(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint8_t selector = data[0];
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  switch (fuzz::pick(selector, READERS)) {
    case BINARY: {
      FILE* f = fuzz::open_bytes(body, n, fuzz::regular_file(selector));
      tagged_document* d = read_tagged_document(f);
      fuzz::close_bytes(f);
      if (d) {
        use(d);
        read_back(form_of(d), true);
        free_tagged_document(d);
      }
      break;
    }
    case TEXT: {
      std::string text = fuzz::text_of(body, n);
      tagged_document* d = new_tagged_document();
      if (!d) break;
      // Whatever the parse leaves, fields open at the end included, writes a
      // form that reads back.
      parse_tagged_document(d, text.c_str());
      use(d);
      read_back(form_of(d), true);
      free_tagged_document(d);
      break;
    }
    case FIELDS: {
      std::string text = fuzz::text_of(body, n);
      tagged_document* d = new_tagged_document();
      if (!d) break;
      const char* p = text.c_str();
      const char* end = p + text.size();
      while (p < end) {
        const char* name = p;
        p += strlen(p) + 1;
        const char* value = p < end ? p : "";
        p += p < end ? strlen(p) + 1 : 0;
        add_field_tagged_document(d, name, value);
      }
      use(d);
      read_back(form_of(d), true);
      free_tagged_document(d);
      break;
    }
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* qa = "<qa><question>Why?</question><answer>Because.</answer><topics>t</topics></qa>";
  tagged_document* d = new_tagged_document();
  parse_tagged_document(d, qa);
  fuzz::add_seed(out, BINARY, form_of(d));
  free_tagged_document(d);
  fuzz::add_seed(out, TEXT, qa);
  fuzz::add_seed(out, TEXT, "<?xml version=\"1.0\"?><qa><a x=1>one<b>two</b>tail</qa>");
  fuzz::add_seed(out, TEXT, "<document><a>open<b");
  fuzz::add_seed(out, TEXT, "<qa><a>");
  fuzz::add_seed(out, FIELDS, std::string("question\0Why?\0answer\0\0popularity\0high", 37));
}
