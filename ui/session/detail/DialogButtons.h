// The row of buttons at the foot of the editor's dialogs.
#pragma once

#include <QBoxLayout>
#include <QPushButton>
#include <QString>

#include <initializer_list>

namespace bm_ui_session_detail {

// A right-aligned row of new buttons under the dialog's other controls; the first one is
// the default button.
inline void AddButtonRow(QBoxLayout* layout, QWidget* parent, std::initializer_list<std::pair<QPushButton**, const char*>> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    bool bFirst = true;
    for (const auto& [ppButton, sText] : buttons) {
        *ppButton = new QPushButton(QString::fromUtf8(sText), parent);
        row->addWidget(*ppButton);
        if (bFirst) (*ppButton)->setDefault(true);
        bFirst = false;
    }
    layout->addLayout(row);
}

} // namespace bm_ui_session_detail
