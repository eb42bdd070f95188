// The byte classes of the regular expressions, shared by the automaton
// builder and the negated-set parser.
#pragma once
#include <stdint.h>

// Adds to table the bytes of the class named by the escaped letter (a n r t f
// e d D w W s S); "\S" stops at 252 unless wide_not_space is set. Nothing for
// another letter.
void special_class_qreg(uint8_t* table, uint8_t letter, bool wide_not_space);
// Clears byte 0 and the reserved bytes 16 to 20.
void drop_reserved_qreg(uint8_t* table);
