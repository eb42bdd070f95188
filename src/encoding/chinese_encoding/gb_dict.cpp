/*
 * Loads a pair of term classifiers and a character map as one dictionary, and uses them to replace
 * 16-bit text by lookup. The loader skips a leading word, checks the tag and hands the stream to
 * the reader, which takes one reference on each part. A conversion goes from units to UTF-8,
 * through the classifier chosen by direction, and back to units. Release takes the key the parts
 * carry, so record and parts are given up together or not at all.
 */
#include "encoding/chinese_encoding/gb_dict.h"

#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "termlookup/classifier/classifier.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

gb_dict* read_gb_dict(FILE* stream) {
  uint32_t tag;
  if (read_header_stream(stream, &tag) != 2 || tag != GB_DICT_TAG) return nullptr;
  gb_dict* d = (gb_dict*)alloc_zeroed_mem(sizeof(gb_dict));
  if (!d) return nullptr;
  if ((d->first = read_classifier(stream))) d->first->refcount++;
  // Parts are read in stored order and each read depends on the one before. As the record starts
  // zeroed, a failure leaves the later pointers null, so testing the map alone covers all three.
  if (d->first && (d->second = read_classifier(stream))) d->second->refcount++;
  if (d->second && (d->map = read_chmap(stream))) d->map->ref_count++;
  if (!d->map) {
    free_gb_dict(d, 0);
    return nullptr;
  }
  return d;
}

static gb_dict* load_gb_dict_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  uint32_t word;
  // Consumes the unchecked first word. The tag then appears twice running: once tested here, once
  // as the start of the header read_gb_dict reads itself.
  read_uint32_checked_stream(f, &word);
  gb_dict* d = read_uint32_stream(f) == GB_DICT_TAG ? read_gb_dict(f) : nullptr;
  close_file_cookies(f);
  return d;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
gb_dict* load_gb_dict(const char* path) { return load_naming_file(path, load_gb_dict_unreported); }

void free_gb_dict(gb_dict* d, int32_t owner) {
  if (!d) return;
  // The record keeps no key of its own: it answers to its parts' key. Another
  // key does nothing at all, as for the parts themselves; freeing the record
  // alone would lose the only pointers to parts this call did not release.
  if ((d->first && d->first->owner != owner) || (d->second && d->second->owner != owner) ||
      (d->map && d->map->owner != (uint32_t)owner))
    return;
  release_classifier(d->first, owner);
  release_classifier(d->second, owner);
  if (d->map) release_chmap(d->map, (uint32_t)owner);
  free_mem(d);
}

// The output is cleared before the arguments are checked, so a null or empty text, or a null
// dictionary, gives 0 and an empty out.
int32_t convert_gb_dict(d_ustring* out, const uint16_t* text, gb_dict* d, int32_t direction, int32_t per_character) {
  clear_d_ustring(out);
  if (!text || !text[0] || !d) return 0;
  uint32_t utf8 = lookup_kind_encoding("UTF-8");
  classifier* c = direction ? d->first : d->second;
  d_string* bytes = new_d_string(64);
  d_string* info = new_d_string(64);
  d_ustring* units = new_d_ustring(64);
  int32_t result = 0;
  if (!bytes || !info || !units) goto done;
  fromuni16_map_chmap(bytes, text, utf8, d->map);
  if (get_info_string_n_classifier(info, bytes->buf, (uint32_t)bytes->len, c)) {
    const char* p = info->buf;
    const char* end = info->buf + info->len;
    while (true) {
      // Each pass takes one piece up to the next bar, or up to the end for the last. "A|X|B" gives
      // A 0 X 0 B 0 and a result of 3.
      const char* bar = (const char*)memchr(p, '|', (size_t)(end - p));
      const char* stop = bar ? bar : end;
      touni16_map_chmap(units, p, (uint32_t)(stop - p), utf8, d->map);
      for (uint32_t i = 0; i < units->length; i++) append_char_d_ustring(out, units->units[i]);
      append_char_d_ustring(out, 0);
      result++;
      if (!bar) break;
      p = bar + 1;
    }
    goto done;
  }
  if (per_character) {
    d_string* work = new_d_string(64);
    if (!work) goto done;
    bool any = false;
    for (const uint16_t* u = text; *u; u++) {
      uint16_t one[2] = {*u, 0};
      fromuni16_map_chmap(bytes, one, utf8, d->map);
      if (get_info_string_n_classifier(info, bytes->buf, (uint32_t)bytes->len, c)) {
        const char* bar = (const char*)memchr(info->buf, '|', info->len);
        append_bytes_d_string(work, info->buf, bar ? (uint64_t)(bar - info->buf) : info->len);
        any = true;
      } else {
        // A unit without an entry keeps its own UTF-8 bytes, so the text stays in order around the
        // replaced ones.
        append_bytes_d_string(work, bytes->buf, bytes->len);
      }
    }
    // When no unit was found, out stays empty and the result 0, which tells the caller nothing
    // changed. Unlike a whole-text match, the delivered text gets no closing 0 unit.
    if (any) {
      touni16_map_chmap(units, work->buf, (uint32_t)work->len, utf8, d->map);
      for (uint32_t i = 0; i < units->length; i++) append_char_d_ustring(out, units->units[i]);
      result = 1;
    }
    free_d_string(work);
  }
done:
  free_d_string(bytes);
  free_d_string(info);
  free_d_ustring(units);
  return result;
}
