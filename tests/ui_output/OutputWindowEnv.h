// A test's output window: its settings file, an answering prompter, the steps of an open, a click on a node's check box.
#pragma once

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/frmOutput.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui_output_test {

template <class PrompterType = AnsweringPrompter>
struct OutputWindowEnv {
    OutputWindowEnv() : registry(BmString(dir.Path("Settings.ini").c_str())), scoped(prompter)
    {
        bm_test::QtApp<QApplication>();
    }
    bm_test::TempDir dir;
    bmRegistry registry;
    PrompterType prompter;
    ScopedPrompter scoped;

    std::unique_ptr<frmOutput> Open(const std::string& path, bool bSaved = true,
                                    const QString& sSession = QStringLiteral("/data/s.bms"))
    {
        auto w = std::make_unique<frmOutput>(QString::fromStdString(path), bSaved, sSession, 1.0, registry, 0);
        w->LoadDefaultsFromFile();
        w->SetupCohortTree();
        w->FormReadyToShow();
        return w;
    }
    std::unique_ptr<frmOutput> Open(bm_fixture::Kind kind) { return Open(bm_fixture::WriteFixture(kind, dir.Path())); }
};

// A press on the check box of the record's node, as the mouse gives it: the node becomes the
// tree's selected one and its model the checked one.
inline void ClickCheckBox(frmOutput& w, int iRecord)
{
    QTreeWidget* tree = w.CohortTree();
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() != iRecord) continue;
        tree->scrollToItem(*it);
        const QRect r = tree->visualItemRect(*it);
        const QPointF at(r.left() + 8, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        return;
    }
    ADD_FAILURE() << "no node for record " << iRecord;
}

}  // namespace ui_output_test
