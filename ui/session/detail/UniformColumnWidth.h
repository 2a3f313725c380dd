// UniformColumnWidth: the one width of every column of the matrix preview, the widest heading or cell, found without measuring every cell.
#pragma once

class QTableView;

namespace bm_ui_session_detail {

class VarCovPreviewModel;

// What the view's own resize to contents followed by "every column as wide as the widest"
// gives, over all the rows (the view's own resize looks at 1,000 at most).
int UniformColumnWidth(const QTableView& view, const VarCovPreviewModel& model);

} // namespace bm_ui_session_detail
