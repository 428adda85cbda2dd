#pragma once

#include <QString>

// Number texts shown to users and written into report texts.
namespace NumberFormat {

// The shortest decimal text that reads back as the same double, with ".0" after a whole
// number: 10.0, 17.5, 0.1, 1e+21, 1e-7 (plain notation from 1e-6 up to below 1e21).
QString shortest(double value);

// A sum of marks as shortest() writes it, without the noise that adding binary fractions
// leaves: the value is first rounded to nine decimals, so 1.1 + 2.2 gives 3.3 (not
// 3.3000000000000003) and 10 + 5.5 gives 15.5.
QString total(double value);

// The value with exactly `decimals` digits after the point (0..20). Rounds the exact binary
// value to the nearest, halves away from zero: fixed(0.125, 2) is "0.13", fixed(2.675, 2)
// is "2.67" because 2.675 is held as 2.67499999... Magnitudes of 1e21 and more fall back to
// shortest().
QString fixed(double value, int decimals);

} // namespace NumberFormat
