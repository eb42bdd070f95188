// fpat_stream: pull-style matching of a failure-link pattern dictionary. Each
// call returns the next occurrence. With a tokenizer the token string is made
// on demand into a ring of ring_size bytes, so any text is matched in bounded
// memory; positions that have left the ring read as "?", so occurrences longer
// than the ring are not found reliably.
//
// Position p of the token stream is in the ring while lost <= p < written;
// its byte is ring_bytes[p % ring_size] and its text offset (0 for a
// delimiter) ring_offsets[p % ring_size].
//
// Occurrences come as match type 0 of the byte matchers gives them: by end
// position, those ending together shortest first. With a tokenizer their
// offsets are those of the first and last bytes of the tokens matched; without
// one they are byte positions (end inclusive).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct fpat;
struct fso_iter;
struct int_array;
struct tkzo_state;

// Oversize callback: (start, end, data, extra).
typedef void (*fpat_stream_cb)(uint32_t start, uint32_t end, void* data, void* extra);

struct fpat_stream {
  fpat* dic;
  const char* text;
  tkzo_state* token_state;
  uint32_t match_start;
  uint32_t match_end;
  uint32_t match_value;
  uint32_t weight_sum;
  uint32_t fwd_pos;  // next position the forward scan reads
  uint32_t fwd_state;
  uint32_t back_pos;
  uint32_t back_state;
  uint32_t walking;
  uint32_t pad;
  fso_iter* fwd_iter;
  fso_iter* rev_iter;
  uint64_t ring_size;
  uint32_t lost;
  uint32_t written;
  d_string* ring_bytes;
  int_array* ring_offsets;
  uint32_t lowercase;
  uint32_t warn;
  fpat_stream_cb token_cb;
  void* token_data;
  fpat_stream_cb match_cb;
  void* match_data;
  uint32_t tokens_done;  // the tokenizer has no more tokens
  uint32_t pad2;
};
static_assert(sizeof(fpat_stream) == 160);
static_assert(offsetof(fpat_stream, fwd_iter) == 64);
static_assert(offsetof(fpat_stream, ring_size) == 80);
static_assert(offsetof(fpat_stream, token_cb) == 120);

// A new streaming pattern matcher with no dictionary or text yet: a token ring of 1024
// bytes, warn flag 1, and default oversize callbacks that warn (code 1). Start it on a
// text with start_fpat_stream; free it with free_fpat_stream. Null when no memory.
fpat_stream* new_fpat_stream(void);
// Frees the streaming matcher c: its iterators, tokenizer state, token ring and the
// record. The dictionary and text it was started on stay the caller's. Nothing for null.
void free_fpat_stream(fpat_stream* c);
// Ends the current text of the streaming matcher c: its iterators and tokenizer state are
// released and its position, dictionary and text are forgotten, while the ring (its size),
// the warn flag and both callbacks are kept. c can then be started again. Nothing for null.
void reset_fpat_stream(fpat_stream* c);
// c continues from source's position with a tokenizer state and iterators of
// its own and a copy of source's ring.
void copy_fpat_stream(fpat_stream* c, fpat_stream* source);
// Gives the streaming matcher c a token ring of size bytes (1024 on a new matcher) and
// empties it; occurrences longer than the ring cannot be found reliably. Returns 0, or -1
// with the ring as it was for a null c, no memory (reported by the memory layer), or a
// size of 0 or over 4294967295 (reported "Invalid ring size %llu\n", code 0).
int32_t set_ring_size_fpat_stream(fpat_stream* c, uint64_t size);
// Sets the callback the streaming matcher c calls with (start, end, data, state) when a
// token is longer than its ring, and the data handed to it. The default callback warns
// "Token too large for ring buffer [%u-%u]\n" (code 1) when warn is set; cb may be null
// (no call). Nothing for a null c.
void set_token_cb_fpat_stream(fpat_stream* c, fpat_stream_cb cb, void* data);
// Sets the callback the streaming matcher c calls with (lost, written, data, null) when a
// match attempt reaches back beyond what its ring still holds, and the data handed to it.
// The default callback warns "Attempting to match an item larger than the ring buffer
// [%u-%u]\n" (code 1) when warn is set; cb may be null (no call). Nothing for a null c.
void set_match_cb_fpat_stream(fpat_stream* c, fpat_stream_cb cb, void* data);
// Sets the warn flag of the streaming matcher c (1 on a new matcher): non-zero lets the
// default oversize callbacks report their warnings, 0 silences them. Nothing for null c.
void set_warn_fpat_stream(fpat_stream* c, uint32_t warn);
// 1 and the first occurrence, 0 when none. A dictionary without fso, fail and
// rev_fso (a transducer or a container) is refused with 0.
int32_t start_fpat_stream(fpat_stream* c, fpat* d, const char* text);
// Moves the streaming matcher c to the next occurrence of its dictionary's patterns in its
// text (read it with get_match_fpat_stream). Returns 1 when there is one; 0 at the end of
// the text, or when c is null or was not started on a dictionary.
int32_t next_fpat_stream(fpat_stream* c);
// Copies the occurrence the streaming matcher c stands on (after a start or next call that
// returned 1) to *start, *end and *value (each may be null: not written), and returns its
// start. Offsets are text byte offsets (the first and last bytes of the tokens matched with
// a tokenizer, end inclusive without). Returns 0, writing nothing, for a null c.
uint32_t get_match_fpat_stream(uint32_t* start, uint32_t* end, uint32_t* value, fpat_stream* c);
// Copies the value of the occurrence the streaming matcher c stands on to *value (value
// may be null: not written) and returns 1; 0, writing nothing, for a null c.
int32_t get_value_fpat_stream(uint32_t* value, fpat_stream* c);
// The built-in callbacks: a warning when the warn word of the context given as data is set.
void default_oversize_token_cb(uint32_t start, uint32_t end, void* data, void* extra);
void default_oversize_match_cb(uint32_t start, uint32_t end, void* data, void* extra);
