/*
 * Gives checked access to the coefficients and compares two sets with a tolerance.
 */
#include "library/items/LieCoefs.h"

#include <cassert>
#include <cmath>

float& LieCoefsC::operator[](int index) {
  assert(index >= 0 && index < kCount);
  return m_coef[index];
}

float LieCoefsC::operator[](int index) const {
  assert(index >= 0 && index < kCount);
  return m_coef[index];
}

bool LieCoefsC::operator==(const LieCoefsC& other) const {
  for (int i = 0; i < kCount; ++i)
    if (!(std::fabs(m_coef[i] - other.m_coef[i]) < kTolerance)) return false;
  return true;
}
