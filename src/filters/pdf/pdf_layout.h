// PDF text layout: shown strings (runs) are placed on baselines, lines are
// cut into segments at wide gaps, overlapping segments gather into blocks
// (columns, paragraphs), and the blocks are written in reading order with
// spaces and line breaks inferred from the geometry.
#pragma once
#include <stdint.h>

#include "filters/pdf/pdf_interpreter.h"

struct d_string;
struct d_strings;
struct double_array;
struct int_array;
struct ptr_array;
struct pdf_page;
struct pdf_font_set;

// The output side: each piece of text with its position; the conversion's
// operation appends the bytes to sink and ignores the position.
struct pdf_text_writer;
typedef void (*pdf_text_fn)(pdf_text_writer* writer, const char* text, uint32_t length, double x, double y,
                            double width, double height);
struct pdf_text_writer {
  d_string* sink;
  pdf_text_fn text;
};

// One baseline.
struct pdf_text_line {
  double y;
  uint32_t run_count;
  d_strings* texts;             // UTF-8 text of each run
  double_array* starts;         // x of each run's first glyph
  double_array* widths;         // width of each run
  double_array* average_widths; // average glyph width of each run, rounded up
  double_array* sizes;          // font size of each run on the page (its glyph height)
  int_array* order;             // run indexes by increasing x
  uint32_t ordered;
  double tallest;
  d_string* scratch;
};

struct pdf_layout {
  pdf_page* page;
  ptr_array* lines;        // pdf_text_line records, reused from stream to stream
  uint32_t line_count;     // in use
  uint32_t line_records;   // allocated
  pdf_matrix render;       // scratch: rendering matrix of the current glyph
  pdf_matrix advance;      // scratch: glyph displacement
  pdf_font_set* fonts;
  uint32_t run_total;      // runs placed in the current stream
  uint32_t fallback;       // 1: codes with an ASCII stand-in are written as it
};

struct pdf_segment {
  double left, y, right, top;
};

struct pdf_segment_list {
  pdf_segment* items;
  uint32_t count;
  uint32_t capacity;
};

struct pdf_block {
  pdf_segment_list* segments;
  double left, bottom, right, top;
};

// The writer over sink; null when no memory.
pdf_text_writer* new_pdf_text_writer(d_string* sink);
void free_pdf_text_writer(pdf_text_writer* writer);
void write_pdf_text_writer(pdf_text_writer* writer, const char* text, uint32_t length, double x, double y,
                           double width, double height);

// Null when no memory.
pdf_layout* new_pdf_layout(pdf_page* page, pdf_font_set* fonts);
void clear_pdf_layout(pdf_layout* layout);
void free_pdf_layout(pdf_layout* layout);

// Places one run of count codes; the text matrix is advanced past it.
void show_text_pdf_layout(pdf_layout* layout, const uint16_t* codes, uint32_t count, pdf_matrix* text_matrix,
                          const pdf_matrix* ctm, const char* font_name, double font_size, double char_spacing,
                          double word_spacing, double scaling, double rise, double adjustment);
// Lays out and writes every line of the layout.
void write_text_pdf_layout(pdf_layout* layout, pdf_text_writer* writer);

pdf_segment_list* new_pdf_segment_list();
// False when the list cannot grow.
bool add_pdf_segment_list(pdf_segment_list* list, const pdf_segment* segment);
void remove_pdf_segment_list(pdf_segment_list* list, uint32_t index);
void free_pdf_segment_list(pdf_segment_list* list);
pdf_block* new_pdf_block();
bool fits_pdf_block(const pdf_block* block, const pdf_segment* segment);
bool add_pdf_block(pdf_block* block, const pdf_segment* segment);
void free_pdf_block(pdf_block* block);
int32_t compare_lines_pdf(const void* a, const void* b);
int32_t compare_blocks_pdf(const void* a, const void* b);
