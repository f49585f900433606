#pragma once

#include "console/core/console.hpp"
#include "formulas/worksheet.hpp"

// The four calculation screens. Each asks for its inputs, computes the sum,
// writes its working and the closing texts, and returns to the key loop.
namespace formulas {

// Arithmetic sum from the first and last terms: Sn = (A1 + An) : 2 * n.
void formula_a(console::Console& con, Worksheet& w);

// Arithmetic sum from the first term and the difference:
// Sn = (2 * A1 + (n - 1) * d) : 2 * n.
void formula_b(console::Console& con, Worksheet& w);

// Geometric sum from the first and last terms: Sn = (B[n] * q - B[1]) : (q - 1).
void formula_c(console::Console& con, Worksheet& w);

// Geometric sum from the ratio and the number of terms:
// Sn = B1 (q^n - 1) : (q - 1).
void formula_d(console::Console& con, Worksheet& w);

// Formula d's power: pakape = q to the n-th, by a counting loop in i of
// float steps, or in one extended-precision step for n beyond the reach of
// a float counter (q to the whole number at or above n).
void build_power(Worksheet& w);

}  // namespace formulas
