// crf_trainer: everything one CRF training run needs.
//
// The trainer holds the extracted training sequences, the label and
// attribute dictionaries, the features generated from the data with their
// observed frequencies, the indexes from attributes and labels to features,
// the weights, the lattice, the run's settings and the optimizers' state.
// Filling a trainer (from files or from the host's lists) generates its
// features; index_crf_trainer builds the indexes the optimizers walk;
// new_crf_model_from_trainer turns the trained weights into a crf_model.
//
// Feature generation: the key of a feature is "kind\tsource\tdestination"
// in decimal. Over the sequences in order, with the previous label starting
// as L: an unlabeled item is L, creates nothing and breaks the chain; a
// labelled one counts a start transition (first item) or a transition from
// the previous label (unless the chain was broken), and a state feature per
// attribute with the attribute's value as frequency. A sequence whose last
// label is not L counts an end transition. Afterwards every label gets a
// start and an end feature of frequency 0 if it has none. The trainer keeps
// the features whose frequency reaches the minimum, in order of creation,
// renumbered densely. In the classification mode (flags set on the record:
// no operation sets them) a sequence is one example: no transitions, and with
// the label-prior flag every label gets a prior feature (kind 4) whose
// frequency is its example count.
//
// Trainer file (checkpoints, control command 4), little-endian: u32 84535234;
// u32 L, A, longest, N; per sequence u32 item count and per item u32
// attribute count, u32 label and per attribute u32 id and u32 value
// (truncated); per attribute u32 count and its state features; per label u32
// count and its outgoing transitions; per label u32 count and its incoming
// ones; u32 start count and ids; u32 end count and ids; u32 F and per feature
// u32 kind, source, destination and frequency (truncated); F f64 latest
// accepted weights; the label names (write_d_strings form); the attribute
// dictionary (write_hash_string form).
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "crf/crf/crf_model.h"

struct d_string;
struct d_strings;
struct hash_string;
struct int_array;
struct ptr_array;
struct mutex_cond;
struct crf_list;
struct crf_lattice;
struct crf_sequence;
struct crf_feature_extractor;
struct crf_lbfgs_parameters;  // liblbfgs's parameter block, crf_lbfgs.cpp

// The L2 term and the gradient of one evaluation.
struct crf_objective {
  uint32_t l2;          // 1: the regularizer applies
  uint32_t pad;
  double coefficient;   // kappa: f gets (kappa / 2) |w|^2, g gets kappa w
  double* gradient;     // F: the evaluation's gradient (the optimizer's array, or a thread's own)
  double* latest;       // F: the latest accepted weights; null in a thread's terms
};
static_assert(sizeof(crf_objective) == 32);
static_assert(offsetof(crf_objective, coefficient) == 8);
static_assert(offsetof(crf_objective, gradient) == 16);
static_assert(offsetof(crf_objective, latest) == 24);

// The settings of one run, as the configuration translates them.
struct crf_run_settings {
  const char* algorithm;      // "lbfgs" or "sgd" (static texts); null counts as "lbfgs"
  uint32_t distributed;       // with master: master mode; alone: a slave's evaluation
  uint32_t master;
  uint32_t result_port;       // where slaves answer (100000000: none)
  uint32_t control_port;      // the control thread's port (100000000: none)
  uint32_t checkpoint_period; // iterations; 0 writes no checkpoint
  uint32_t pad0;
  d_string* checkpoint_file;  // not the trainer's: it belongs to whoever set it
  uint32_t sgd_epochs;        // 0: 100000000
  uint32_t pad1;
  double epsilon;             // L-BFGS convergence
  uint32_t iterations;        // L-BFGS iteration limit
  uint32_t line_search;       // L-BFGS line-search limit
  uint32_t threads;           // evaluation threads; below 1 counts as 1
  uint32_t min_frequency;     // minimum feature frequency
};
static_assert(sizeof(crf_run_settings) == 72);
static_assert(offsetof(crf_run_settings, checkpoint_file) == 32);
static_assert(offsetof(crf_run_settings, epsilon) == 48);

// The function a host hands the trainer, called with two arguments.
typedef void (*crf_host_callback)(void* a, void* b);

struct crf_trainer {
  uint32_t label_count;             // L
  uint32_t pad0;
  d_strings* label_names;           // name of label i at i
  uint32_t attribute_count;         // A
  uint32_t longest;                 // longest sequence
  uint32_t classification;          // classification mode
  uint32_t label_prior;             // label priors in that mode
  hash_string* attributes;          // attribute text -> id
  uint32_t sequence_count;          // N
  uint32_t pad1;
  crf_list* sequences;              // N crf_sequence
  crf_lattice* lattice;             // sized for the longest sequence
  crf_id_list* state_lists;         // A: kind-0 features by source attribute
  crf_id_list* outgoing;            // L: kind-1 features by source label
  crf_id_list* incoming;            // L: kind-1 features by destination label
  crf_id_list start;                // kind-2 features
  crf_id_list end;                  // kind-3 features
  uint32_t feature_count;           // F
  uint32_t pad2;
  uint32_t* kinds;                  // F each
  uint32_t* sources;
  uint32_t* destinations;
  double* frequencies;
  double* weights;                  // F
  double* label_scratch;            // L: the marginals of one position
  crf_objective* objective;
  double sgd_norm;                  // |w|^2 of the stored SGD vector
  double sgd_gain;                  // the current SGD gain
  double* potentials;               // (L+1)^2: exp of the transition weights being evaluated
  crf_run_settings settings;
  uint32_t slave_count;
  uint32_t pad3;
  d_strings* slave_hosts;
  int_array* slave_ports;
  int_array* slave_times;           // seconds each slave last reported
  int_array* slave_shares;          // sequences each slave evaluates
  ptr_array* slave_connections;     // per slave a crf_slave_connection
  crf_lbfgs_parameters* parameters; // the L-BFGS run's parameter block
  uint32_t template_count;
  uint32_t pad4;
  d_strings* template_lines;
  pthread_t* control_thread;        // running control thread, or null
  uint32_t stop;                    // ends the control thread (and a failed distributed run)
  uint32_t end_run;                 // the next progress report ends the L-BFGS run
  mutex_cond* mutex;                // evaluations, progress reports and control commands
  crf_host_callback callback;
  uint32_t host_threads;            // threads of host-driven evaluations
  int32_t result_listener;          // master: the open result port, or -1
  int32_t control_listeners[2];     // the control thread's loopback listeners, or -1
  uint32_t control_port_bound;      // the port they listen on, 0 when none
  uint32_t pad5;
};
static_assert(sizeof(crf_trainer) == 408);
static_assert(offsetof(crf_trainer, label_names) == 8);
static_assert(offsetof(crf_trainer, attributes) == 32);
static_assert(offsetof(crf_trainer, sequences) == 48);
static_assert(offsetof(crf_trainer, start) == 88);
static_assert(offsetof(crf_trainer, feature_count) == 120);
static_assert(offsetof(crf_trainer, weights) == 160);
static_assert(offsetof(crf_trainer, potentials) == 200);
static_assert(offsetof(crf_trainer, settings) == 208);
static_assert(offsetof(crf_trainer, slave_count) == 280);
static_assert(offsetof(crf_trainer, parameters) == 328);
static_assert(offsetof(crf_trainer, control_thread) == 352);
static_assert(offsetof(crf_trainer, mutex) == 368);
static_assert(offsetof(crf_trainer, callback) == 376);

// One slave's connection: the socket of its current connection, or -1.
struct crf_slave_connection {
  int32_t sock;
};

// ---- lifetime

// New trainer: algorithm "lbfgs", 1 thread, iteration limit 100000000,
// line-search limit 40, epsilon 0.00001, ports 100000000, empty slave tables
// and template lines, a new mutex; null when no memory.
crf_trainer* new_crf_trainer(void);
// Stops a running control thread, then frees the trainer and all it holds
// (not the checkpoint file text); nothing for null.
void free_crf_trainer(crf_trainer* t);

// ---- filling

// Fills the trainer from a template file and a training data file through
// the extractor (training mode). 1, or 0 when no memory.
int32_t fill_crf_trainer_from_files(crf_feature_extractor* x, FILE* templates, FILE* data, crf_trainer* t);
// Fills the trainer from a list of template records (lines 'T0', 'T1', ...)
// and a list of crf_token_table, one sequence each; the extractor must be in
// training mode. 1, or 0 when no memory or without a training extractor.
int32_t fill_crf_trainer(crf_feature_extractor* x, crf_list* sequences, crf_list* templates, crf_trainer* t);
// Fills the trainer from the host's lists through a new training extractor
// with the minimum frequency, and indexes it. 1, or 0 when no memory.
int32_t fill_and_index_crf_trainer(crf_list* sequences, crf_list* templates, uint32_t min_frequency,
                                   crf_trainer* t);
// Creates the lattice (L, longest), the zeroed weights and label scratch, and
// the state, transition, start and end lists. 1, or 0 when no memory.
int32_t index_crf_trainer(crf_trainer* t);
// A new CRF model built from trainer t: its labels, attributes, features and current
// weights (copied; t is unchanged). Free it with free_crf_model. Null when no memory.
crf_model* new_crf_model_from_trainer(crf_trainer* t);
// The same with the given F weights.
crf_model* new_crf_model_with_weights(crf_trainer* t, const double* weights);
// The weights a reader sees during a run: the latest accepted ones when the
// objective terms exist, else the trainer's.
const double* current_weights_crf_trainer(const crf_trainer* t);

// ---- the other trainer operations of the entry table

// Finds the number of items of the longest training sequence that trainer t
// holds, stores it in t and returns it; 0 when t holds no sequences. t must
// not be null.
uint32_t compute_longest_crf_trainer(crf_trainer* t);
// Gives trainer t new objective terms, replacing the earlier ones: L2 regularization on,
// coefficient 0.01, and a zeroed copy of the latest weights (one per feature). Returns 1,
// or 0 (t unchanged) when no memory.
int32_t alloc_objective_crf_trainer(crf_trainer* t);
// Gives trainer t its scratch row of one double per label (zeroed) when it has
// none yet. Returns 1 when t has one now, 0 when no memory. t must not be null.
int32_t alloc_label_scratch_crf_trainer(crf_trainer* t);
// Gives trainer t a new zeroed transition potential matrix of (L+1) x (L+1) doubles for
// its L labels, replacing the earlier one, and points its lattice (when it has one) at it.
// Returns 1, or 0 (t unchanged) when no memory.
int32_t alloc_potentials_crf_trainer(crf_trainer* t);
// The number of features (weights) that trainer t trains, as
// found when its features were extracted. t must not be null.
uint32_t get_feature_count_crf_trainer(const crf_trainer* t);
// Gives trainer t a lattice for sequences of length items over its labels,
// sharing its potential matrix, when it has none yet (an existing lattice is
// kept whatever its length). Returns 1 when t has a lattice now, 0 when no
// memory. t must not be null.
int32_t alloc_lattice_crf_trainer(crf_trainer* t, uint32_t length);
// Copies one weight per feature of the trainer t from the caller's array weights
// into the trainer's own weights (made, all 0, when it has none yet); with weights
// null only that creation happens.
void set_weights_crf_trainer(crf_trainer* t, const double* weights);
// Stores fn as the trainer t's host callback, called with two pointers by
// call_callback_crf_trainer; null removes it.
void set_callback_crf_trainer(crf_trainer* t, crf_host_callback fn);
// Calls the host callback stored in trainer t (set_callback_crf_trainer) with a and b;
// nothing when t has none. t must not be null.
void call_callback_crf_trainer(crf_trainer* t, void* a, void* b);
// The number of threads the trainer t evaluates on for a host-driven evaluation
// (evaluate_crf_trainer; less than 1 counts as 1).
uint32_t get_host_threads_crf_trainer(const crf_trainer* t);
// Sets to threads the number of threads the trainer t evaluates on for a
// host-driven evaluation (evaluate_crf_trainer; less than 1 counts as 1).
void set_host_threads_crf_trainer(crf_trainer* t, uint32_t threads);

// ---- the trainer file

// Writes the trainer file to f.
void write_crf_trainer(FILE* f, const crf_trainer* t);
// Writes the trainer file to path through a temporary file renamed into
// place (never through a symbolic link); "Cannot open file %s for writing\n"
// on standard error when it cannot be opened. 1 when written, else 0.
int32_t save_crf_trainer(const crf_trainer* t, const char* path);
// Saves the model of the current weights to path the same way. 1, or 0.
int32_t save_model_crf_trainer(crf_trainer* t, const char* path);

// The image a slave receives with command 0: the trainer file's first seven
// parts with the current weights, no names and no dictionary. Its announced
// size S (at least the image's length; the bytes after it are zeros).
uint64_t image_size_crf_trainer(const crf_trainer* t);
// Writes the image into at, which holds image_size_crf_trainer bytes; returns
// the bytes written.
uint64_t write_image_crf_trainer(const crf_trainer* t, uint8_t* at);

// ---- results of the optimizers

struct crf_train_result {
  uint32_t kind;     // 0 L-BFGS, 1 SGD
  uint32_t failed;
  d_string* message;
  crf_model* model;  // the caller's
};
static_assert(sizeof(crf_train_result) == 24);
static_assert(offsetof(crf_train_result, message) == 8);
static_assert(offsetof(crf_train_result, model) == 16);

// New result: kind 0, empty message; null when no memory.
crf_train_result* new_crf_train_result(void);
// The kind word of the training result r: 0 at creation; the result's readers and
// free_crf_train_result act only on kinds 0 and 1.
uint32_t get_kind_crf_train_result(const crf_train_result* r);
// Sets the kind word of the training result r to kind; the result's readers and
// free_crf_train_result act only on kinds 0 and 1, so another kind makes them answer
// null or 0 and leave r alone.
void set_kind_crf_train_result(crf_train_result* r, uint32_t kind);
// The failure flag of training result r: 1 when the training run failed (its message says
// why), 0 when it succeeded or r's kind is neither 0 nor 1.
uint32_t get_failed_crf_train_result(const crf_train_result* r);
// The message text of training result r (the failure's message, "" when none), owned by r
// until it is freed; null when r's kind is neither 0 nor 1.
const char* get_message_crf_train_result(const crf_train_result* r);
// The model the training run stored in result r (the caller frees it with free_crf_model;
// free_crf_train_result does not); null before a run stored one or when r's kind is
// neither 0 nor 1.
crf_model* get_model_crf_train_result(const crf_train_result* r);
// Frees training result r with its message text; the model it holds is not freed (free it
// with free_crf_model). Nothing for a null r or a kind other than 0 or 1.
void free_crf_train_result(crf_train_result* r);
// Sets the failure flag and, when failed, the message.
void set_outcome_crf_train_result(crf_train_result* r, uint32_t failed, const char* message);

// ---- internal helpers of the optimizers

// Frequencies and weights cross files and sockets as u32: truncated, 0 below
// 0 and for NaN, 4294967295 above.
uint32_t truncate_crf_value(double v);
// The sequence i of the trainer.
crf_sequence* get_sequence_crf_trainer(const crf_trainer* t, uint32_t i);
