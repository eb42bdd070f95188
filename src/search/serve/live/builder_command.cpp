/*
 * Turns a command record into the builder's text protocol, and writes a builder's settings as a
 * binary stream or file. A command is created empty, filled by its caller, serialized, then
 * cleared for reuse or freed. Serialization first checks the fields that go out as whole lines,
 * then appends the text for the command's type to a string it has emptied. Saving settings goes
 * from prefix to path to stream, and a failure to open, write or close comes back as 0.
 */
#include "search/serve/live/builder_command.h"

#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/core/qix_lock.h"
#include "search/index/builder/qix_builder.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

builder_command_qix* new_builder_command_qix(void) {
  builder_command_qix* k = (builder_command_qix*)alloc_zeroed_mem(sizeof(builder_command_qix));
  if (!k) return nullptr;
  k->prefix = new_d_string(100);
  k->query = new_d_string(100);
  k->urls = new_d_strings(100);
  k->types = new_d_strings(100);
  k->texts = new_d_strings(100);
  if (!k->prefix || !k->query || !k->urls || !k->types || !k->texts) {
    free_builder_command_qix(k);
    return nullptr;
  }
  return k;
}

void free_builder_command_qix(builder_command_qix* k) {
  if (!k) return;
  free_d_string(k->prefix);
  free_d_string(k->query);
  free_d_strings(k->urls, 0);
  free_d_strings(k->types, 0);
  free_d_strings(k->texts, 0);
  free_mem(k);
}

void clear_builder_command_qix(builder_command_qix* k) {
  if (!k) return;
  k->type = BUILDER_COMMAND_NONE;
  k->document_count = 0;
  clear_d_string(k->prefix);
  clear_d_string(k->query);
  clear_d_strings(k->urls);
  clear_d_strings(k->types);
  clear_d_strings(k->texts);
}

void set_prefix_builder_command_qix(builder_command_qix* k, const char* text) {
  if (k) set_d_string(k->prefix, text ? text : "");
}

namespace {

// Maps a missing list or entry to "", so that the %s formats and strlen below are not handed a
// null pointer.
const char* entry(const d_strings* l, uint32_t i) {
  const char* s = l ? get_d_strings(nullptr, l, i) : nullptr;
  return s ? s : "";
}

bool holds_line_end(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }

// True when a field written as a whole line would break the line framing.
bool breaks_framing(const builder_command_qix* k) {
  // STOP writes no field at all, so its prefix cannot matter.
  if (k->type == BUILDER_STOP) return false;
  if (holds_line_end(k->prefix->buf)) return true;
  if (k->type == BUILDER_DEL_DOCS_BY_QUERY) return holds_line_end(k->query->buf);
  // UNION and DEL_INDEX write the prefix alone, which has passed by now.
  if (k->type != BUILDER_ADD_DOCS && k->type != BUILDER_UPDATE_DOCS && k->type != BUILDER_DEL_DOCS) return false;
  for (uint32_t i = 0; i < k->document_count; i++) {
    if (holds_line_end(entry(k->urls, i))) return true;
    // DEL_DOCS writes URLs without types, so a line end in an unwritten type does not block it.
    // Texts are not checked because their length frames them.
    if (k->type != BUILDER_DEL_DOCS && holds_line_end(entry(k->types, i))) return true;
  }
  return false;
}

void write_documents(d_string* out, const builder_command_qix* k, const char* name) {
  append_printf_d_string(out, "COMMAND=%s\nINDEX_PREFIX=%s\nNB_DOCS=%d\n", name, k->prefix->buf,
                         (int32_t)k->document_count);
  for (uint32_t i = 0; i < k->document_count; i++) {
    if (k->type == BUILDER_DEL_DOCS) {
      append_printf_d_string(out, "DOC_URL=%s\n", entry(k->urls, i));
      continue;
    }
    const char* text = entry(k->texts, i);
    size_t n = strlen(text);
    append_printf_d_string(out, "DOC_URL=%s\nDOC_TYPE=%s\nDOC_LEN=%lu\n", entry(k->urls, i), entry(k->types, i),
                           (unsigned long)n);
    // Appended by count to match DOC_LEN: "ab\ncd" is announced as 5, its inner new line included.
    // The closing new line is outside the count, so an empty text gives DOC_LEN=0 and a blank
    // line.
    append_n_d_string(out, text, n);
    append_char_d_string(out, '\n');
  }
  append_d_string(out, "END_COMMAND\n");
}

}  // namespace

void write_builder_command_qix(d_string* out, builder_command_qix* k, void*, void*) {
  // An unknown type has to return before the clear; that is what leaves out untouched for it.
  if (!out || !k || k->type > BUILDER_STOP) return;
  clear_d_string(out);
  if (k->type == BUILDER_COMMAND_NONE || breaks_framing(k)) return;
  switch (k->type) {
    case BUILDER_ADD_DOCS:
      write_documents(out, k, "ADD_DOCS");
      break;
    case BUILDER_UPDATE_DOCS:
      write_documents(out, k, "UPDATE_DOCS");
      break;
    case BUILDER_DEL_DOCS:
      write_documents(out, k, "DEL_DOCS");
      break;
    case BUILDER_DEL_DOCS_BY_QUERY:
      append_printf_d_string(out, "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=%s\n%s\nEND_COMMAND\n", k->prefix->buf,
                             k->query->buf);
      break;
    case BUILDER_UNION:
      append_printf_d_string(out, "COMMAND=UNION\nINDEX_PREFIX=%s\nEND_COMMAND\n", k->prefix->buf);
      break;
    case BUILDER_DEL_INDEX:
      append_printf_d_string(out, "COMMAND=DEL_INDEX\nINDEX_PREFIX=%s\nEND_COMMAND\n", k->prefix->buf);
      break;
    // NONE and types above STOP have returned already, so STOP alone gets here.
    default:
      append_d_string(out, "COMMAND=STOP\nEND_COMMAND\n");
      break;
  }
}

// The order of the writes is the format: position alone tells a reader which word is which.
void write_builder_settings_qix(qix_builder* b, FILE* f) {
  if (!b || !f) return;
  write_uint32_stream(f, 1);
  coll_context* fields = get_fields_qix_builder(b);
  if (fields) {
    write_coll_context(f, fields);
  } else {
    // No configuration: no text fields and no integer fields, each with an empty list.
    d_strings* none = new_d_strings(1);
    write_uint32_stream(f, 0);
    write_le_d_strings(none, f);
    write_uint32_stream(f, 0);
    write_le_d_strings(none, f);
    free_d_strings(none, 0);
  }
  write_tokenizer_locked_qix(b->tokenizer, f);
  // No word written here says whether this part is there, so a reader has to know it beforehand.
  if (b->sentence_tokenizer) write_sentence_tkzo(f, b->sentence_tokenizer);
  write_uint32_stream(f, b->context_level);
  write_uint32_stream(f, b->ccd);
  write_uint32_stream(f, b->x ? 1 : 0);
  write_uint32_stream(f, fields ? fields->int_count : 0);
  // The builder keeps no per-document payloads.
  write_uint32_stream(f, 0);
}

int32_t save_builder_settings_qix(qix_builder* b, const char* path) {
  if (!b || !path) return 0;
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing", path);
    return 0;
  }
  write_builder_settings_qix(b, f);
  // Settings cut short by a full disk would make the index unreadable later: say so now.
  bool ok = !ferror(f);
  // Buffered bytes may reach the disk as late as the close, so its result counts too. It stands
  // first in the condition so that the file is also closed after a write error.
  ok = close_file_locked_qix(f) == 0 && ok;
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot write file", path);
    return 0;
  }
  return 1;
}

int32_t save_builder_settings_for_prefix_qix(qix_builder* b, const char* prefix, void* holder) {
  if (!b || !prefix) return 0;
  // A string from the holder's pool goes back to that pool below; one made here is freed.
  d_string* path = holder ? get_tmp_d_string(holder) : new_d_string(100);
  if (!path) return 0;
  set_printf_d_string(path, "%s.binconf", prefix);
  int32_t ok = save_builder_settings_qix(b, path->buf);
  if (holder) release_tmp_d_string(holder, path);
  else free_d_string(path);
  return ok;
}
