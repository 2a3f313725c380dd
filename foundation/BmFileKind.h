// BmFileKind: the one test of a file's kind by its name, letter case ignored.
#pragma once

// True when the name ends in the extension (".xlsx", ".gz"), whatever the letter case of
// either, so that "DATA.XLSX" is a workbook everywhere a workbook is looked for.
bool BmHasFileExtension(const char* fileName, const char* extension);
// A workbook (".xls" or ".xlsx") and gzip-compressed text (".gz"), by that test.
bool BmIsWorkbookFileName(const char* fileName);
bool BmIsGzipFileName(const char* fileName);
