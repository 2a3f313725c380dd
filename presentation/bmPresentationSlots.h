// The small interfaces through which the output window lends its grids, labels, panels, button and text measurement to the presentation layer.
#pragma once

#include "foundation/BmException.h"

#include <cstdint>

// A colour of a grid row.
struct bmColour {
    uint8_t r = 255, g = 255, b = 255;
    bool operator==(const bmColour& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const bmColour& o) const { return !(*this == o); }
    static bmColour White() { return {255, 255, 255}; }
    static bmColour PaleTurquoise() { return {175, 238, 238}; }
    static bmColour PaleGreen() { return {152, 251, 152}; }
    static bmColour IndianRed() { return {205, 92, 92}; }
    // The second shade of the cluster MADWD comparisons.
    static bmColour ClusterGreen() { return {192, 255, 192}; }
};

// A grid of the output window (an item view over the presentation text).
class bmGridSlot {
public:
    virtual ~bmGridSlot() = default;
    virtual void SetCellText(int iColumn, int iRow, const char* sText) = 0;
    virtual const char* GetCellText(int iColumn, int iRow) const = 0;
    virtual void SetColumnHeaderText(int iColumn, const char* sText) = 0;
    virtual const char* GetColumnHeaderText(int iColumn) const = 0;
    virtual void SetColumnVisible(int iColumn, bool bVisible) = 0;
    virtual bool IsColumnVisible(int iColumn) const = 0;
    virtual void SetColumnCount(int n) = 0;
    virtual int GetColumnCount() const = 0;
    virtual void SetRowCount(int n) = 0;
    virtual int GetRowCount() const = 0;
    virtual void SetRowBackColour(int iRow, bmColour colour) = 0;
    virtual void SetRowHeight(int iRow, int iPixels) = 0;
    virtual int GetRowHeight(int iRow) const = 0;
    virtual void SetRowHeaderText(int iRow, const char* sText) = 0;
    virtual void SetRowHeaderWidth(int iPixels) = 0;
    virtual void SetColumnWidth(int iColumn, int iPixels) = 0;
    virtual int GetColumnWidth(int iColumn) const = 0;
    virtual void SetColumnDisplayIndex(int iColumn, int iIndex) = 0;
    virtual void SetColumnsNotSortable() = 0;
    virtual void SetHeaderHeight(int iPixels) = 0;
    virtual int GetHeaderHeight() const = 0;
    virtual void SetPosition(int iLeft, int iTop) = 0;
    virtual void SetSize(int iWidth, int iHeight) = 0;
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetVisible(bool bVisible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void ClearSelection() = 0;
    virtual void AutoSizeColumns() = 0;
};

class bmLabelSlot {
public:
    virtual ~bmLabelSlot() = default;
    virtual void SetText(const char* sText) = 0;
    virtual const char* GetText() const = 0;
    virtual void SetVisible(bool bVisible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetPosition(int iLeft, int iTop) = 0;
    virtual void SetWidth(int iPixels) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetBold(bool bBold) = 0;
    virtual void SetAutoSize(bool bAutoSize) = 0;
};

class bmPanelSlot {
public:
    virtual ~bmPanelSlot() = default;
    virtual void SetVisible(bool bVisible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetPosition(int iLeft, int iTop) = 0;
    virtual void SetSize(int iWidth, int iHeight) = 0;
};

class bmButtonSlot {
public:
    virtual ~bmButtonSlot() = default;
    virtual void SetVisible(bool bVisible) = 0;
};

// Text widths in the window's grid font; the headless manager has none and measures 0.
class bmTextMeasurer {
public:
    virtual ~bmTextMeasurer() = default;
    virtual int MeasureTextWidth(const char* sText, bool bBold) = 0;
};

// Where a refresh reports an error it caught (the window shows it; headless keeps it).
class bmErrorReporter {
public:
    virtual ~bmErrorReporter() = default;
    virtual void ReportError(const char* sMessage, const char* sCallpath) = 0;
    // The whole exception (its level and help link too), for a reporter that shows it as
    // every program error is shown; by default its message and call path.
    virtual void ReportException(const BmException& e) { ReportError(e.GetErrorMessage(), e.GetCallpath()); }
};
