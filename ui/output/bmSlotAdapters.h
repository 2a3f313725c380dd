// Qt widgets behind the presentation slots: a grid (an item view over a model of the presentation text), a label, a panel, a button and the text measurer.
#pragma once

#include "presentation/bmPresentationSlots.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QTableView>

#include <string>
#include <vector>

// The text of one grid as the presentation layer wrote it; the view shows it as is.
class bmGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumnCount(int n);
    void SetRowCount(int n);
    void SetCell(int iColumn, int iRow, const char* sText);
    const std::string& Cell(int iColumn, int iRow) const;
    void SetHeader(int iColumn, const char* sText);
    const std::string& Header(int iColumn) const;
    void SetRowHeader(int iRow, const char* sText);
    void SetRowColour(int iRow, bmColour c);
    bmColour RowColour(int iRow) const;

private:
    // Cell changes are shown once the refresh is over, not cell by cell.
    void scheduleRefresh();
    int m_nColumns = 0;
    int m_nRows = 0;
    std::vector<std::vector<std::string>> m_vCells;  // [row][column]
    std::vector<std::string> m_vHeaders;
    std::vector<std::string> m_vRowHeaders;
    std::vector<bmColour> m_vRowColours;
    bool m_bRefreshPending = false;
};

class bmGridView : public QTableView, public bmGridSlot {
    Q_OBJECT
public:
    explicit bmGridView(const QString& sName, QWidget* pParent = nullptr);
    bmGridModel* Model() const { return m_pModel; }

    void SetCellText(int iColumn, int iRow, const char* sText) override;
    const char* GetCellText(int iColumn, int iRow) const override;
    void SetColumnHeaderText(int iColumn, const char* sText) override;
    const char* GetColumnHeaderText(int iColumn) const override;
    void SetColumnVisible(int iColumn, bool bVisible) override;
    bool IsColumnVisible(int iColumn) const override;
    void SetColumnCount(int n) override;
    int GetColumnCount() const override;
    void SetRowCount(int n) override;
    int GetRowCount() const override;
    void SetRowBackColour(int iRow, bmColour colour) override;
    void SetRowHeight(int iRow, int iPixels) override;
    int GetRowHeight(int iRow) const override;
    void SetRowHeaderText(int iRow, const char* sText) override;
    void SetRowHeaderWidth(int iPixels) override;
    void SetColumnWidth(int iColumn, int iPixels) override;
    int GetColumnWidth(int iColumn) const override;
    void SetColumnDisplayIndex(int iColumn, int iIndex) override;
    void SetColumnsNotSortable() override { setSortingEnabled(false); }
    void SetHeaderHeight(int iPixels) override;
    int GetHeaderHeight() const override { return m_iHeaderHeight; }
    void SetPosition(int iLeft, int iTop) override { move(iLeft, iTop); }
    void SetSize(int iWidth, int iHeight) override;
    int GetLeft() const override { return x(); }
    int GetTop() const override { return y(); }
    int GetWidth() const override { return width(); }
    int GetHeight() const override { return height(); }
    void SetVisible(bool bVisible) override { setVisible(bVisible); }
    bool IsVisible() const override { return !isHidden(); }
    void ClearSelection() override { clearSelection(); }
    void AutoSizeColumns() override
    {
        resizeColumnsToContents();
        fitToContents();
    }

    // The selected cells as tab-separated lines (rows by newlines), with the visible column
    // headers first when asked.
    QString SelectedText(bool bWithHeaders) const;

private:
    // The grid always shows all its rows and columns (its panel scrolls): its size follows
    // the visible columns' widths, the header and the rows, once the refresh is over.
    void fitToContents();
    bmGridModel* m_pModel;
    bool m_bFitPending = false;
    int m_iHeaderHeight = 20;
    int m_iRowHeight = 20;
    int m_iRowHeaderWidth = 0;
    std::vector<int> m_vWidths;
    std::vector<bool> m_vVisible;
};

class bmLabelAdapter : public QLabel, public bmLabelSlot {
    Q_OBJECT
public:
    explicit bmLabelAdapter(const QString& sName, QWidget* pParent = nullptr);
    void SetText(const char* sText) override;
    const char* GetText() const override { return m_sText.c_str(); }
    // The title of a grid, which the tables clear and hide with its grid but never fill:
    // shown whenever they leave the label empty.
    void SetCaption(const char* sCaption);
    // A help link ("See Help to Learn More"): the caption shows as a link that the mouse and
    // the keyboard can follow; following it emits linkActivated. Text the tables give
    // stays plain.
    void SetLinkCaption(const char* sCaption);
    // A text of the tables that shows as a link (the note of a missing statistic): that one
    // text only; every other text stays plain.
    void SetLinkText(const char* sText);
    void SetVisible(bool bVisible) override { setVisible(bVisible); }
    bool IsVisible() const override { return !isHidden(); }
    void SetPosition(int iLeft, int iTop) override { move(iLeft, iTop); }
    void SetWidth(int iPixels) override;
    int GetWidth() const override { return width(); }
    int GetHeight() const override { return height(); }
    void SetBold(bool bBold) override;
    void SetAutoSize(bool) override {}

private:
    std::string m_sText;
    std::string m_sCaption;
    std::string m_sLinkText;
    bool m_bLink = false;
};

class bmPanelAdapter : public bmPanelSlot {
public:
    explicit bmPanelAdapter(QWidget* pPanel) : m_pPanel(pPanel) {}
    void SetVisible(bool bVisible) override { m_pPanel->setVisible(bVisible); }
    bool IsVisible() const override { return !m_pPanel->isHidden(); }
    void SetPosition(int iLeft, int iTop) override { m_pPanel->move(iLeft, iTop); }
    void SetSize(int iWidth, int iHeight) override { m_pPanel->resize(iWidth, iHeight); }
    QWidget* Widget() const { return m_pPanel; }

private:
    QWidget* m_pPanel;
};

class bmButtonAdapter : public bmButtonSlot {
public:
    explicit bmButtonAdapter(QWidget* pButton) : m_pButton(pButton) {}
    void SetVisible(bool bVisible) override { m_pButton->setVisible(bVisible); }

private:
    QWidget* m_pButton;
};

// Text widths in the grids' font.
class bmWidgetTextMeasurer : public bmTextMeasurer {
public:
    explicit bmWidgetTextMeasurer(const QFont& font) : m_Font(font) {}
    int MeasureTextWidth(const char* sText, bool bBold) override;

private:
    QFont m_Font;
};
