// dlgDataPointLabels: the "Label Data Points" dialog: a text label for each observed point of a model of the chart.
#pragma once

#include "presentation/bmChartModel.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class dlgDataPointLabels : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* NO_LABEL = "<No Label Set>";
    static constexpr int HELP_PAGE = 15;
    // Opens a help page; without one set, the application shell's help function.
    using HelpHook = std::function<void(int iPage)>;

    // The chart (its observed series get the labels), the Y decimals, the caller's label
    // lists (one list of texts per model, grown as needed) and the number of series per model.
    dlgDataPointLabels(bmChartModel* pChart, int iYDecimals, std::vector<std::vector<std::string>>* pLabels,
                       int iSeriesPerModel, QWidget* pParent = nullptr);
    void SetHelpHook(HelpHook fn) { m_fnHelp = std::move(fn); }

    QComboBox* GetSeriesBox() const { return m_pSeries; }
    int GetNumRows() const { return static_cast<int>(m_vBoxes.size()); }
    QLabel* GetPointLabel(int i) const { return m_vPointLabels[static_cast<size_t>(i)]; }
    QLineEdit* GetLabelBox(int i) const { return m_vBoxes[static_cast<size_t>(i)]; }
    // True while the box shows the placeholder.
    static bool ShowsPlaceholder(const QLineEdit* pBox);
    void ShowModel(int iModel);
    void accept() override;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void openHelp();
    static void setPlaceholder(QLineEdit* pBox);
    static void clearPlaceholder(QLineEdit* pBox);
    int numModels() const;

    bmChartModel* m_pChart;
    int m_iYDecimals;
    std::vector<std::vector<std::string>>* m_pLabels;
    int m_iSeriesPerModel;
    int m_iModel = 0;
    QComboBox* m_pSeries;
    QWidget* m_pRows;
    std::vector<QLabel*> m_vPointLabels;
    std::vector<QLineEdit*> m_vBoxes;
    HelpHook m_fnHelp;
};
