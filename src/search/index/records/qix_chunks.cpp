/*
 * Collects posting records per term in a pending table, writes them out as chunk files in rising
 * term order and merges the chunks back into one posting stream. A flush serialises the table into
 * the buffer and saves that as one file. For the merge, open_readers_qix_chunks puts a reader on
 * each chunk's first term; merge_term_qix_chunks then takes the matching records and moves those
 * readers on. With chunk_only set in the builder, flushes all go to chunk 0, and chunk_toc leads
 * back to a term's pieces there.
 */
#include "search/index/records/qix_chunks.h"

#include <string.h>

#include "search/index/records/posting_record.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_lock.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/id_table.h"
#include "base/static_tables/int_lists_map.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
uint32_t get_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Entry layout of the pending table (chained order): i32 next, u32 size, bytes.
struct pending_entry {
  int32_t next;
  uint32_t size;
  const uint8_t* bytes;
};
// Refuses an entry whose head or bytes would run past the used part. The sums are 64-bit, so a
// huge size cannot wrap round and pass: offset 16 with size 0xFFFFFFF0 would come to 8 in 32 bits.
bool entry_at(const id_table* t, int32_t offset, pending_entry* e) {
  if (offset < 0 || (uint64_t)offset + 8 > t->used) return false;
  const uint8_t* p = (const uint8_t*)t->data->buf + offset;
  e->next = (int32_t)get_u32(p);
  e->size = get_u32(p + 4);
  if ((uint64_t)offset + 8 + e->size > t->used) return false;
  e->bytes = p + 8;
  return true;
}

// Reads the 12-byte header at the stream's position; false at the end.
bool read_header(FILE* f, uint32_t* term, uint32_t* count, uint32_t* length) {
  uint8_t h[QIX_CHUNK_HEADER];
  if (read_stream(h, 1, QIX_CHUNK_HEADER, f) != QIX_CHUNK_HEADER) return false;
  *term = get_u32(h);
  *count = get_u32(h + 4);
  *length = get_u32(h + 8);
  return true;
}

// Appends length record bytes from the stream to out; false when the stream
// ends first, or (with *no_memory set) when no memory.
bool append_records(d_string* out, FILE* f, uint32_t length, uint32_t* no_memory) {
  // The length comes from the file, so it is held against the bytes left before memory is reserved
  // for it.
  if (length > stream_bytes_left(f)) return false;
  if (!reserve_factor_d_string(out, out->len + (uint64_t)length + 1, 2.0f)) {
    *no_memory = 1;
    return false;
  }
  if (read_stream(out->buf + out->len, 1, length, f) != length) return false;
  out->len += length;
  out->buf[out->len] = 0;
  return true;
}

// Walks the records of one reader: checks every head against the bytes and
// adds a skip pair before every interval-th record. False on damage.
bool walk_records(const qix_chunk_reader* r, uint32_t interval, uint32_t* index, uint64_t* unit, uint64_t base,
                  d_string* skips) {
  const uint8_t* p = (const uint8_t*)r->records->buf;
  uint64_t at = 0;
  while (at < r->length) {
    // index runs on over the chunks of a term, so the spacing does not restart at a chunk's edge.
    // With interval 2, base 1000 and records of 6, 5 and 7 bytes with gaps 3, 1 and 4, the pairs
    // are (0, 1000) and (4, 1011).
    if (*index % interval == 0) {
      uint64_t pair[2] = {*unit, base + at};
      uint64_t before = skips->len;
      append_bytes_d_string(skips, pair, sizeof pair);
      if (skips->len != before + sizeof pair) return false;
    }
    uint32_t gap, rest;
    uint32_t n = read_posting_head_qix(p + at, r->length - at, &gap, &rest);
    if (!n) return false;
    *unit += gap;
    at += n;
    (*index)++;
  }
  return true;
}

}  // namespace

qix_chunk_buffer* new_qix_chunk_buffer(void) {
  qix_chunk_buffer* b = (qix_chunk_buffer*)alloc_zeroed_mem(sizeof(qix_chunk_buffer));
  if (!b) return nullptr;
  b->bytes = new_d_string(1000);
  if (!b->bytes) {
    free_mem(b);
    return nullptr;
  }
  return b;
}

void free_qix_chunk_buffer(qix_chunk_buffer* b) {
  if (!b) return;
  free_d_string(b->bytes);
  free_mem(b);
}

void free_qix_chunk_reader(qix_chunk_reader* r, int32_t) {
  if (!r) return;
  if (r->file) close_file_locked_qix(r->file);
  free_d_string(r->records);
  free_mem(r);
}

qix_chunks* new_qix_chunk_set(uint32_t limit) {
  // Zeroed, so that free_qix_chunk_set can be given a set whose members were not all made.
  qix_chunks* c = (qix_chunks*)alloc_zeroed_mem(sizeof(qix_chunks));
  if (!c) return nullptr;
  c->limit = limit;
  c->prefix = new_d_string(100);
  c->pending = new_id_table(1);
  c->buffer = new_qix_chunk_buffer();
  c->readers = new_ptr_array(10);
  c->work = new_d_string(1000);
  if (!c->prefix || !c->pending || !c->buffer || !c->readers || !c->work) {
    free_qix_chunk_set(c, 0);
    return nullptr;
  }
  return c;
}

void free_qix_chunk_set(qix_chunks* c, int32_t owner) {
  if (!c) return;
  free_d_string(c->prefix);
  free_id_table(c->pending);
  free_qix_chunk_buffer(c->buffer);
  if (c->readers) {
    for (uint32_t i = 0; i < c->readers->size; i++) free_qix_chunk_reader((qix_chunk_reader*)c->readers->items[i], owner);
    free_array(c->readers);
  }
  free_d_string(c->work);
  free_mem(c);
}

// Goes up through the term ids, which gives a chunk its order, and walks a term's chain twice: to
// sum the sizes for the header, then to copy the bytes. It appends, so flush_qix_chunks empties
// the buffer first.
int32_t write_buffer_qix_chunks(qix_chunk_buffer* buffer, id_table* pending, qix_builder* b) {
  d_string* out = buffer->bytes;
  for (uint32_t term = 0; term < pending->id_count; term++) {
    uint32_t count = get_count_id_table(term, pending);
    if (!count) continue;
    // The term's bytes first, so that the header can give their length.
    uint64_t total = 0;
    int32_t offset = get_int_array(pending->heads, term);
    for (uint32_t k = 0; k < count; k++) {
      pending_entry e;
      if (!entry_at(pending, offset, &e)) break;
      // A posting record has at least five codes of one byte or more: unit gap, R, count, one
      // position gap and trailer. A shorter one is reported but still written.
      if (e.size < 5) REPORT_ERROR(ERR_ERROR, "ERROR: cell_size=%d, cell_size<5\n", (int)e.size);
      total += e.size;
      offset = e.next;
    }
    if (total < (uint64_t)count * 5)
      REPORT_ERROR(ERR_ERROR, "ERROR: pos2=%d, nb_docs=%d, pos2<nb_docs*5\n", (int)total, (int)count);
    // Reserves header and records at once, so the raw writes below need no checks of their own.
    if (total > UINT32_MAX - QIX_CHUNK_HEADER || !reserve_factor_d_string(out, out->len + QIX_CHUNK_HEADER + total + 1, 2.0f))
      return 0;
    if (b && b->chunk_only) {
      // File offset of this term's header: the bytes chunk 0 already has plus those before it in
      // the buffer. With 500 in the file and 40 in the buffer it is 540.
      uint64_t at = (uint64_t)buffer->length + b->chunk0_size;
      if (!add_int_lists_map(b->chunk_toc, term, (int32_t)(uint32_t)at)) return 0;
    }
    uint8_t* p = (uint8_t*)out->buf + out->len;
    put_u32(p, term);
    put_u32(p + 4, count);
    put_u32(p + 8, (uint32_t)total);
    out->len += QIX_CHUNK_HEADER;
    offset = get_int_array(pending->heads, term);
    for (uint32_t k = 0; k < count; k++) {
      pending_entry e;
      if (!entry_at(pending, offset, &e)) break;
      memcpy(out->buf + out->len, e.bytes, e.size);
      out->len += e.size;
      offset = e.next;
    }
    out->buf[out->len] = 0;
    // Kept in step after each term, because the next term's offset is made from it.
    buffer->length = (uint32_t)out->len;
    if (b) {
      uint32_t slot = find_hash_long(term, b->slot_of_term);
      if (slot != ABSENT) set_int_array(b->slot_doc_freq, slot, get_int_array(b->slot_doc_freq, slot) + (int32_t)count);
    }
  }
  return 1;
}

int32_t save_qix_chunk(const char* prefix, uint32_t n, qix_chunk_buffer* buffer, qix_builder* b) {
  d_string* path = new_printf_d_string("%s.%u.cnk", prefix, n);
  if (!path) return 0;
  // The first flush still opens with wb, which drops what an old file of that name held; later
  // ones add to its end.
  bool append = b && b->chunk_only && n == 0 && b->chunk0_size > 0;
  FILE* f = open_stream(path->buf, append ? "ab" : "wb");
  free_d_string(path);
  if (!f) {
    report_error_text(ERR_ERROR, "can't open chunk file\n");
    return 0;
  }
  // The offsets in chunk_toc were worked out from chunk0_size, so in a file of another length they
  // would point to the wrong places.
  if (append && qb_get_file_size_fp(f) != b->chunk0_size) {
    report_error_text(ERR_ERROR, "the chunk is not agree with the builder\n");
    close_file_locked_qix(f);
    return 0;
  }
  bool ok = buffer->length == 0 || write_stream(buffer->bytes->buf, 1, buffer->length, f) == buffer->length;
  // The close comes first in the expression so that it runs even after a failed write. Its own
  // failure counts too, since buffered bytes may reach the file only then.
  ok = close_file_locked_qix(f) == 0 && ok;
  if (ok && b && n == 0) b->chunk0_size = (append ? b->chunk0_size : 0) + buffer->length;
  return ok ? 1 : 0;
}

int32_t flush_qix_chunks(qix_chunks* c, qix_builder* b) {
  bool append = b && b->chunk_only;
  uint32_t n = append ? 0 : c->chunk_count;
  reset_d_string(c->buffer->bytes);
  c->buffer->length = 0;
  // chunk0_size must still have its old value here, as the offsets are made from it;
  // save_qix_chunk raises it afterwards.
  if (!write_buffer_qix_chunks(c->buffer, c->pending, b)) return 0;
  if (!save_qix_chunk(c->prefix->buf, n, c->buffer, b)) return 0;
  c->chunk_count = append ? 1 : c->chunk_count + 1;
  // Emptied only once the chunk is saved, so a failed flush keeps the pending records.
  reset_id_table(c->pending);
  c->pending_bytes = 0;
  return 1;
}

int32_t add_posting_qix_chunks(qix_chunks* c, const void* record, uint32_t length, uint32_t term, qix_builder* b) {
  bool append = b && b->chunk_only;
  // An empty table is not flushed, so a single record above the limit is still taken. With limit
  // 100 and 60 bytes pending, a record of 40 flushes first and one of 39 does not. In append mode
  // the caller has to flush.
  if (!append && c->pending_bytes && c->pending_bytes + length >= c->limit && !flush_qix_chunks(c, b)) return 0;
  if (!put_id_table(c->pending, term, length, record)) return 0;
  c->pending_bytes += length;
  return 1;
}

qix_chunk_reader* open_qix_chunk_reader(const char* prefix, uint32_t n) {
  d_string* path = new_printf_d_string("%s.%u.cnk", prefix, n);
  if (!path) return nullptr;
  FILE* f = open_stream(path->buf, "rb");
  free_d_string(path);
  if (!f) {
    fatal_error_qix("can't open chunk file\n");
    return nullptr;
  }
  qix_chunk_reader* r = (qix_chunk_reader*)alloc_zeroed_mem(sizeof(qix_chunk_reader));
  d_string* records = r ? new_d_string(1000) : nullptr;
  if (!records) {
    free_mem(r);
    close_file_locked_qix(f);
    return nullptr;
  }
  r->file = f;
  r->records = records;
  return r;
}

// Without toc_mode the next header in the file gives the next term. With it, ids are tried upwards
// from the last one, and the pieces that separate flushes wrote for a term are joined in records.
int32_t read_next_term_qix_chunk_reader(qix_chunk_reader* r, qix_builder* b) {
  reset_d_string(r->records);
  r->length = 0;
  r->doc_count = 0;
  if (!(b && b->toc_mode)) {
    uint32_t term, count, length;
    if (!read_header(r->file, &term, &count, &length)) return 0;
    if (!append_records(r->records, r->file, length, &r->failed)) {
      if (!r->failed) report_error_text(ERR_ERROR, "the chunk end prematually\n");
      return 0;
    }
    r->term = term;
    r->doc_count = count;
    r->length = length;
    return 1;
  }
  // A new reader has term 0, so started tells whether term 0 itself is still to be read.
  uint32_t term = r->started ? r->term + 1 : r->term;
  r->started = 1;
  int_array* offsets = new_int_array(16);
  if (!offsets) {
    r->failed = 1;
    return 0;
  }
  for (; term < b->term_bound; term++) {
    uint32_t n = get_values_int_lists_map(offsets, term, b->chunk_toc);
    if (!n) continue;
    for (uint32_t k = 0; k < n; k++) {
      uint32_t at = (uint32_t)offsets->items[k];
      uint32_t id, count, length;
      if (seek_stream(r->file, (int32_t)at, SEEK_SET) != 0 || (int32_t)at < 0 ||
          !read_header(r->file, &id, &count, &length)) {
        report_error_text(ERR_ERROR, "the chunk end prematually\n");
        free_array(offsets);
        return 0;
      }
      if (id != term) {
        report_error_text(ERR_ERROR, "the term chunk offset is not correct\n");
        free_array(offsets);
        return 0;
      }
      if (!append_records(r->records, r->file, length, &r->failed)) {
        if (!r->failed) report_error_text(ERR_ERROR, "the chunk end prematually\n");
        free_array(offsets);
        return 0;
      }
      r->doc_count += count;
    }
    if (r->doc_count == 0) report_error_text(ERR_ERROR, "ft for this term shouldn't be 0");
    r->length = (uint32_t)r->records->len;
    break;
  }
  free_array(offsets);
  r->term = term;
  return term < b->term_bound ? 1 : 0;
}

int32_t open_readers_qix_chunks(qix_chunks* c, qix_builder* b) {
  for (uint32_t n = 0; n < c->chunk_count; n++) {
    qix_chunk_reader* r = open_qix_chunk_reader(c->prefix->buf, n);
    if (!r) return 0;
    if (!set_ptr_array(c->readers, n, r)) {
      free_qix_chunk_reader(r, 0);
      return 0;
    }
    if (!read_next_term_qix_chunk_reader(r, b)) {
      // A chunk without a readable first term is marked finished and the opening goes on; only
      // lack of memory stops it.
      if (r->failed) return 0;
      r->finished = 1;
    }
  }
  return 1;
}

// Makes three passes over the readers standing on term: check, write, move on. A reader moves only
// when its own term is merged, so the caller must take the terms in rising order and leave out
// none that a chunk has: a reader left on 7 gives nothing for 9.
uint64_t merge_term_qix_chunks(FILE* postings, uint32_t* skip_count, d_string* skips, uint64_t* offset,
                               qix_chunks* c, uint32_t term, qix_builder* b) {
  uint32_t interval = b && b->skip_interval ? b->skip_interval : 100;
  uint64_t skips_before = skips->len;
  uint32_t index = 0;
  uint64_t unit = 0, written = 0;
  bool damaged = false;
  // Every record of the term is checked before any byte is written, so that
  // a damaged term leaves the postings and the skip table as they were.
  for (uint32_t n = 0; n < c->chunk_count; n++) {
    qix_chunk_reader* r = (qix_chunk_reader*)get_ptr_array(c->readers, n);
    if (!r || r->finished || r->term != term) continue;
    // unit runs on as well, since a chunk's first gap counts from the term's last unit in the
    // chunk before.
    if (!walk_records(r, interval, &index, &unit, *offset + written, skips)) {
      report_error_text(ERR_ERROR, "corrupt data in chunk");
      damaged = true;
    }
    written += r->length;
  }
  if (damaged) {
    set_len_d_string(skips, skips_before);
    written = 0;
  } else {
    for (uint32_t n = 0; n < c->chunk_count; n++) {
      qix_chunk_reader* r = (qix_chunk_reader*)get_ptr_array(c->readers, n);
      if (!r || r->finished || r->term != term) continue;
      if (r->length && write_stream(r->records->buf, 1, r->length, postings) != r->length) {
        report_error_text(ERR_ERROR, "can't write postings\n");
      }
    }
    *offset += written;
  }
  // Done for a damaged term too, so that its readers can reach their next terms.
  for (uint32_t n = 0; n < c->chunk_count; n++) {
    qix_chunk_reader* r = (qix_chunk_reader*)get_ptr_array(c->readers, n);
    if (!r || r->finished || r->term != term) continue;
    if (!read_next_term_qix_chunk_reader(r, b)) r->finished = 1;
  }
  *skip_count = (uint32_t)((skips->len - 0) / 16);
  return written;
}
