// The framework's rules for exchanging numbers with edit controls: how a
// value is shown, how typed text converts, and the messages of a refused
// value. The dialogs' widgets apply them.
#pragma once

#include "platform/mfc/CString.h"

namespace ddx {

constexpr const char* kIntegerMessage = "Please enter an integer.";
constexpr const char* kNumberMessage = "Please enter a number.";

// "%d".
CString FormatInt(int value);
// The shortest form with six significant digits: 12 shows "12", 0.5 "0.5".
CString FormatFloat(double value);

// A signed decimal integer within the int range, with blanks allowed around
// it and nothing else; false otherwise.
bool ParseInt(const char* text, int& value);
// A number as atof reads it, with blanks allowed around it and nothing else,
// that fits a float; false otherwise.
bool ParseFloat(const char* text, float& value);

// "Please enter an integer between LO and HI." / "Please enter a number
// between LO and HI."
CString IntRangeMessage(int minimum, int maximum);
CString FloatRangeMessage(double minimum, double maximum);

}  // namespace ddx
