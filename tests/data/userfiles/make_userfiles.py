#!/usr/bin/env python3
"""Writes the user-file corpus: the same rates written the ways users' tools write them,
and expected.tsv, the expected annual percent change of each cohort computed here in plain
Python (no project code). Run it from any folder; it writes beside itself.

Every cohort lies exactly on a log-linear trend before the rates are rounded to six
significant decimals, so a fit without bendmarks gives its APC; expected.tsv holds the APC
that an ordinary least-squares line through log(rate) of the rounded values gives (the
rounding moves it by less than 1e-7).
"""
import gzip
import math
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

REGIONS = ["Z\u00fcrich", "Bern, Stadt", "Gen\u00e8ve"]
SEXES = ["Male", "Female"]
YEARS = list(range(2000, 2012))
MONTHS = list(range(1, 37))


def growth(r, s):
    """Yearly growth of a cohort, a plain fraction: 1 % to 3.5 %."""
    return 0.01 + 0.005 * (2 * r + s)


def rows(periods=YEARS, start=None):
    """(region, sex, period, rate, se) for every cohort, the first by-variable slowest."""
    out = []
    for r, region in enumerate(REGIONS):
        for s, sex in enumerate(SEXES):
            base = 100.0 + 20.0 * r + 7.5 * s
            for k, t in enumerate(periods):
                rate = round(base * (1.0 + growth(r, s)) ** k, 6)
                se = round(0.02 * rate, 6)
                out.append((region, sex, t, rate, se))
    return out


def fmt(x):
    return "%.6f" % x


def write(name, text, encoding="utf-8", newline="\n", bom=False):
    data = text.replace("\n", newline).encode(encoding)
    if bom:
        data = b"\xef\xbb\xbf" + data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    return data


def csv_field(text, delimiter, always):
    """A field as spreadsheets write it: quoted always, or when it holds the delimiter."""
    if always or delimiter in text or '"' in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def delimited(delimiter, quote_all, decimal=".", lead=""):
    header = ["Region", "Sex", "Year", "Rate", "SE"]
    lines = [lead + delimiter.join(csv_field(h, delimiter, quote_all) for h in header)]
    for region, sex, year, rate, se in rows():
        fields = [csv_field(region, delimiter, quote_all), csv_field(sex, delimiter, quote_all), str(year),
                  fmt(rate).replace(".", decimal), fmt(se).replace(".", decimal)]
        lines.append(lead + delimiter.join(fields))
    return "\n".join(lines) + "\n"


def clean_tab():
    lines = ["Region\tSex\tYear\tRate\tSE"]
    for region, sex, year, rate, se in rows():
        lines.append("\t".join([region, sex, str(year), fmt(rate), fmt(se)]))
    return "\n".join(lines) + "\n"


def column_name(i):
    return "ABCDEFGHIJ"[i]


def xlsx(name, table):
    """A one-sheet workbook with shared strings, as spreadsheet programs save it."""
    strings = []
    index = {}

    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    def esc(t):
        return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

    sheet_rows = []
    for r, row in enumerate(table, start=1):
        cells = []
        for c, value in enumerate(row):
            ref = "%s%d" % (column_name(c), r)
            if isinstance(value, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(value)))
            else:
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, repr(value)))
        sheet_rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<workbook %s %s><sheets><sheet name="Rates" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel),
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
            'Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
            'Target="sharedStrings.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, "".join(sheet_rows)),
    }
    parts["xl/sharedStrings.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<sst %s count="%d" uniqueCount="%d">%s</sst>'
        % (ns, len(strings), len(strings), "".join("<si><t>%s</t></si>" % esc(t) for t in strings)))
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part in ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                     "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"]:
            info = zipfile.ZipInfo(part, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, parts[part])


def dictionary(name, data_name, variable_format, with_formats):
    """A registry tool's export dictionary: labels or values in the data, and (or not) a
    format section for the by-variables."""
    text = ("[System]\nOutput filename=%s\n\n[Session Options]\nType=Rate\n\n[Export Options]\n"
            "Variable format=%s\nField delimiter=tab\nMissing character=period\nVariable names included=true\n"
            "Remove thousands separators=true\n\n[Variables]\nVar1Name=Region\nVar2Name=Sex\nVar3Name=Year\n"
            "Var4Name=Crude Rate\nVar5Name=Standard Error\n" % (data_name, variable_format))
    if with_formats:
        text += "\n[Format=Region]\n" + "".join("%d=%s\n" % (i + 1, r) for i, r in enumerate(REGIONS))
        text += "\n[Format=Sex]\n" + "".join("%d=%s\n" % (i + 1, s) for i, s in enumerate(SEXES))
        text += "\n[Format=Year]\n" + "".join("%d=%d\n" % (i, y) for i, y in enumerate(YEARS))
    write(name, text)


def dictionary_data(labels):
    lines = ["Region\tSex\tYear\tCrude Rate\tStandard Error"]
    for region, sex, year, rate, se in rows():
        if labels:
            by = [region, sex, str(year)]
        else:
            by = [str(REGIONS.index(region) + 1), str(SEXES.index(sex) + 1), str(YEARS.index(year))]
        lines.append("\t".join(by + [fmt(rate), fmt(se)]))
    return "\n".join(lines) + "\n"


def ols_apc(points):
    """APC of the least-squares line through (t, log y): 100 (exp(slope) - 1)."""
    n = len(points)
    mt = sum(t for t, _ in points) / n
    my = sum(math.log(y) for _, y in points) / n
    sxy = sum((t - mt) * (math.log(y) - my) for t, y in points)
    sxx = sum((t - mt) ** 2 for t, _ in points)
    return 100.0 * (math.exp(sxy / sxx) - 1.0)


def expected(name, table):
    lines = ["Region\tSex\tAPC"]
    cohorts = {}
    for region, sex, t, rate, _ in table:
        cohorts.setdefault((region, sex), []).append((t, rate))
    for (region, sex), points in cohorts.items():
        lines.append("%s\t%s\t%.12f" % (region, sex, ols_apc(points)))
    write(name, "\n".join(lines) + "\n")


def main():
    write("clean.txt", clean_tab())
    quoted = delimited(",", True)
    write("quoted_comma.csv", quoted)
    with open(os.path.join(HERE, "quoted_comma.csv.gz"), "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, filename="") as gz:
            gz.write(quoted.encode("utf-8"))
    write("utf8_bom_crlf.csv", quoted, newline="\r\n", bom=True)
    write("windows1252.csv", delimited(",", False), encoding="cp1252")
    write("cr_only.csv", delimited(",", False), newline="\r")
    write("semicolon_decimal_comma.csv", delimited(";", False, decimal=","))
    write("tab_empty_first.txt", delimited("\t", False, lead="\t"))
    table = [["Region", "Sex", "Year", "Rate", "SE"]] + [[r, s, y, rate, se] for r, s, y, rate, se in rows()]
    xlsx("workbook.xlsx", table)
    dictionary("labels_formats.dic", "labels_formats.txt", "labels", True)
    write("labels_formats.txt", dictionary_data(True))
    dictionary("labels_noformats.dic", "labels_noformats.txt", "labels", False)
    write("labels_noformats.txt", dictionary_data(True))
    dictionary("numeric.dic", "numeric.txt", "numeric", True)
    write("numeric.txt", dictionary_data(False))
    monthly = rows(MONTHS)
    lines = ["Region,Sex,Month,Rate,SE"]
    for region, sex, month, rate, se in monthly:
        lines.append(",".join([csv_field(region, ",", False), sex, str(month), fmt(rate), fmt(se)]))
    write("monthly.csv", "\n".join(lines) + "\n")
    expected("expected.tsv", rows())
    expected("expected_monthly.tsv", monthly)


if __name__ == "__main__":
    main()
