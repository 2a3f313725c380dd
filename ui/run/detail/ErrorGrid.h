// Private helpers of the run windows: a read-only grid of two text columns whose rows fit their text.
#pragma once

#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>

namespace bm_ui_run_detail {

// A grid over its own model: two captioned columns, whole rows selectable, no row
// selected, word-wrapped cells; it scrolls when the rows do not fit.
QTableView* MakeTextGrid(QWidget* parent, QStandardItemModel*& model, const QStringList& headers,
                         const QList<int>& widths);
void AddTextRow(QStandardItemModel* model, const QString& first, const QString& second);
// Fits each row's height to its text, multiplied by the factor; clears the selection.
void FitRows(QTableView* grid, double dFactor);

} // namespace bm_ui_run_detail
