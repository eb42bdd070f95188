// The allocation-failure sweep (oom_sweep.h) over the concepts context, its
// stream form, the workspace and the result: each comes back whole or leaves
// nothing allocated.
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"

using namespace oom;

namespace {

// Gives the context's stream form as a string, which serves both as input for the reader and as
// the text by which two contexts are compared.
std::string context_bytes(concepts_context* c) {
  FILE* f = tmpfile();
  write_concepts_context(f, c);
  // The temporary file started empty, so the position after writing is the number of bytes
  // written. It must be taken before the rewind, which is also what allows the stream to turn from
  // writing to reading.
  std::string bytes((size_t)ftell(f), '\0');
  rewind(f);
  size_t n = fread(&bytes[0], 1, bytes.size(), f);
  fclose(f);
  // A short read trims the string to the bytes that really arrived.
  bytes.resize(n);
  return bytes;
}

}  // namespace

TEST(OomConcepts, ContextWorkspaceAndResult) {
  sweep("context", {[]() -> void* { return new_concepts_context(); },
                    [](void* p) { return context_bytes((concepts_context*)p); },
                    [](void* p) { free_concepts_context((concepts_context*)p, 0); }});
  // One active mark, one threshold and a legacy text are set so that the stored form holds more
  // than a new context does.
  concepts_context* stored = new_concepts_context();
  set_active_concepts_context(stored, "A", 0);
  set_threshold_concepts_context(stored, "T", 0.5f);
  stored->legacy_text = new_copy_d_string("legacy");
  std::string bytes = context_bytes(stored);
  free_concepts_context(stored, 0);
  sweep("stored context", {[&]() -> void* {
                             FILE* f = fmemopen((void*)bytes.data(), bytes.size(), "rb");
                             concepts_context* c = read_concepts_context(f);
                             // The stream is closed before the context is used, so the context has
                             // to stand on its own from here.
                             fclose(f);
                             return c;
                           },
                           [](void* p) { return context_bytes((concepts_context*)p); },
                           [](void* p) { free_concepts_context((concepts_context*)p, 0); }});
  // The workspace has no written form here, so its description is an empty string and the sweep
  // can only tell null from non-null and watch what is released. The result below is handled the
  // same way.
  sweep("workspace", {[]() -> void* { return new_concepts_workspace(); }, [](void*) { return std::string(); },
                      [](void* p) { free_concepts_workspace((concepts_workspace*)p, 0); }});
  sweep("result", {[]() -> void* { return new_concepts_result(nullptr); }, [](void*) { return std::string(); },
                   [](void* p) { free_concepts_result((concepts_result*)p, 0); }});
}
