#pragma once

// The sine and cosine of our own, correctly rounded on the angles the display launches stars at,
// so that every build (whatever its C library, compiler or processor) computes the same star
// paths. The platform's sin and cos differ by an ulp from one library to the next, and even on
// one library with and without fused multiply-add.
//
// Evaluated in double-double arithmetic (about 80 good bits before the one final rounding),
// so the result is the double nearest the true value unless that value lies within about 2^-80
// (relative) of a halfway point between two doubles; none of the launch angles does. Arguments
// up to 2^20 in size are reduced by a 160-bit pi/2; larger ones, which the display never uses,
// are left to the platform's library. Infinities and NaN give NaN.
void SineCosine(double angle, double& sine, double& cosine);
