// Binary streams: the conventions every model file follows.
//
// Values are little-endian and written byte by byte on a buffered runtime
// stream (FILE*); bulk arrays move through read_block_stream and
// write_block_stream in calls of at most 32 MiB. Each object starts with a
// header (u32 type tag, u32 version). Objects shared by several owners are
// written once per stream through the file_cookies registry: (1, cookie) and
// the body the first time, (0, cookie) alone afterwards. A process-wide
// compatibility date makes writers produce the older layout of a format that
// changed after it.
//
// The integer and f64 readers give 0 when the stream ends inside the value
// (the bytes that were there are consumed), so a cut-off tag or version reads
// as 0 and fails the reader's check.
//
// The cookie registry and the compatibility date are process-wide and not
// locked: files that use cookies are written and read on one thread at a time.
#pragma once
#include "base/error/report_count.h"
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Absent, none or not found, in every table, list, cursor and file.
constexpr uint32_t QB_ABSENT = 100000000;
// Ends a stored list of 32-bit integers (and is stored itself).
constexpr uint32_t QB_LIST_END = 100000001;

// Largest piece a single runtime read or write of block I/O moves: 32 MiB.
constexpr uint64_t BLOCK_STREAM_PIECE_BYTES = 33554432;
// First word of a checksummed model file (bytes 7C 80 3F 48).
constexpr uint32_t CHECKSUM_FILE_MAGIC = 1212121212;

// ---- stream primitives (writers return the last runtime output call's result)

// Writes the low byte of value.
int32_t write_uint8_stream(FILE* f, uint32_t value);
// Writes the low 16 bits of value to the open binary stream f as 2 bytes, low byte first (the
// high 16 bits are dropped). Returns the result of the last byte's write: that byte, or EOF
// when it failed (an earlier failed byte does not show; ferror(f) does). Nothing is reported.
// f must not be null.
int32_t write_uint16_stream(FILE* f, uint32_t value);
// Reads 2 bytes from the open stream f and returns them as an unsigned 16-bit value, the first
// byte read being the low byte. Returns 0 when the stream ends (or fails) before 2 bytes were
// read; the bytes read are then consumed. f must not be null.
uint32_t read_uint16_stream(FILE* f);
// Writes value to the open binary stream as 4 bytes, low byte first. Returns
// the result of the last byte's write (that byte, or EOF when it failed; an
// earlier failed byte does not show); nothing is reported.
int32_t write_uint32_stream(FILE* f, uint32_t value);
// Reads the next 4 bytes of stream f as an unsigned number, low byte first.
// Returns 0 when the stream ends (or fails) before the fourth byte, which
// cannot be told from a stored 0; the bytes read stay consumed. f must not be null.
uint32_t read_uint32_stream(FILE* f);
// Writes value to stream f as 8 bytes, low byte first. Returns the last byte
// written (0 to 255), or EOF (-1) when that write failed. f must not be null.
int32_t write_uint64_stream(FILE* f, uint64_t value);
// Reads the next 8 bytes of stream f as an unsigned number, low byte first.
// Returns 0 when the stream ends (or fails) before the eighth byte, which
// cannot be told from a stored 0; the bytes read stay consumed. f must not be null.
uint64_t read_uint64_stream(FILE* f);
// Reads 4 bytes into *value; false (value 0) when the stream ends before the fourth.
bool read_uint32_checked_stream(FILE* f, uint32_t* value);
// Reads 8 bytes into *value; false (value 0) when the stream ends before the eighth.
bool read_uint64_checked_stream(FILE* f, uint64_t* value);
// Reads 8 bytes, low byte first, as a signed value; 0 when the stream ends
// before the eighth.
int64_t read_int64_stream(FILE* f);
// Writes the 4 bytes of an f32 through the block writer; returns the items written (1 or 0).
int32_t write_float_stream(FILE* f, float value);
// Reads the 4 bytes of an f32 through the block reader; 0.0 when the stream ends first.
float read_float_stream(FILE* f);
// Writes the 8 bytes of an f64, low byte first.
int32_t write_double_stream(FILE* f, double value);
// Reads 8 bytes; 0.0 when the stream ends before the eighth.
double read_double_stream(FILE* f);
// Writes n 32-bit values little-endian in one block call; returns the number written.
uint64_t write_uint32_block_stream(FILE* f, const uint32_t* items, uint64_t n);
// Reads n 32-bit values in one block call into items; returns the number read.
uint64_t read_uint32_block_stream(FILE* f, uint32_t* items, uint64_t n);
// Reads 32-bit values until one equals word or max have been read: *skipped the
// values before it, *found whether it came (it is consumed too). False when the
// stream ends inside a value (the values before it stay consumed).
bool skip_to_word_stream(FILE* f, uint32_t word, uint64_t max, uint64_t* skipped, bool* found);
// Writes the object header every stored form starts with: tag, then version,
// each as 4 bytes low byte first. Returns what writing the version's last byte
// gave: that byte (0 to 255), or -1 (EOF) when it could not be written; an
// earlier failed byte is not seen here. f must not be null.
int32_t write_header_stream(FILE* f, uint32_t tag, uint32_t version);
// Reads the tag into *tag and returns the version (each 0 when cut off).
uint32_t read_header_stream(FILE* f, uint32_t* tag);
// Skips a tag unchecked, reads the version; 1 when it equals expected, else 0.
int32_t check_version_stream(FILE* f, uint32_t ignored, uint32_t expected);
// Writes zero bytes until the stream position is a multiple of 8; returns 0, or -1 when
// the position cannot be told or a byte cannot be written (reported WRITE_FAILED_TEXT, code 0).
int32_t pad_align8_stream(FILE* f);
// The report of a writer whose stream refused a byte.
constexpr const char* WRITE_FAILED_TEXT = "Unable to write to the stream.";

// ---- block I/O

// Reads count items of size bytes in runtime calls of at most 32 MiB; returns the items
// read (short: end of file or error). An item above 32 MiB moves one per call.
uint64_t read_block_stream(void* buffer, uint64_t size, uint64_t count, FILE* f);
// Writes items the same way; returns the items written.
uint64_t write_block_stream(const void* buffer, uint64_t size, uint64_t count, FILE* f);
// Lays out an image of n bytes in a zeroed block with fill(block, object) and
// writes it to f; false when the block cannot be had or not all of it is written.
bool write_filled_block_stream(FILE* f, uint64_t n, void (*fill)(void* block, void* object), void* object);

// One runtime transfer as fread/fwrite make it: (buffer, item size, items, stream) -> items moved.
typedef uint64_t (*block_io_fn)(void* buffer, uint64_t size, uint64_t count, FILE* f);
// The piece rule of the two block calls over any transfer function (tests count calls).
uint64_t transfer_block_stream(void* buffer, uint64_t size, uint64_t count, FILE* f, block_io_fn io);

// ---- bounds of what a stream holds (for readers that allocate from stored counts)

// True when the stream can still deliver n bytes: for a regular file, when its size
// minus the position is at least n; for other streams always (readers then read in
// bounded pieces and fail on a short read).
bool stream_may_hold(FILE* f, uint64_t n);
// Bytes left in a regular file after the position, or UINT64_MAX when unknown.
uint64_t stream_bytes_left(FILE* f);
// Reads n bytes into a new heap buffer of alloc_bytes (at least n; the rest zero). A
// regular file must hold them before anything is allocated; other streams are read in
// bounded pieces. Null on a short read or no memory.
void* read_alloc_stream(FILE* f, uint64_t n, uint64_t alloc_bytes);

// ---- memory cursors (the cursor is the address of a byte pointer each call advances)

// Stores value as 4 bytes, low byte first, at *cursor in memory and moves
// *cursor 4 bytes on. The 4 bytes must be writable; nothing is checked.
void write_uint32_cursor(uint8_t** cursor, uint32_t value);
// Stores 8 bytes low byte first; advances by 8.
void write_uint64_cursor(uint8_t** cursor, uint64_t value);
// Returns the unsigned number stored as 4 bytes, low byte first, at *cursor in
// memory and moves *cursor 4 bytes on. The 4 bytes must be readable; nothing
// is checked.
uint32_t read_uint32_cursor(uint8_t** cursor);
// Loads 8 bytes low byte first; advances by 8.
uint64_t read_uint64_cursor(uint8_t** cursor);

// ---- packed words: an 8-bit tag over a 24-bit value

// Bits 24-31 of word.
inline uint32_t get_tag_byte_uint32(uint32_t word) { return word >> 24; }
// Bits 0-23 of word.
inline uint32_t get_value24_uint32(uint32_t word) { return word & 0xFFFFFFu; }
// Stores a new 24-bit value, keeping the top byte.
inline void set_value24_uint32(uint32_t* word, uint32_t value) {
  *word = (*word & 0xFF000000u) | (value & 0xFFFFFFu);
}

// ---- shared objects (file_cookies)

// Writer side: 1 and *cookie when object is registered for the stream; 0 otherwise.
int32_t find_cookie_file_cookies(FILE* f, const void* object, uint32_t* cookie);
// Writer side: registers object for the stream and returns its cookie (an object
// already registered keeps its cookie). 100000000 when no memory.
uint32_t add_object_file_cookies(FILE* f, const void* object);
// Writes u32 0, u32 cookie.
int32_t write_reference_file_cookies(FILE* f, uint32_t cookie);
// Writes u32 1, u32 cookie.
int32_t write_definition_file_cookies(FILE* f, uint32_t cookie);
// Reads u32 flag and u32 cookie; *flag = 1 when the flag read is not 0, else 0; returns the cookie.
uint32_t read_cookie_file_cookies(FILE* f, int32_t* flag);
// Reader side: records object under cookie for the stream. A cookie above the
// stream's size / 8 (a regular file) cannot be genuine and is not recorded; returns
// 1 when recorded, 0 otherwise.
int32_t set_object_file_cookies(uint32_t cookie, void* object, FILE* f);
// The same, recording the object as being of kind (its stored type tag, never 0).
int32_t set_kind_object_file_cookies(uint32_t cookie, void* object, uint32_t kind, FILE* f);
// Reader side: the object recorded under cookie; null (reported "Object not recovered
// from cookie.") when nothing was recorded there.
void* get_object_from_file_cookies(uint32_t cookie, FILE* f);
// The object recorded under cookie as being of kind; null when nothing was recorded
// there or (reported) when the object recorded there is of another kind.
void* get_kind_object_from_file_cookies(uint32_t cookie, uint32_t kind, FILE* f);
// Takes object out of every stream's entry: its holder frees it, and a later
// reference to it in any stream is refused ("Object not recovered from cookie.").
void forget_object_file_cookies(const void* object);
// Drops whatever the registry keeps under f's address: f is a stream just
// opened, so an entry there is an earlier stream's, closed without the
// registry. The platform layer calls it for every stream the engine opens.
void stream_opened_file_cookies(FILE* f);
// Marks the stream's entry closed, frees the registry when no entry is open, then
// closes the stream; returns fclose's result. The engine closes every stream it opened this way.
int32_t close_file_cookies(FILE* f);

// Opens path for reading and reads its file header: the stream, at the body,
// when the header's second word is type; else null with the stream closed. A
// file that does not open reports open_failed, a header of another type
// wrong_type; each is a format given the path, then the word found (a null
// format reports nothing).
FILE* open_typed_file_stream(const char* path, uint32_t type, const char* open_failed, const char* wrong_type);
// What read makes of the body of the file at path when its header names type
// (open_typed_file_stream's reports otherwise); the stream is closed through
// the cookie registry. The reader's error reports name the file (see
// enter_report_subject_error).
template <class T>
T* load_typed_file_stream(const char* path, uint32_t type, T* (*read)(FILE*), const char* open_failed,
                          const char* wrong_type) {
  FILE* f = open_typed_file_stream(path, type, open_failed, wrong_type);
  if (!f) return nullptr;
  const char* subject = enter_report_subject_error(path);
  T* object = read(f);
  leave_report_subject_error(subject);
  close_file_cookies(f);
  return object;
}
// Marks the stream's entry in the cookie registry closed and frees the registry
// when no entry is open, leaving the stream itself open.
void release_file_cookies(FILE* f);

// ---- compatibility date (YYYYMMDD; 0 = write the current formats)

// Sets the process-wide compatibility date, as YYYYMMDD (for example
// 20150403): writers of file formats that changed over time then write the
// layout a reader of that date understands. 0, the default, writes the newest
// layouts. Not locked: set it before writing from several threads.
void set_compatibility_date(int32_t date);
int32_t get_compatibility_date(void);
// True when a writer whose format changed at change_date must write its older layout.
inline bool wants_layout_before(int32_t change_date) {
  int32_t d = get_compatibility_date();
  return d != 0 && d < change_date;
}

// ---- checksummed model files

// The checksum of n payload bytes: s = (s + 347 x b + 347) mod 100000000 per byte.
uint32_t checksum_bytes(const void* bytes, uint64_t n, uint32_t start);
// 2 when path carries the checksum wrapper and it matches, 0 when the magic is there
// but the checksum differs, 1 when there is no magic or the file cannot be opened
// ("Unable to open %s.").
int32_t qb_checksum_filename(const char* path);
// The same answer for an open stream, read from its current position.
int32_t qb_checksum_stream(FILE* f);
// Opens a model file ("rb") whose two-word header ends with tag, verifying the
// checksum wrapper when the file carries one; returns the stream placed after
// the header, with the header's first word in *file_word when given. Null after
// "Unable to open %s.", "Corrupted file: %s.\n" or "Unknown file type in %s.".
FILE* open_checked_model_file(const char* path, uint32_t tag, uint32_t* file_word);

// ---- other helpers

// Switches the stream to binary mode (nothing to do on this platform).
void set_binary_mode_stream(FILE* f);
// size rounded up to a multiple of 8.
inline uint64_t align8_size(uint64_t size) { return (size + 7) & ~(uint64_t)7; }
// *offset += size, rounded up to a multiple of 8.
inline void advance_align8_offset(uint64_t* offset, uint64_t size) { *offset = align8_size(*offset + size); }
// p + magnitude when direction > 0, else p - magnitude. The move is made on the
// address as an integer (wrapping), so a stored pointer from a corrupt image
// cannot overflow pointer arithmetic; callers check the result against the range.
inline void* offset_pointer(const void* p, uint64_t magnitude, int32_t direction) {
  uintptr_t a = (uintptr_t)p;
  return (void*)(direction > 0 ? a + (uintptr_t)magnitude : a - (uintptr_t)magnitude);
}
// Maps length bytes of the stream's file at offset, read-write and shared. Returns the
// address of the byte at offset; *base and *mapped get what to unmap with munmap_mem.
// Null on failure ("read/write mmap() failed, probably due to write-only file pointer"
// when access is denied; silent when the stream cannot be flushed).
void* mmap_stream_segment(FILE* f, uint64_t offset, uint64_t length, void** base, uint64_t* mapped);
// The unit mmap_stream_segment aligns to (the page size).
uint64_t mmap_stream_unit(void);

// ---- relocation of mapped images

// Magnitude and direction of the move from the image's recorded base to where it is mapped.
struct image_move {
  uint64_t magnitude;
  int32_t direction;
};
inline image_move image_move_between(const void* recorded_base, const void* mapped) {
  if ((uintptr_t)mapped < (uintptr_t)recorded_base)
    return {(uint64_t)((uintptr_t)recorded_base - (uintptr_t)mapped), -1};
  return {(uint64_t)((uintptr_t)mapped - (uintptr_t)recorded_base), 1};
}
// The mapped range a relocating copy checks every pointer against; begin = end = null
// means unchecked (a host relocating its own mapping).
struct image_range {
  const void* begin;
  const void* end;
};
// True when the n bytes at p lie inside the range (always true when unchecked).
inline bool image_range_holds(image_range r, const void* p, uint64_t n) {
  if (!r.begin && !r.end) return true;
  uintptr_t b = (uintptr_t)r.begin, e = (uintptr_t)r.end, q = (uintptr_t)p;
  return q >= b && q <= e && n <= e - q;
}
// True when p sits on a multiple of align (a power of 2); images place every part
// on a multiple of 8, so a relocated pointer off its element's alignment is corrupt.
inline bool image_aligned(const void* p, uint64_t align) { return ((uintptr_t)p & (align - 1)) == 0; }
// True when count elements of T at p lie inside the range and p is aligned for T
// (always true when unchecked).
template <typename T>
inline bool image_range_holds_items(image_range r, const T* p, uint64_t count) {
  if (!r.begin && !r.end) return true;
  return image_aligned(p, alignof(T)) && count <= UINT64_MAX / sizeof(T) && image_range_holds(r, p, count * sizeof(T));
}
