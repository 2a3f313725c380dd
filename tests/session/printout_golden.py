#!/usr/bin/env python3
"""Writes the expected session printouts (data/printout_*.txt) from the layout of the text
report: setting lines put "=" at column 53 (52 for the two dependent-variable sub-items),
main items are indented four blanks and sub-items six. Lines end in CR LF, as the file is
written in text mode with "\\n" as the line end. Run from this folder."""

EQ = 53


def setting(indent, label, value, col=EQ):
    s = " " * indent + label
    return s + " " * (col - len(s)) + "=  " + value


def main_(label, value):
    return setting(4, label, value)


def sub(label, value):
    return setting(6, label, value)


def header(v):
    L = []
    L += ["", " Model Specifications:", ""]
    L.append(main_("Independent Variable", "Year"))
    L.append(main_("Shift Data Points by", v["shift"]))
    L.append("")
    L.append(main_("Covid Exclusion", v["covid"]))
    L.append("")
    L.append("    Dependent Variable:")
    L.append(setting(6, "Calculated or Provided", v["calc"], EQ - 1))
    L.append(setting(6, "Type", v["deptype"], EQ - 1))
    L.append("")
    L.append(main_("Type of Change Point Model", "Bendmark"))
    L.append(main_("Loglinear Model", "Yes {ln(y) = xb}"))
    L.append(main_("Heteroscedastic Errors Model", v["het"]))
    L.append("")
    L.append("    By Variables:")
    L.append("      Sex")
    L.append("")
    L.append(main_("Method", v["method"]))
    L.append(main_("Autocorrelation Errors", v["autocorr"]))
    if "phi" in v:
        L.append(main_("Autocorrelation Parameter (AR(1))", v["phi"]))
    L.append("")
    L.append(main_("Minimum Number of Bendmarks", "0"))
    L.append(main_("Maximum Number of Bendmarks", "4"))
    L.append("")
    L.append(main_("Minimum Number Obs Before First Bendmark", "2"))
    L.append(main_("Minimum Number Obs Between Two Bendmarks", "2"))
    L.append(main_("Number of Grid Points Between Data Points", "0"))
    L.append("")
    L.append(main_("Model Selection Method", v["selection"]))
    if v["selection"] == "Permutation Test":
        L.append(main_("Overall Significance Level of Permutation Tests", "0.0500"))
        L.append(main_("Number of Permutations to Perform for Each Test", "4499"))
    L.append(main_("Seed for Randomly Permuting Data", "7160"))
    if "early" in v:
        L.append("")
        L.append(main_("Early Stopping Options", v["early"]))
    L.append(main_("Bendmark Significance Level", "0.0500"))
    L.append(main_("APC Significance Level", "0.0500"))
    L.append(main_("AAPC Significance Level", "0.0500"))
    L.append(main_("Jump Value and CR Significance Level", v["jumpalpha"]))
    L.append("")
    L.append(main_("AAPC Confidence Interval Method", v["ci"]))
    if "resamples" in v:
        L.append("      Number of Resamples  =  " + v["resamples"])
    # AAPC ranges over the labels 2000..2010 (the marked "Total" line takes no part).
    labels = [str(y) for y in range(2000, 2011)]
    L.append("    AAPC Ranges     ")
    L.append(sub("Full Range", labels[0] + " - " + labels[-1]))
    n = 5
    L.append(" " * 6 + "The Last " + str(n) + " Observations" + " " * (25 - len(str(n))) + "=  " +
             labels[len(labels) - n] + " - " + labels[-1])
    L.append(sub("Other Range", "2001 - 2005"))
    L.append("")
    L.append(main_("Jump Model / Comparability Ratio", v["jump"]))
    if v["jump"] == "Disable":
        L += [sub("Jump Location", "Not Applicable"), sub("Comparability Ratio", "Not Applicable"),
              sub("Variance of CR", "Not Applicable"), ""]
    else:
        L += [sub("Jump Location", v["jumploc"]), sub("Comparability Ratio", v["cr"]), sub("Variance of CR", v["crvar"])]
    L += v["comparison"]
    return "".join(line + "\r\n" for line in L)


defaults = {
    "shift": "0.000000", "covid": "False", "calc": "Provided", "deptype": "Age-Adjusted Rate",
    "het": "Standard Error (Provided)", "method": "Grid Search", "autocorr": "Uncorrelated",
    "selection": "Weighted Bayesian Information Criterion (WBIC)", "jumpalpha": "Not Applicable",
    "ci": "Empirical Quantile", "resamples": "10000", "jump": "Disable",
    "comparison": [main_("Comparison Type", "None"), sub("Pairwise Comparison", "Not Applicable")],
}
changed = {
    "shift": "0.500000", "covid": "True", "calc": "Calculated", "deptype": "Crude Rate",
    "het": "Constant Variance (Homoscedasticity)", "method": "Hudson's", "autocorr": "Specified", "phi": "0.2500",
    "selection": "Permutation Test", "early": "Curtailed", "jumpalpha": "0.0100", "ci": "Parametric FSMO",
    "jump": "Jump Model", "jumploc": "2005.000000000", "cr": "0.900000000", "crvar": "0.010000000",
    "comparison": [main_("Comparison Type", "Pairwise Comparison"), sub("Pairwise Comparison", "Coincident"),
                   sub("Significance Level of Permutation Tests", "0.0250"),
                   sub("Permutations to Perform for Each Test", "999")],
}
parameters = [
    "\nMinimum Number of BendMarks = 0", "Maximum Number of BendMarks = 4", "Method = Hudson's",
    "Model Selection Method = Permutation Test", "Permutation Option = CURTAILED", "Number of Permutations = 4499",
    "Number of Cores Used = 9999", "Bendmark Alpha Level = 0.050000", "APC Alpha Level = 0.050000",
    "AAPC Alpha Level = 0.050000", "Jump/Comparability Ratio Model Alpha Level = 0.010000",
    "\nRandom Number Generation Seed = 7160",
]

with open("data/printout_defaults.txt", "wb") as f:
    f.write(header(defaults).encode())
with open("data/printout_changed.txt", "wb") as f:
    f.write(header(changed).encode())
with open("data/printout_parameters.txt", "wb") as f:
    f.write("".join(line.replace("\n", "\r\n") + "\r\n" for line in parameters).encode())
