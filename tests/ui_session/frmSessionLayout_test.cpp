// Tests of the session window's layout inside a per-file window of the default size: a preview of several rows, nothing squeezed.
#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmTestSupport.h"
#include "ui/session/bmSessionWindowContent.h"
#include "ui/session/frmSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The per-file window's session editor, as the program registers it.
struct SessionShell {
    SessionShell() : scoped(prompter)
    {
        RegisterContentFactories({MakeSessionWindowContent, nullptr});
        main = std::make_unique<frmMain>(QStringList{}, factory);
    }
    ~SessionShell()
    {
        for (const openFiles& f : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* s = dynamic_cast<frmStart*>(f.theStartForm)) {
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                delete s;
            }
        RegisterContentFactories({});
    }
    // Opens a bundled sample (its session and data file copied first) in a window of the default size.
    frmStart* Open(const char* session, const char* data)
    {
        for (const char* name : {session, data}) {
            const QString to = QString::fromStdString(dir.Path()) + "/" + name;
            QFile::remove(to);
            if (!QFile::copy(QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/") + name, to)) return nullptr;
        }
        main->OpenBendmarkFile(QString::fromStdString(dir.Path()) + "/" + session, QPoint(0, 0));
        if (main->GetOpenFilesVector().empty()) return nullptr;
        auto* w = dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm);
        if (w == nullptr) return nullptr;
        w->resize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT);
        w->show();
        QApplication::processEvents();
        return w;
    }
    bm_test::TempDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
};

frmSession* Editor(frmStart* w)
{
    return w && w->GetFrmSession() ? dynamic_cast<frmSession*>(w->GetFrmSession()->Widget()) : nullptr;
}

// What of an area the user sees: the viewport when the area scrolls.
QWidget* Seen(QWidget* area)
{
    auto* scroll = qobject_cast<QScrollArea*>(area);
    return scroll ? scroll->viewport() : area;
}

QString Caption(QWidget* c)
{
    if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
    return QString();
}

// Every control the user sees keeps at least the size it needs, inside the box that holds it,
// and lies within the width the area shows (and its height too when `bWhole`).
void ExpectNothingSqueezed(QWidget* area, bool bWhole)
{
    QWidget* seen = Seen(area);
    for (QWidget* c : area->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                             qobject_cast<QLineEdit*>(c) || qobject_cast<QLabel*>(c) || qobject_cast<QListWidget*>(c) ||
                             qobject_cast<QTableView*>(c);
        if (!control || !c->isVisibleTo(area) || c->parentWidget() == nullptr) continue;
        // The inner parts of a combo box, a list or a grid are theirs to place.
        if (qobject_cast<QAbstractScrollArea*>(c->parentWidget()->parentWidget()) || qobject_cast<QComboBox*>(c->parentWidget()))
            continue;
        SCOPED_TRACE(c->objectName().toStdString() + " " + c->metaObject()->className() + " \"" + Caption(c).toStdString() + "\"");
        const QSize need = c->minimumSizeHint().expandedTo(c->minimumSize());
        EXPECT_GE(c->height(), need.height());
        EXPECT_GE(c->width(), need.width());
        EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
            << c->geometry().x() << "," << c->geometry().y() << " " << c->width() << "x" << c->height();
        const QRect r(c->mapTo(seen, QPoint(0, 0)), c->size());
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), seen->width() - 1);
        if (bWhole) {
            EXPECT_GE(r.top(), 0);
            EXPECT_LE(r.bottom(), seen->height() - 1);
        }
    }
}

} // namespace

// At the per-file window's default size (947 x 741) the preview shows ten rows of 20 pixels whole,
// above the reading options; the Input File area scrolls for the rest rather than squeeze it, and the
// other two areas fit whole. The samples cover the provided rate, the calculated age-adjusted rate
// (four role selections and the rates per N) and the jump model.
TEST(SessionWindowLayout, DefaultSizeShowsTenPreviewRowsAndSqueezesNothing)
{
    const struct Case {
        const char* session;
        const char* data;
    } cases[] = {
        {"Sample.Session.bms", "Sample.Data.txt"},
        {"Sample.Age.Adjusted.Rate.Calculation.Session.bms", "Sample.Age.Adjusted.Rate.Calculation.Data.txt"},
        {"Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.session);
        SessionShell sh;
        frmStart* w = sh.Open(k.session, k.data);
        frmSession* s = Editor(w);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(w->size(), QSize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT).expandedTo(w->minimumSize()));
        ASSERT_GE(s->dgvPreview->model()->rowCount(), 10);

        // Ten rows of 20 pixels below the header, even under a horizontal scroll bar, seen whole.
        EXPECT_EQ(s->dgvPreview->rowHeight(0), 20);
        const int iBar = s->dgvPreview->horizontalScrollBar()->isVisible() ? 0 : s->dgvPreview->horizontalScrollBar()->sizeHint().height();
        EXPECT_GE(s->dgvPreview->viewport()->height() - iBar, 10 * 20);
        QWidget* seen = Seen(s->pnlInputFile);
        EXPECT_TRUE(seen->rect().contains(QRect(s->dgvPreview->mapTo(seen, QPoint(0, 0)), s->dgvPreview->size())));
        ExpectNothingSqueezed(s->pnlInputFile, false);

        for (auto t : {frmSession::TAB_METHOD_AND_PARAMETERS, frmSession::TAB_ADVANCED_ANALYSIS_TOOLS}) {
            SCOPED_TRACE(t);
            s->SetSessionTabs(t);
            QApplication::processEvents();
            ASSERT_EQ(s->CurrentTab(), t);
            ExpectNothingSqueezed(t == frmSession::TAB_METHOD_AND_PARAMETERS ? s->pnlMethodAndParameters
                                                                              : s->pnlAdvancedAnalysisTools,
                                  true);
        }
    }
}
