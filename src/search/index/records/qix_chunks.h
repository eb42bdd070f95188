// Term chunk files: the posting records of a build collected per term in
// memory, written out in sorted runs under a memory limit, and merged back
// term by term with a skip table.
//
// Chunk file "<prefix>.<n>.cnk": term records, little-endian: u32 term id,
// u32 record count, u32 byte length, then the posting records in unit order.
// A normal flush writes terms in increasing id order, each at most once. In
// append mode every flush appends to chunk 0 and the builder's chunk table of
// contents lists each term's record offsets there.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct id_table;
struct ptr_array;
struct qix_builder;

struct qix_chunk_buffer {
  d_string* bytes;
  uint32_t length;
  uint32_t pad;
};
static_assert(sizeof(qix_chunk_buffer) == 16);

struct qix_chunk_reader {
  FILE* file;
  uint32_t term;        // current term id
  uint32_t doc_count;   // its record count
  uint32_t length;      // bytes of its records
  uint32_t finished;
  d_string* records;
  uint32_t started;     // table-of-contents mode: the current term was read
  uint32_t failed;      // 1 when a term could not be read for want of memory
};
static_assert(sizeof(qix_chunk_reader) == 40);

struct qix_chunks {
  uint32_t chunk_count;     // chunks written
  uint32_t limit;           // memory limit in bytes
  d_string* prefix;
  id_table* pending;        // term id -> its records, oldest first
  qix_chunk_buffer* buffer;
  uint64_t pending_bytes;
  ptr_array* readers;       // during the merge
  d_string* work;
};
static_assert(sizeof(qix_chunks) == 56);

constexpr uint32_t QIX_CHUNK_HEADER = 12;

// New chunk set with the memory limit; null when no memory.
qix_chunks* new_qix_chunk_set(uint32_t limit);
// Frees the prefix, pending table, buffer, readers and the record; nothing for null.
void free_qix_chunk_set(qix_chunks* c, int32_t owner);
qix_chunk_buffer* new_qix_chunk_buffer(void);
// Frees the chunk buffer b (the byte buffer a build collects posting records in) with its
// bytes. Only for a buffer the caller made: a chunk set frees its own. Nothing for null.
void free_qix_chunk_buffer(qix_chunk_buffer* b);
void free_qix_chunk_reader(qix_chunk_reader* r, int32_t owner);

// Puts a record under term; first flushes the pending records as the next
// chunk when this record would make them reach the limit (not in append
// mode). 1, or 0 when a flush failed or no memory.
int32_t add_posting_qix_chunks(qix_chunks* c, const void* record, uint32_t length, uint32_t term, qix_builder* b);
// Turns the pending records into term records in the buffer; 1, or 0 when no memory.
int32_t write_buffer_qix_chunks(qix_chunk_buffer* buffer, id_table* pending, qix_builder* b);
// Writes the buffer to "<prefix>.<n>.cnk" (appending to chunk 0 in append
// mode); 1, or 0 when the file cannot be written or chunk 0 is not the size
// the builder recorded ("the chunk is not agree with the builder\n").
int32_t save_qix_chunk(const char* prefix, uint32_t n, qix_chunk_buffer* buffer, qix_builder* b);
// Writes the pending records as the next chunk and empties them; 1 or 0.
int32_t flush_qix_chunks(qix_chunks* c, qix_builder* b);

// A reader of chunk n; null (index-fatal "can't open chunk file\n") when it cannot be opened.
qix_chunk_reader* open_qix_chunk_reader(const char* prefix, uint32_t n);
// Reads the next term: 1 while one was read, 0 at the end, on a damaged
// record (reported, code 0) or when no memory (then failed is set).
int32_t read_next_term_qix_chunk_reader(qix_chunk_reader* r, qix_builder* b);
// One reader per chunk written, each on its first term; 1, or 0 when a chunk
// cannot be opened or no memory.
int32_t open_readers_qix_chunks(qix_chunks* c, qix_builder* b);
// Writes term's postings (its records of every chunk, in chunk order) to
// postings and a skip pair (unit before the record, its offset) before every
// skip-interval-th record into skips (two u64 per pair; *skip_count pairs);
// *offset grows by the bytes written, which are returned. A damaged term
// (reported, code 0) writes nothing and gives 0.
uint64_t merge_term_qix_chunks(FILE* postings, uint32_t* skip_count, d_string* skips, uint64_t* offset,
                               qix_chunks* c, uint32_t term, qix_builder* b);
