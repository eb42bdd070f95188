// The root lookup of a morphology dictionary and the context that decides
// whether it splits Germanic compounds.
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"

namespace {
// Loads a one-flag context and uses it to choose how a root is found: through the compound
// splitter when both the context and the dictionary switch it on, otherwise through a plain lookup
// that keeps the first analysis's form.
constexpr char EXPAND_KEY[] = "EXPAND_GCOMPOUNDS";
}  // namespace

mdic_context* load_config_mdic_context(const char* path) {
  FILE* f = nullptr;
  if (path) {
    f = open_stream(path, "rb");
    if (!f) {
      REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
      return nullptr;
    }
  }
  mdic_context* c = (mdic_context*)alloc_zeroed_mem(sizeof(mdic_context));
  // A failed allocation with the file open also lands here, so the stream is closed before null is
  // returned.
  if (!c || !f) {
    if (c) c->expand_compounds = 1;
    if (f) close_stream(f);
    return c;
  }
  d_string* line = new_d_string(100);
  // Only the start of the line is compared, so whatever follows the key has no effect.
  while (line && read_line_d_string(line, f))
    if (strncmp(line->buf, EXPAND_KEY, sizeof EXPAND_KEY - 1) == 0) c->expand_compounds = 1;
  free_d_string(line);
  close_stream(f);
  return c;
}

uint32_t get_root_mdic(d_string* out, const char* word, mdic* d, mdic_context* context, mrph_scratch_pool* pool) {
  if (!out || !word || !d) return 0;
  // This branch needs a pool: with a null one it empties out and returns 0.
  if (context && context->expand_compounds && d->compound_switch)
    return get_root_from_num_mdic(out, word, d, nullptr, pool);
  // Temporaries from the pool when there is one; a caller without pool pays two strings.
  d_string* mapped = pool ? get_tmp_d_string(pool) : new_d_string(100);
  d_string* found = pool ? get_tmp_d_string(pool) : new_d_string(100);
  uint32_t result = 0;
  if (mapped && found) {
    set_d_string(mapped, word);
    // The uint8_t cast keeps bytes above 127 from becoming negative indexes where char is signed.
    if (d->char_map)
      for (uint64_t i = 0; i < mapped->len; i++) mapped->buf[i] = (char)d->char_map[(uint8_t)mapped->buf[i]];
    reset_d_string(found);
    if (lookup_mdic(found, mapped->buf, d)) {
      const char* colon = strchr(found->buf, ':');
      // For "dog:N,dog:V" the colon is at offset 3, so out gets "dog".
      set_bytes_d_string(out, found->buf, colon ? (uint64_t)(colon - found->buf) : strlen(found->buf));
      result = 1;
    }
  }
  // Either string may be null if taking it failed, hence the separate checks.
  if (pool) {
    if (found) release_tmp_d_string(pool, found);
    if (mapped) release_tmp_d_string(pool, mapped);
  } else {
    free_d_string(found);
    free_d_string(mapped);
  }
  return result;
}
