/*
 * Expands the square of a plane equation into ten double coefficients, so quadrics can be summed
 * and scaled term by term and then evaluated at a point as one polynomial.
 */
#include "engine/mesh/kr_quadric.h"

krMxQuadric3::krMxQuadric3(float a, float b, float c, float d) {
  const double da = a, db = b, dc = c, dd = d;
  terms[0] = da * da;
  terms[1] = da * db;
  terms[2] = da * dc;
  terms[3] = 2 * da * dd;
  terms[4] = db * db;
  terms[5] = db * dc;
  terms[6] = 2 * db * dd;
  terms[7] = dc * dc;
  terms[8] = 2 * dc * dd;
  terms[9] = dd * dd;
}

float krMxQuadric3::Evaluate(const KRVEC3& p) const {
  const double x = p.x, y = p.y, z = p.z;
  const double* t = terms;
  // Terms 3, 6 and 8 already carry their factor 2, while the mixed products 1, 2 and 5 do not and
  // are doubled here.
  return (float)(t[0] * x * x + 2 * t[1] * x * y + 2 * t[2] * x * z + t[3] * x + t[4] * y * y +
                 2 * t[5] * y * z + t[6] * y + t[7] * z * z + t[8] * z + t[9]);
}

void krMxQuadric3::Add(const krMxQuadric3& other) {
  for (int i = 0; i < 10; ++i) terms[i] += other.terms[i];
}

void krMxQuadric3::Scale(double s) {
  for (double& t : terms) t *= s;
}
