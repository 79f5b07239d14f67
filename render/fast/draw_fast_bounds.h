// Why the fast engine's double-precision pass gives the reference's picture, and the margins
// that the proof sets. Internal to the engine.
//
// Notation: u = 2^-53 bounds the relative error of one double operation (its result is the
// exact result times (1 + e), |e| <= u; where a compiler keeps doubles in the 80-bit registers
// the error is at most 2^-53 + 2^-64, which every margin below also covers); v = 2^-64 is the
// same for one extended operation. No value met here is subnormal in either format: a seed
// coordinate is a six-byte real (40 significant bits, magnitude 0 or at least 2^-128) below
// 2^62 in magnitude (jobs beyond that go to the reference walk), a corner is an integer below
// 2^31 (below 2^32 in magnitude once shifted for a copy, section 5), so a nonzero difference
// is at least 2^-128, its square at least 2^-256, and nothing exceeds 2^126.
//
// 1. Squared distances. The reference forms Se = (sy - Y)^2 + (sx - X)^2 with each of the five
//    operations rounded to extended; this pass forms Sd the same way in double. With S the
//    exact sum, every term carries at most four relative roundings, so
//        S (1 - v)^4 <= Se <= S (1 + v)^4   and   S (1 - u)^4 <= Sd <= S (1 + u)^4,
//    hence Se / Sd lies within 1 +- 4.01u. The same holds for the least of them over any set
//    of seeds, since min is monotone.
//
// 2. Which seeds matter. The root and the six-byte store are monotone and the reference keeps
//    only the least value, so MinDist = min(32767, store(sqrt(least Se))). A seed may be left
//    out wherever some other seed's Se is strictly smaller (section 4 proves that for the cell
//    lists), and only seeds with Sd <= least Sd * (1 + 2^-48) can reach the least Se in
//    extended (8.1u would do). Where least Sd (1 - 2^-45) > 32768^2, every Se exceeds 32768^2,
//    every stored distance is at least 32768 and MinDist stays at 32767.
//
// 3. The shades. With D = MinDist < 32767, dd = fl(sqrt(least Sd)), the store's relative
//    error of 2^-40 (halves away from zero on 40 bits) dominates:
//        |D - dd| <= dd (2^-40 + 3.1u) <= dd 2^-39.99.
//    The reference's p = D * c and q = 255 - p are rounded to extended; ours, pd = fl(dd * c),
//    to double, and |p - pd| <= pd 2^-39.4. A shade is rne(q) held within 0 and 255. Ours:
//    t = fl(65791.5 - pd) (t < 2^17, so rounding moves it by at most 2^-37), held at 65536.5
//    from below; n = trunc(t) = floor(t); f = t - n (exact). Unheld, t lies within
//        e = |p - pd| + |255 - p| v + 2^-37 <= pd 2^-39.4 + 2^-36
//    of q + 65536.5. If |f - 1/2| < 1/2 - w with w >= e, then q + 0.5 lies strictly between the
//    integers n - 65536 and n - 65535, so q is no tie and rne(q) = n - 65536. Unheld means
//    pd < 255.1, so e < 2^-31.3; the window w = 2^-28 leaves a margin of 8. Held means
//    pd > 255 - 2^-37, and with pd < 32000 * 16 < 2^19 (|p - pd| < 2^-20) q < 0.5: the
//    reference's shade is 0, as ours (n = 65536). The coefficients must lie in [0, 16] and least
//    Sd below 32000^2 (so that D < 32767 and the starting 32767 never wins); anything else, and
//    every f inside the window, is measured again in extended.
//
// 4. The cell lists (all for the real rectangle spanned by a cell's corners).
//    a) Distance bounds: nearest^2 and farthest^2 from a seed to the rectangle are formed in
//       double like Sd (relative error within 4.01u). A seed i whose computed
//       nearest^2 exceeds the least computed farthest^2 M (of seed j) times (1 + 2^-40) has, at
//       every corner p, S_i(p) > S_j(p) (1 + 2^-41) and therefore Se_i(p) > Se_j(p).
//    b) The bucket search: buckets have a power-of-two side B, so a coordinate's bucket is
//       exact; seeds beyond the picture are held in the border buckets, which only moves them
//       outwards. After the rings 0..k around the cell's buckets are read, every unread seed
//       lies farther than k*B from the rectangle, so once (kB)^2 > M (1 + 2^-39) none of them
//       can matter (by a).
//    c) Dominance: f(p) = S_i(p) - (1 + m) S_j(p) is concave (its Hessian is -2m I), so its
//       least value on the rectangle is taken at a vertex. If the computed Sd_i exceeds the
//       computed Sd_j times (1 + 2^-40) at all four vertices, then f > 0 with m = 2^-41 on the
//       whole rectangle and Se_i > Se_j at every corner in it (as in a). A seed that is strictly
//       beaten everywhere is never the least anywhere, so dropping every such seed keeps, at
//       each corner, a seed with the least Se.
//
// 5. Tileable pictures. Every seed is first brought into the picture (0 <= x' < W and
//    0 <= y' < H), and the reference measures each seed to its nearest copy (x' + iW, y' + jH)
//    as the seed against the corner shifted the other way: dx = x' - (X - iW), a six-byte real
//    less a whole number below 2^32 in magnitude. The notation holds with such corners.
//    a) Every rounding is monotone, so the distance to the nearest copy is the least over all
//       copies: the copies may be taken as seeds of their own, and MinDist is the least over
//       them as in section 2.
//    b) The grid holds each seed, its copy W to the right when x' <= W/2 and W to the left when
//       x' >= W/2, and the same along y, both axes combined. For a corner X in [0, W), the copy
//       to the right is nearer than the seed only if x' < X - W/2 < W/2, the one to the left
//       only if x' > X + W/2 >= W/2, and copies further out never are: every seed's nearest
//       copy is in the grid.
//    c) Every entry of the grid is measured as its seed against the corner, or the cell's
//       rectangle, shifted by the entry's offsets, whole numbers, so the shift is exact and
//       sections 1, 3 and 4 a) and c) hold word for word, in double and in extended alike. The
//       buckets start a whole number of bucket sides before 0, and an entry's bucket,
//       floor((floor(x') + iW) / B), is whole-number arithmetic and exact, so 4 b) holds too.
//    d) The kernel takes a cell's candidates in groups of one x offset each and measures each
//       group against the run's corners shifted by its offset, exact whole numbers; the least
//       over the groups is the least over one list of all the candidates, as section 3 needs.
#pragma once

namespace dappleorb::fastbounds {

// The unit roundings of the notation: u (with the 80-bit registers' extra 2^-64) and v.
inline constexpr double kDoubleRounding = 0x1p-53 + 0x1p-64;
inline constexpr double kExtendedRounding = 0x1p-64;
// Section 1: the relative spread of a squared distance formed in double against the same
// formed in extended (4.01u).
inline constexpr double kSquareSpread = 4.01 * kDoubleRounding;

// The notation's range: seed coordinates below 2^62 in magnitude, beyond which a job goes to the
// reference walk; with corners below 2^31 every sum of squares stays below 2^127.
inline constexpr double kCoordinateLimit = 0x1p62;
static_assert(2.0 * (kCoordinateLimit + 0x1p31) * (kCoordinateLimit + 0x1p31) < 0x1p127);

// Section 2: only seeds with Sd <= least Sd * kExactCandidateMargin can reach the least Se.
inline constexpr double kExactCandidateMargin = 1.0 + 0x1p-48;
static_assert(kExactCandidateMargin - 1.0 >= 2.0 * kSquareSpread + kDoubleRounding,
              "the candidate margin must cover both spreads and the rounding of its product");

// Section 2: where least Sd * kSureClampMargin > kSureClampSquared, MinDist stays at 32767.
inline constexpr double kSureClampSquared = 32768.0 * 32768.0;
inline constexpr double kSureClampMargin = 1.0 - 0x1p-45;
static_assert(1.0 - kSureClampMargin >= kSquareSpread + kDoubleRounding,
              "the sure-clamp margin must cover the spread and the rounding of its product");

// Section 3: least Sd below kSquaredLimit keeps D below the starting minimum 32767.
inline constexpr double kSquaredLimit = 32000.0 * 32000.0;
static_assert(kSquaredLimit * (1.0 + 0x1p-38) < 32767.0 * 32767.0);
static_assert(kSquaredLimit < kSureClampSquared * kSureClampMargin,
              "a least Sd that the double pass shades is never a sure clamp");

// Section 3: the coefficients the double pass shades, so that pd < 32000 * 16 < 2^19.
inline constexpr double kCoefficientLimit = 16.0;
static_assert(32000.0 * kCoefficientLimit < 0x1p19);

// Section 3: how near a shade's fractional part may come to a rounding boundary before the
// extended path decides it; the error e stays below 2^-31.3, and the window is 8 times 2^-31.
inline constexpr double kTieWindow = 0x1p-28;
static_assert(kTieWindow >= 8.0 * 0x1p-31);

// Section 4 a) and c): a seed whose computed bound exceeds another's times kPruneMargin is beaten
// by kDominanceGap (m = 2^-41) at every corner, which outweighs both spreads.
inline constexpr double kPruneMargin = 1.0 + 0x1p-40;
inline constexpr double kDominanceGap = 0x1p-41;
static_assert(kPruneMargin - 1.0 >= kDominanceGap + 2.0 * kSquareSpread + kDoubleRounding,
              "the prune margin must cover the gap, both spreads and its product's rounding");

// Section 4 b): the rings stop once (kB)^2 > M * kRingMargin; an unread seed's computed nearest^2
// then still exceeds M * kPruneMargin as computed, so the prune would drop it.
inline constexpr double kRingMargin = 1.0 + 0x1p-39;
static_assert(kRingMargin - 1.0 >= (kPruneMargin - 1.0) + kSquareSpread + 4.0 * kDoubleRounding,
              "the ring margin must exceed the prune margin by the spread and three roundings");

} // namespace dappleorb::fastbounds
