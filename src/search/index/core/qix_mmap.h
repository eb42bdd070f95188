// Memory-mapped images of an index and of its alphabet.
//
// An image is a copy of the object records followed by the blocks they point
// to, every block 8-aligned, every stored pointer holding the address its
// target had in the writer's buffer (the buffer address is recorded in the
// image). Loading maps the file read-only, copies the small records into a
// region with owner key -1 and moves each pointer by the distance between the
// mapping and the recorded address; the arrays are used in place. Every moved
// pointer is checked, with the length its counts give, to lie in the mapping.
// An index file's records and its field-name block are read from the file,
// not through the mapping: opening pages in none of the image, and a request
// pages in only the parts of the arrays it reads.
//
// Index image: the 400-byte qix header, then the four term arrays, the skip
// table, the per-unit and per-record context offsets, the document table
// block (272-byte record and its twenty arrays), the field-name block (32-byte
// record, then per table a g_hash_string image) and the concordance block
// (48-byte qix_ccd, unit offsets, Huffman code image).
//
// Alphabet image: the 112-byte qix_alph record (its image_base the writer's
// address), then the text offsets, the texts, the static term table and the
// marker bytes. Only an alphabet with a static term table is written.
//
// Release contract: free_mmap_qix never frees the record, which lives in the
// caller's region (or, when the loader was given none, on the heap for rm_qix
// to free); the parts rebuilt beside it go with that region or with the
// region the index owns.
#pragma once
#include <stdint.h>

struct qix;
struct qix_alph;
struct plmr;

// Writes the image of index at path and stores its length in *size when
// given; "%s: cannot open file for writing\n" (code 0) and nothing written
// when the file cannot be created.
void create_mmapfile_qix(qix* index, const char* path, uint64_t* size);
// Bytes of the index image.
uint64_t get_serialized_size_mmap_qix(const qix* index);
// Lays the index image out at dest (zeroed, 8-aligned, of the size above),
// its pointers holding addresses inside dest; returns the bytes used.
uint64_t serialize_mmap_qix(void* dest, const qix* index);
// The index over an image already in memory at image (size bytes): records
// rebuilt in region; null after "mmap() load error\n" when a pointer or a
// count does not fit the image, or when memory runs out.
qix* rebuild_mmap_qix(const void* image, uint64_t size, plmr* region);

// The index image at path mapped; the record from region (or the memory layer
// when none, its parts then in a region the index owns); null after "%s:
// cannot open file\n" or "mmap() load error\n". Reference count 0.
qix* get_mmap_qix_with_plmr(const char* path, plmr* region);
// Unmaps the image and frees the region the index owns; "Not a valid
// mmap()'ed object\n" when the index is not mapped. Never frees the record.
void free_mmap_qix(qix* index);

// Bytes of the alphabet's image; 0 for an alphabet without a static term table.
uint64_t get_serialized_size_qix_alph(const qix_alph* alph);
// Lays the alphabet image out at dest (zeroed, 8-aligned); returns the bytes
// used, 0 (nothing written) for an alphabet without a static term table.
uint64_t serialize_qix_alph(void* dest, const qix_alph* alph);
// The alphabet image at path mapped, its record rebuilt in region (owner key
// -1); with no region a new one (block size 512) that the alphabet owns.
// Null after "%s: cannot open file\n" or "mmap() load error\n".
qix_alph* get_mmap_qix_alph_with_plmr(const char* path, plmr* region);
qix_alph* get_mmap_qix_alph(const char* path);
// Unmaps the alphabet image and frees the region it owns; never frees the record.
void free_mmap_qix_alph(qix_alph* alph);

// Releases the alphabet, the field-name tables and the tokenizer of an index
// parts holder (new_three_member_record), then the holder. Nothing for null.
void free_qix_parts(void* holder, int32_t owner);
