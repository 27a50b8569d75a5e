#include "show/Trig.h"

#include <cmath>

namespace {

// A double-double: the unevaluated sum hi + lo, |lo| at most half an ulp of hi.
struct Double2 {
    double hi;
    double lo;
};

// Exact sum and product of two doubles as a double-double. The build never fuses a multiply
// and an add, which these error terms rely on.
Double2 TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

Double2 QuickTwoSum(double a, double b) // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

void Split(double a, double& hi, double& lo)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

Double2 TwoProduct(double a, double b)
{
    const double p = a * b;
    double ah;
    double al;
    double bh;
    double bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

Double2 Add(Double2 a, Double2 b)
{
    const Double2 s = TwoSum(a.hi, b.hi);
    const Double2 t = TwoSum(a.lo, b.lo);
    Double2 u = QuickTwoSum(s.hi, s.lo + t.hi);
    u = QuickTwoSum(u.hi, u.lo + t.lo);
    return u;
}

Double2 Multiply(Double2 a, Double2 b)
{
    const Double2 p = TwoProduct(a.hi, b.hi);
    return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// pi/2 in three parts (hi + mid + lo to 160 bits) and 2/pi for picking the quadrant.
constexpr double HalfPiHi = 0x1.921fb54442d18p+0;
constexpr double HalfPiMid = 0x1.1a62633145c07p-54;
constexpr double HalfPiLo = -0x1.f1976b7ed8fbcp-110;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double QuarterPi = 0x1.921fb54442d18p-1;
constexpr double ReduceLimit = 1048576.0; // 2^20

// 1/n! as double-doubles for the leading terms, n = 0 to 10.
constexpr Double2 InverseFactorial[11] = {
    {1.0, 0.0},
    {1.0, 0.0},
    {0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
};

// 1/n! for n = 11 to 30. For |r| <= pi/4 these terms are below 2^-28 of the result, so their
// sum in doubles adds an error below 2^-80 of it.
constexpr int FirstSmallTerm = 11;
constexpr double SmallInverseFactorial[20] = {
    0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33,  0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41, 0x1.ae7f3e733b81fp-45, 0x1.952c77030ad4ap-49,  0x1.6827863b97d97p-53,
    0x1.2f49b46814157p-57, 0x1.e542ba4020225p-62, 0x1.71b8ef6dcf572p-66,  0x1.0ce396db7f853p-70,
    0x1.761b41316381ap-75, 0x1.f2cf01972f578p-80, 0x1.3f3ccdd165fa9p-84,  0x1.88e85fc6a4e5ap-89,
    0x1.d1ab1c2dccea3p-94, 0x1.0a18a2635085dp-98, 0x1.259f98b4358adp-103, 0x1.3932c5047d60ep-108,
};

double SmallTerm(int n)
{
    return SmallInverseFactorial[n - FirstSmallTerm];
}

// sin r and cos r for |r| <= pi/4 (a little more after reduction), by their Taylor series:
// the small terms in doubles, the leading ones in double-doubles, both by Horner's rule in r^2.
// The signs alternate, so each step is coefficient - r^2 * sum.
void SineCosineReduced(Double2 r, Double2& sine, Double2& cosine)
{
    const Double2 r2 = Multiply(r, r);
    // From r^11 (sine) and r^12 (cosine) on, as multiples of r^10.
    double sineTail = SmallTerm(29);
    for (int n = 27; n >= 11; n -= 2) {
        sineTail = SmallTerm(n) - sineTail * r2.hi;
    }
    double cosineTail = SmallTerm(30);
    for (int n = 28; n >= 12; n -= 2) {
        cosineTail = SmallTerm(n) - cosineTail * r2.hi;
    }
    Double2 s = {sineTail, 0.0};
    for (int n = 9; n >= 1; n -= 2) {
        const Double2 term = Multiply(s, r2);
        s = Add(InverseFactorial[n], {-term.hi, -term.lo});
    }
    sine = Multiply(s, r);
    Double2 c = {cosineTail, 0.0};
    for (int n = 10; n >= 0; n -= 2) {
        const Double2 term = Multiply(c, r2);
        c = Add(InverseFactorial[n], {-term.hi, -term.lo});
    }
    cosine = c;
}

} // namespace

void SineCosine(double angle, double& sine, double& cosine)
{
    const double size = std::fabs(angle);
    if (!(size <= ReduceLimit)) {
        if (std::isnan(angle) || std::isinf(angle)) {
            sine = angle - angle;
            cosine = sine;
            return;
        }
        sine = std::sin(angle);
        cosine = std::cos(angle);
        return;
    }
    // Below 2^-27, sin x rounds to x (keeping the sign of zero) and cos x to 1.
    if (size < 0x1p-27) {
        sine = angle;
        cosine = 1.0;
        return;
    }
    Double2 r = {angle, 0.0};
    int quadrant = 0;
    if (size > QuarterPi) {
        const double k = std::nearbyint(angle * TwoOverPi);
        // x - k*hi is exact: the two are within a factor of two of each other.
        const Double2 p1 = TwoProduct(k, HalfPiHi);
        r = Add({angle - p1.hi, 0.0}, {-p1.lo, 0.0});
        const Double2 p2 = TwoProduct(k, HalfPiMid);
        r = Add(r, {-p2.hi, -p2.lo});
        r = Add(r, {-k * HalfPiLo, 0.0});
        quadrant = static_cast<int>(static_cast<long>(k) & 3);
    }
    Double2 s;
    Double2 c;
    SineCosineReduced(r, s, c);
    // The one rounding: the double nearest hi + lo.
    const double sr = s.hi + s.lo;
    const double cr = c.hi + c.lo;
    switch (quadrant) {
    case 0:
        sine = sr;
        cosine = cr;
        break;
    case 1:
        sine = cr;
        cosine = -sr;
        break;
    case 2:
        sine = -sr;
        cosine = -cr;
        break;
    default:
        sine = -cr;
        cosine = sr;
        break;
    }
}
