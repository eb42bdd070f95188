/*
 * Runs stream closing and tokenizer loading and writing one at a time under a single static mutex.
 * Each wrapper checks its pointers where needed, takes the mutex, makes one call and gives it back
 * before returning.
 */
#include "search/index/core/qix_lock.h"

#include <pthread.h>

#include "search/index/core/qix.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {
pthread_mutex_t index_mutex = PTHREAD_MUTEX_INITIALIZER;
}

// The mutex is not recursive: a thread holding it must not call the locked functions below, or it
// would block on itself.
void lock_index_mutex_qix(void) { pthread_mutex_lock(&index_mutex); }

void unlock_index_mutex_qix(void) { pthread_mutex_unlock(&index_mutex); }

int32_t close_file_locked_qix(FILE* f) {
  if (!f) return 0;
  pthread_mutex_lock(&index_mutex);
  int32_t result = close_file_cookies(f);
  pthread_mutex_unlock(&index_mutex);
  return result;
}

tokenizer_o* load_tokenizer_locked_qix(const char* path) {
  pthread_mutex_lock(&index_mutex);
  tokenizer_o* t = load_from_file_tokenizer_o(path);
  pthread_mutex_unlock(&index_mutex);
  return t;
}

sentence_tkzo* load_sentence_tokenizer_locked_qix(const char* path) {
  pthread_mutex_lock(&index_mutex);
  sentence_tkzo* st = load_sentence_tkzo(path);
  pthread_mutex_unlock(&index_mutex);
  return st;
}

void write_tokenizer_locked_qix(tokenizer_o* t, FILE* f) {
  if (!t || !f) return;
  pthread_mutex_lock(&index_mutex);
  write_body_tokenizer_o(t, f);
  pthread_mutex_unlock(&index_mutex);
}

void write_index_tokenizer_locked_qix(qix* index, FILE* f) {
  // No lock is taken here, because the called function takes it and also handles a null tokenizer
  // or stream.
  if (index) write_tokenizer_locked_qix(index->tokenizer, f);
}
