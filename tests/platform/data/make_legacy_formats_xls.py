#!/usr/bin/python3
# Writes legacy_formats.xls, the fixture of formatted cells in a legacy workbook, with
# Debian's python3-xlwt (an independent writer of the old binary format): each row
# holds a label, a number under a number format, and the text a spreadsheet shows
# for it (worked by hand), which the conversion must reproduce.
# Run: /usr/bin/python3 make_legacy_formats_xls.py  (only when the fixture must change).
import datetime
import xlwt

rows = [
    # label, value, number format, displayed text
    ("thousands", 1234.5, "#,##0.00", "1,234.50"),
    ("millions", 1234567, "#,##0", "1,234,567"),
    ("fixed", 3.14159, "0.000", "3.142"),
    ("rounded", 2.5, "0", "3"),
    ("percent", 0.125, "0.00%", "12.50%"),
    ("negative", -1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"),
    ("date", datetime.date(2020, 3, 15), "m/d/yyyy", "3/15/2020"),
    ("month", datetime.date(2020, 3, 15), "d-mmm-yy", "15-Mar-20"),
    ("iso", datetime.date(1999, 12, 31), "yyyy-mm-dd", "1999-12-31"),
    ("general", 12.5, "general", "12.5"),
    ("year", 2001, "general", "2001"),
    ("literal", 7, '0" cases"', "7 cases"),
]

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Formats")
sheet.write(0, 0, "Label")
sheet.write(0, 1, "Value")
sheet.write(0, 2, "Shown")
for i, (label, value, code, shown) in enumerate(rows, start=1):
    sheet.write(i, 0, label)
    sheet.write(i, 1, value, xlwt.easyxf(num_format_str=code))
    sheet.write(i, 2, shown)
book.add_sheet("Second").write(0, 0, "not read")
book.save("legacy_formats.xls")
