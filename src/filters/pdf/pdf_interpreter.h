// The PDF content-stream interpreter: a single walk over the decoded bytes
// that follows the text object, text state, positioning and showing
// operators, the save/restore stack and cm, and hands every shown string to
// the layout (pdf_layout.h). Operands are read backwards from the operator.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_ustring;
struct pdf_document;
struct pdf_page_context;
struct pdf_text_writer;
struct pdf_layout;

// The affine matrix [a b 0; c d 0; e f 1]; (x, y) maps to (a x + c y + e, b x + d y + f).
struct pdf_matrix {
  double a, b, c, d, e, f;
};
static_assert(sizeof(pdf_matrix) == 48);
static_assert(offsetof(pdf_matrix, a) == 0 && offsetof(pdf_matrix, e) == 32 && offsetof(pdf_matrix, f) == 40);

// m := m x n.
void multiply_pdf_matrix(pdf_matrix* m, const pdf_matrix* n);
void set_pdf_matrix(pdf_matrix* m, double a, double b, double c, double d, double e, double f);
void set_identity_pdf_matrix(pdf_matrix* m);
void set_translation_pdf_matrix(pdf_matrix* m, double dx, double dy);
void copy_pdf_matrix(pdf_matrix* destination, const pdf_matrix* source);

struct pdf_graphics_state {
  uint32_t depth;      // matrices on the stack (at least 1)
  uint32_t capacity;   // stack slots
  double char_spacing;
  double word_spacing;
  double scaling;      // percent
  double leading;
  double font_size;
  double rise;
  d_string* font_name;
  pdf_matrix* stack;   // capacity matrices; stack[depth - 1] is the current transformation matrix
  pdf_matrix line_matrix;
  pdf_matrix text_matrix;
  pdf_matrix work;
};

struct pdf_text_state {
  pdf_graphics_state* graphics;
  pdf_layout* layout;
  d_ustring* glyphs;  // codes of the string being shown
  uint32_t fallback;  // 1: strings decoded with the ASCII fallback
};

// Null when no memory.
pdf_graphics_state* new_pdf_graphics_state();
void free_pdf_graphics_state(pdf_graphics_state* g);
// The text parameters, font name, line and text matrices and the bottom matrix as at BT.
void reset_text_pdf_graphics_state(pdf_graphics_state* g);
// q: false when the stack cannot grow (nothing changes).
bool push_pdf_graphics_state(pdf_graphics_state* g);
// Q: the depth shrinks unless it is 1.
void pop_pdf_graphics_state(pdf_graphics_state* g);
// cm: CTM := [a b c d e f] x CTM.
void concat_matrix_pdf_graphics_state(pdf_graphics_state* g, double a, double b, double c, double d, double e,
                                      double f);
void free_pdf_text_state(pdf_text_state* t);

// Interprets one decoded content stream of the current page and writes its text.
void interpret_content_pdf_page(pdf_document* document, pdf_page_context* context, pdf_text_writer* writer,
                                const char* bytes, uint64_t length);
void run_content_stream_pdf(pdf_page_context* context, pdf_text_writer* writer, const char* bytes,
                            uint64_t length);

// The number that ends before *position; moves *position back to the white space
// before it (or 0). 0 when *position is 0.
double read_number_before_pdf(const char* bytes, uint64_t* position);
// A decimal number (sign, digits, point, fraction, exponent) at text[0, length);
// *used gets the bytes it took (0: no number).
double parse_double_count_pdf(const char* text, uint64_t length, uint64_t* used);
