#ifndef VOSCA_LIBRARY_MATH_H
#define VOSCA_LIBRARY_MATH_H

#include <stdint.h>

struct JsVM;

/* The Math class object: the mathematical functions and constants, and the
 * one 48-bit random generator of the process, seeded at each registration. */
void js_register_math(JsVM *vm);

/* The generator: seeding the srand48 way, and the next value in [0, 1). */
void js_math_seed(uint32_t seconds);
double js_math_random(void);

#endif
