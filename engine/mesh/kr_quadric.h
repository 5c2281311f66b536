// krMxQuadric3: the error quadric of a plane ax + by + cz + d = 0, summed over planes to measure
// how far a point lies from all of them (squared distances, weighted).
#pragma once

#include "engine/core/kr_math.h"

class krMxQuadric3 {
public:
  // a², ab, ac, 2ad, b², bc, 2bd, c², 2cd, d²: the terms of (ax + by + cz + d)².
  double terms[10] = {};

  krMxQuadric3() = default;
  krMxQuadric3(float a, float b, float c, float d);
  virtual ~krMxQuadric3() = default;

  float Evaluate(const KRVEC3& p) const;
  void Add(const krMxQuadric3& other);
  void Scale(double s);
};
