"""Ratios between two settings over games (or positions): their geometric
mean with a 95 % confidence interval from Student's t on the log ratios, and
the two-sided p-value of the same t test, for Holm's correction over all the
comparisons of one summary.

The interval needs no random numbers, so the same results give the same
summary; with n units it has n - 1 degrees of freedom, and one unit gives no
interval at all."""

import math
from dataclasses import dataclass

CONFIDENCE = 0.95


@dataclass(frozen=True)
class Comparison:
    """Per-unit ratios of one setting to its reference, summed up."""
    units: int
    mean: float           # geometric mean of the ratios
    low: float | None     # interval bounds; None with fewer than two units
    high: float | None
    better: int           # units where the ratio is below 1 (fewer nodes)
    worse: int
    p: float | None = None  # two-sided p-value of "the mean log ratio is 0"

    @property
    def excludes_one(self) -> bool:
        """Whether the interval shows a difference from the reference."""
        return (self.low is not None and self.high is not None
                and (self.high < 1.0 or self.low > 1.0))


def compare(ratios: list[float]) -> "Comparison":
    """The comparison of a list of positive ratios."""
    if not ratios:
        raise ValueError("no ratios to compare")
    if any(not ratio > 0 for ratio in ratios):
        raise ValueError("ratios must be positive")
    logs = [math.log(ratio) for ratio in ratios]
    n = len(logs)
    mean = sum(logs) / n
    better = sum(1 for ratio in ratios if ratio < 1.0)
    worse = sum(1 for ratio in ratios if ratio > 1.0)
    if n < 2:
        return Comparison(n, math.exp(mean), None, None, better, worse)
    spread = math.sqrt(sum((x - mean) ** 2 for x in logs) / (n - 1))
    error = spread / math.sqrt(n)
    half = t_quantile(0.5 + CONFIDENCE / 2, n - 1) * error
    return Comparison(n, math.exp(mean), math.exp(mean - half), math.exp(mean + half),
                      better, worse, two_sided_p(mean, error, n - 1))


def two_sided_p(mean: float, error: float, freedom: int) -> float:
    """P(|T| >= |mean / error|) for Student's t, straight from the incomplete
    beta function, so that tiny values keep their digits."""
    if error == 0:
        return 0.0 if mean != 0 else 1.0
    t = mean / error
    return incomplete_beta(freedom / 2, 0.5, freedom / (freedom + t * t))


def holm(p_values: list[float | None], level: float = 1 - CONFIDENCE) -> list[bool]:
    """Holm's step-down correction: whether each hypothesis is rejected with
    the family-wise error rate `level`. The family is every p-value given
    (None: a comparison without an interval, never rejected, not counted)."""
    family = sorted((p, index) for index, p in enumerate(p_values) if p is not None)
    rejected = [False] * len(p_values)
    for rank, (p, index) in enumerate(family):
        if p > level / (len(family) - rank):
            break
        rejected[index] = True
    return rejected


def t_quantile(probability: float, freedom: int) -> float:
    """The value below which Student's t with `freedom` degrees of freedom
    falls with the given probability (0.5 < probability < 1), by bisection
    on the distribution function."""
    low, high = 0.0, 1.0
    while t_cdf(high, freedom) < probability:
        high *= 2
    for _ in range(200):
        middle = (low + high) / 2
        if t_cdf(middle, freedom) < probability:
            low = middle
        else:
            high = middle
    return (low + high) / 2


def t_cdf(x: float, freedom: int) -> float:
    """Student's t distribution function, through the regularised
    incomplete beta function."""
    tail = 0.5 * incomplete_beta(freedom / 2, 0.5, freedom / (freedom + x * x))
    return 1 - tail if x >= 0 else tail


def incomplete_beta(a: float, b: float, x: float) -> float:
    """The regularised incomplete beta function I_x(a, b), by its continued
    fraction (Lentz's method), on the side where it converges fast."""
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
                     + a * math.log(x) + b * math.log1p(-x))
    if x < (a + 1) / (a + b + 2):
        return front * _beta_fraction(a, b, x) / a
    return 1 - front * _beta_fraction(b, a, 1 - x) / b


def _beta_fraction(a: float, b: float, x: float) -> float:
    tiny = 1e-300
    c, d = 1.0, 1 - (a + b) * x / (a + 1)
    d = 1 / (d if abs(d) > tiny else tiny)
    result = d
    for m in range(1, 500):
        for numerator in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                          -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1 + numerator * d
            d = 1 / (d if abs(d) > tiny else tiny)
            c = 1 + numerator / c
            c = c if abs(c) > tiny else tiny
            result *= c * d
        if abs(c * d - 1) < 1e-15:
            break
    return result
