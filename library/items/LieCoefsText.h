// The text forms of a lie's coefficients: comma-separated numbers in a
// library ini ("coefs") and in the texture render-properties ini ("5").
#pragma once

#include "library/items/LieCoefs.h"
#include "platform/mfc/CString.h"

// The buffer a library ini's "coefs" value is read into; longer values are cut.
constexpr int kLieCoefsTextSize = 200;

// The coefficients of a library ini's "coefs" text: ten or more values give
// the first ten; fewer, or none, give preset 0 ("Fairway") for all ten.
LieCoefsC ReadLieCoefs(const char* text);

// The render-properties ini rule: up to ten values of the text, each
// replacing the coefficient of its position; the rest stay. Returns how many
// were replaced.
int ApplyLieCoefsText(LieCoefsC& coefs, const char* text);

// The ten coefficients, each written with "%f," (a comma after each).
CString FormatLieCoefs(const LieCoefsC& coefs);
