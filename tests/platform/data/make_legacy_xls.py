#!/usr/bin/python3
# Writes legacy.xls, the legacy-workbook fixture of the platform tests, with
# Debian's python3-xlwt (an independent writer of the old binary format).
# Run: /usr/bin/python3 make_legacy_xls.py  (only when the fixture must change).
import datetime
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Data")
sheet.write(0, 0, "Year")
sheet.write(0, 1, "Rate")
sheet.write(0, 2, "Region")
sheet.write(1, 0, 2001)
sheet.write(1, 1, 12.5)
sheet.write(1, 2, "Zürich")
# row 3 (index 2) stays empty
sheet.write(3, 0, 2002)
sheet.write(3, 1, 1234.5, xlwt.easyxf(num_format_str="#,##0.00"))  # shown as 1,234.50
sheet.write(3, 3, datetime.date(2020, 3, 15), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
book.add_sheet("Second").write(0, 0, "not read")
book.save("legacy.xls")
