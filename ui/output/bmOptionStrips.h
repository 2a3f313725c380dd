// bmOptionStrips: the option strips above the cohort tree: per tab the decimal places of its statistics, for the Graph tab the Y-axis scale.
#pragma once

#include "results/bmDisplayOptions.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class bmSession;

// One decimal-places box of a strip: its caption, the item named in its check message, the
// option it edits, its range and when it is enabled.
struct bmStripBox {
    const char* sLabel;
    const char* sItem;  // null: the box is not checked
    OutputDisplayOptions::OutputOption eOption;
    int iLow = 0;
    int iHigh = 9;
    QLineEdit* pEdit = nullptr;
};

// The text of a box read as a whole number; text that is not a number reads as 0.
int StripWholeNumber(const QString& sText);
// A decimal number by its numeric prefix ("12.5abc" reads 12.5; nothing numeric reads 0).
double StripDecimalNumber(const QString& sText);
// The Y-scale check of the Graph strip: the first failure's message, empty when it passes.
QString CheckGraphStrip(double dMin, double dMax, double dStep);
// One line per enabled box outside its range: prefix + "Number of decimal places for " + item + ...
QString CheckStripBoxes(const QString& sPrefix, const std::vector<const bmStripBox*>& vBoxes);

class bmOptionStrips : public QWidget {
    Q_OBJECT
public:
    enum Strip : int { Graph = 0, Data, ModelEstimates, Trends, ModelSelection, Comparison, Jump, CrossCluster, NumStrips };

    explicit bmOptionStrips(QWidget* pParent = nullptr);

    // Records to boxes: every box from its option, enabled by its rule; the Y boxes from the chart.
    void Refresh(const bmSession& session, const GraphDisplayOptions& graph, const OutputDisplayOptions& output,
                 double dYMin, double dYMax, double dYStep);
    // The chart's Y axis after a redraw. Under "Auto Y-Scale" the greyed Y boxes show it, so that
    // unticking the box fixes the scale on display; a manual scale keeps the boxes' own text.
    void FollowChartYAxis(double dYMin, double dYMax, double dYStep);
    // The strip of a tab (0 .. 5 as the window's tabs; the advanced tab by the run's type).
    void ShowTab(int iTab, int iAdvancedType);
    Strip Current() const { return m_eCurrent; }

    // The check of the visible strip: the messages and the title they are shown with; empty when it passes.
    QString Check(QString* pTitle) const;
    // Writes the enabled boxes of a table strip into the options.
    void Store(Strip e, OutputDisplayOptions& output) const;
    // Writes the Graph strip into the graph options (the chart's X axis kept for a manual scale).
    void StoreGraph(GraphDisplayOptions& graph, double dXMin, double dXMax) const;

    bool IsOpen() const;
    void SetOpen(bool bOpen);

    // The boxes, by strip and caption, and the graph strip's controls.
    QLineEdit* Box(Strip e, const char* sLabel) const;
    QLineEdit* YMin() const { return m_pYMin; }
    QLineEdit* YMax() const { return m_pYMax; }
    QLineEdit* YStep() const { return m_pYStep; }
    QCheckBox* AutoYScale() const { return m_pAuto; }
    QCheckBox* ViewMultipleModels() const { return chkViewMultipleModels; }
    QPushButton* LineColors() const { return btnSelectGraphColors; }
    QPushButton* ApplyButton() const { return m_pApply; }
    QToolButton* Arrow() const { return btnOptionsArrow; }
    QGroupBox* StripBox(Strip e) const { return m_vGroups[static_cast<size_t>(e)]; }

    // The Y-minimum box's text when it was entered (the window applies a changed text on leaving or Enter).
    QString gsOptionEnterValue;
    QString gsOptionExitValue;

signals:
    void applyClicked();
    void autoYScaleToggled();
    void yMinimumCommitted();
    void multipleModelsToggled(bool bOn);
    void lineColorsClicked();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    std::vector<const bmStripBox*> enabledBoxes(Strip e) const;
    void updateYBoxes();

    std::array<std::vector<bmStripBox>, NumStrips> m_vBoxes;
    std::array<QGroupBox*, NumStrips> m_vGroups{};
    QStackedWidget* m_pStack = nullptr;
    QWidget* pnlTabOptions = nullptr;
    QToolButton* btnOptionsArrow = nullptr;
    QPushButton* m_pApply = nullptr;
    QLineEdit* m_pYMin = nullptr;
    QLineEdit* m_pYMax = nullptr;
    QLineEdit* m_pYStep = nullptr;
    QCheckBox* m_pAuto = nullptr;
    QCheckBox* chkViewMultipleModels = nullptr;
    QPushButton* btnSelectGraphColors = nullptr;
    Strip m_eCurrent = Graph;
    bool m_bRefreshing = false;
};
