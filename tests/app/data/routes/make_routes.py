#!/usr/bin/env python3
# Writes the data files and dictionaries of the data-route tests: one dictionary per kind of
# statistics export, each with its tab-delimited data file beside it. Run from this folder;
# the files it writes are committed, so the tests never run it.
import math

YEARS = list(range(2000, 2012))
SEXES = ["Male", "Female"]
AGES = ["00-44 years", "45-64 years", "65+ years"]
STD_POP = [650000.0, 250000.0, 100000.0]


def wobble(i, k):
    # A small, fixed, irregular departure from the trend.
    return 1.0 + 0.015 * (((i * 7 + k * 3) % 5) - 2)


def trend(sex, i):
    # Male: a fall of 2 % a year; female: a rise of 3 % a year, then a fall after 2006.
    if sex == 0:
        return 560.0 * 0.98 ** i
    return 320.0 * (1.03 ** min(i, 6)) * (0.97 ** max(0, i - 6))


def dictionary(name, variables, formats, extra=""):
    lines = ["[System]", "Output filename=%s.txt" % name, "", "[Session Options]", "Type=Rate", "",
             "[Export Options]", "Variable format=numeric", "Field delimiter=tab", "Missing character=period",
             "Variable names included=true", "Remove thousands separators=true"]
    if extra:
        lines.append(extra)
    lines += ["", "[Variables]"]
    lines += ["Var%dName=%s" % (k + 1, v) for k, v in enumerate(variables)]
    for title, labels in formats:
        lines += ["", "[Format=%s]" % title]
        lines += ["%d=%s" % (k, l) for k, l in enumerate(labels)]
    with open(name + ".dic", "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def data(name, header, rows):
    with open(name + ".txt", "w", newline="\n") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(r) + "\n")


YEAR_FORMAT = ("Year", [str(y) for y in YEARS])
SEX_FORMAT = ("Sex", SEXES)

# Rate with standard error: many decimals, as the statistics product writes them.
rows = []
for s in range(2):
    for i in range(len(YEARS)):
        rate = trend(s, i) * wobble(i, s)
        rows.append([str(s), str(i), "%.12f" % rate, "%.12f" % (rate * 0.02)])
dictionary("rate_se", ["Sex", "Year", "Crude Rate", "Standard Error"], [SEX_FORMAT, YEAR_FORMAT])
data("rate_se", ["Sex", "Year", "Crude Rate", "Standard Error"], rows)

# Crude rate alone: constant variance.
rows = [[r[0], r[1], r[2]] for r in rows]
dictionary("crude", ["Sex", "Year", "Crude Rate"], [SEX_FORMAT, YEAR_FORMAT])
data("crude", ["Sex", "Year", "Crude Rate"], rows)

# Count with population. The male rates lie exactly on a fall of 2 % a year per 100,000:
# the population is the count over that rate, so the fitted rate can be checked by hand.
rows = []
for s in range(2):
    for i in range(len(YEARS)):
        count = 700 + 37 * i + 11 * s + (i * 13) % 7
        rate = 560.0 * 0.98 ** i if s == 0 else trend(s, i) * wobble(i, 2)
        pop = count * 100000.0 / rate
        rows.append([str(s), str(i), str(count), "%.6f" % pop])
dictionary("count_pop", ["Sex", "Year", "Count", "Population"], [SEX_FORMAT, YEAR_FORMAT])
data("count_pop", ["Sex", "Year", "Count", "Population"], rows)

# Age-adjusted rate from counts, populations and a standard population by age group.
rows = []
for s in range(2):
    for i in range(len(YEARS)):
        for a in range(len(AGES)):
            pop = 400000 - 90000 * a + 1500 * i + 700 * s
            rate = trend(s, i) * (0.2, 1.0, 4.0)[a] * wobble(i, a + s) / 100000.0
            count = int(round(pop * rate))
            rows.append([str(s), str(i), str(a), str(count), str(pop), "%.0f" % STD_POP[a]])
dictionary("age_adjusted", ["Sex", "Year", "Age", "Count", "Population", "Standard Population"],
           [SEX_FORMAT, YEAR_FORMAT, ("Age", AGES)])
data("age_adjusted", ["Sex", "Year", "Age", "Count", "Population", "Standard Population"], rows)

# Delay-adjusted and observed crude rates with their standard errors.
rows = []
for s in range(2):
    for i in range(len(YEARS)):
        rate = trend(s, i) * wobble(i, s)
        delay = rate * (1.0 + 0.004 * i)
        rows.append([str(s), str(i), "%.10f" % rate, "%.10f" % (rate * 0.02), "%.10f" % delay,
                     "%.10f" % (delay * 0.025)])
dictionary("delay", ["Sex", "Year", "Crude Rate", "Standard Error", "Delay Crude Rate", "Delay SE"],
           [SEX_FORMAT, YEAR_FORMAT])
data("delay", ["Sex", "Year", "Crude Rate", "Standard Error", "Delay Crude Rate", "Delay SE"], rows)
