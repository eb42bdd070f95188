// The index module's mutex: one process-wide lock around the closing of index
// streams and the loading and writing of tokenizers, so that index files and
// tokenizer files are handled one at a time. It is held for nothing else.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct tokenizer_o;
struct sentence_tkzo;
struct qix;

// Takes and gives back the mutex, for the index module's own file work.
void lock_index_mutex_qix(void);
void unlock_index_mutex_qix(void);

// Closes stream through the file-cookie registry under the mutex; fclose's result.
int32_t close_file_locked_qix(FILE* stream);
// The tokenizer of a tokenizer file, loaded under the mutex; null when it cannot be read.
tokenizer_o* load_tokenizer_locked_qix(const char* path);
// The sentence tokenizer of a file, loaded under the mutex; null when it cannot be read.
sentence_tkzo* load_sentence_tokenizer_locked_qix(const char* path);
// Writes the tokenizer's stored form (kind word, body) on stream under the mutex.
void write_tokenizer_locked_qix(tokenizer_o* tokenizer, FILE* stream);
// Writes the stored form (kind word, body) of the tokenizer of index on stream,
// under the index module's process-wide mutex; nothing when index or stream is
// null or the index has no tokenizer. No result: a failed write is not told.
void write_index_tokenizer_locked_qix(qix* index, FILE* stream);
