// Streams of a compound file (the container of Word documents): the header,
// the sector allocation table and its extension, the directory and the mini
// stream, read in place over the file's bytes.
//
// Every sector number, chain and size is checked against the file: a chain
// that leaves the file, loops or ends early makes the stream unreadable.
#pragma once
#include <stdint.h>

struct d_string;

struct compound_file {
  const uint8_t* bytes;
  uint32_t length;
  uint32_t sector_size;      // 512 or 4096
  uint32_t mini_size;        // 64
  uint32_t mini_cutoff;      // streams below it live in the mini stream
  uint32_t directory_start;  // first sector of the directory
  uint32_t mini_fat_start;
  uint32_t* fat;             // next sector of each sector (memory layer)
  uint32_t fat_entries;
  d_string* directory;       // the directory stream
  d_string* mini_fat;        // the mini stream's allocation table
  d_string* mini_stream;     // the root entry's stream
};

// Opens the compound file over bytes[0, length) (kept, not copied): 1, 0 when
// the bytes are not a compound file this reader follows, -1 when memory runs out.
int32_t open_compound_file(compound_file* file, const uint8_t* bytes, uint32_t length);
void close_compound_file(compound_file* file);
// Reads the stream named name (ASCII) among the root storage's children into
// out: 1, 0 when there is none, 2 when it is there but cannot be read whole
// (its chain leaves the file, loops or ends early), -1 when memory runs out.
int32_t read_compound_stream(compound_file* file, const char* name, d_string* out);
