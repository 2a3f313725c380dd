// Read-only text grids of the cohort error dialogs.
#include "ui/run/detail/ErrorGrid.h"

#include <QHeaderView>

#include <cmath>

namespace bm_ui_run_detail {

// Builds and fills the text grids: MakeTextGrid returns the view and hands back its model,
// AddTextRow appends to that model, and FitRows follows once the rows are in, since it sizes only
// existing rows.
QTableView* MakeTextGrid(QWidget* parent, QStandardItemModel*& model, const QStringList& headers,
                         const QList<int>& widths)
{
    model = new QStandardItemModel(0, static_cast<int>(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
    auto* grid = new QTableView(parent);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setWordWrap(true);
    grid->verticalHeader()->hide();
    // The last column takes the remaining width, whatever width is given for it below.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < widths.size(); ++i) grid->setColumnWidth(i, widths[i]);
    return grid;
}

void AddTextRow(QStandardItemModel* model, const QString& first, const QString& second)
{
    QList<QStandardItem*> row{new QStandardItem(first), new QStandardItem(second)};
    // The model takes ownership of the items.
    model->appendRow(row);
}

void FitRows(QTableView* grid, double dFactor)
{
    // Starting from the content height keeps repeated calls from compounding the factor: 30 pixels
    // at 1.5 give 45 each time.
    grid->resizeRowsToContents();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        grid->setRowHeight(r, static_cast<int>(std::lround(grid->rowHeight(r) * dFactor)));
    grid->clearSelection();
    // Clearing the selection leaves the current cell in place, so it is reset separately.
    grid->setCurrentIndex(QModelIndex());
}

} // namespace bm_ui_run_detail
