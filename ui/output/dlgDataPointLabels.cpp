// dlgDataPointLabels: the "Label Data Points" dialog: a text label for each observed point of a model of the chart.
#include "ui/output/dlgDataPointLabels.h"

#include "app/bmHelpLinks.h"

#include "presentation/bmGraphRules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Lets the user edit the point labels of one model at a time, in rows built from the chart's
// observed series and the caller's label store. ShowModel rebuilds the rows whenever another model
// is chosen, the event filter swaps a grey placeholder in and out of empty boxes, and accept
// writes the boxes of the model then shown to both the chart and the store. Each model owns a run
// of consecutive series, the observed one first, so model k is found at series k *
// m_iSeriesPerModel. Chart and store belong to the caller and must outlive the dialog.
QString leftTrimmed(const char* s)
{
    QString t = QString::fromUtf8(s);
    int i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    return t.mid(i);
}

}  // namespace

dlgDataPointLabels::dlgDataPointLabels(bmChartModel* pChart, int iYDecimals,
                                       std::vector<std::vector<std::string>>* pLabels, int iSeriesPerModel,
                                       QWidget* pParent)
    : QDialog(pParent), m_pChart(pChart), m_iYDecimals(iYDecimals), m_pLabels(pLabels),
      m_iSeriesPerModel(std::max(1, iSeriesPerModel))
{
    setWindowTitle("Label Data Points");
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel("Select Data Series", this));
    m_pSeries = new QComboBox(this);
    outer->addWidget(m_pSeries);
    // With one model or an empty chart there is nothing to choose, so the list gets a single entry
    // and is hidden; no series is read here, which matters when the chart has none.
    if (numModels() > 1) {
        for (int k = 0; k < numModels(); ++k) {
            const bmChartSeries& s = m_pChart->vSeries[static_cast<size_t>(k * m_iSeriesPerModel)];
            m_pSeries->addItem(QString::fromStdString(bmGraphRules::SeriesNameBeforeBendmark(s.sLegendText)));
        }
    } else {
        m_pSeries->addItem("Observed");
        m_pSeries->setVisible(false);
    }
    auto* header = new QWidget(this);
    auto* h1 = new QLabel("Data Point (X/Y)", header);
    auto* h2 = new QLabel("Label", header);
    h1->setGeometry(10, 0, 200, 20);
    h2->setGeometry(220, 0, 200, 20);
    header->setMinimumHeight(22);
    outer->addWidget(header);
    auto* scroll = new QScrollArea(this);
    m_pRows = new QWidget(scroll);
    scroll->setWidget(m_pRows);
    // The scroll area does not size the row widget, so ShowModel has to.
    scroll->setWidgetResizable(false);
    outer->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &dlgDataPointLabels::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &dlgDataPointLabels::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { openHelp(); });
    // Connected only after the list is filled, because adding the first item already changes the
    // current index; the first model is shown by the explicit call below.
    connect(m_pSeries, &QComboBox::currentIndexChanged, this, &dlgDataPointLabels::ShowModel);
    resize(460, 420);
    ShowModel(0);
}

// Counts whole groups of series: 7 series at 2 per model give 3. The result is at least 1, even
// for an empty chart.
int dlgDataPointLabels::numModels() const
{
    int n = static_cast<int>(m_pChart->vSeries.size());
    if (n == m_iSeriesPerModel) return 1;
    return std::max(1, n / m_iSeriesPerModel);
}

// The state is kept in a property of the box, not read from its text, so a user may type the
// placeholder's own wording as a real label.
bool dlgDataPointLabels::ShowsPlaceholder(const QLineEdit* pBox)
{
    return pBox->property("placeholderShown").toBool();
}

void dlgDataPointLabels::setPlaceholder(QLineEdit* pBox)
{
    pBox->setProperty("placeholderShown", true);
    pBox->setText(NO_LABEL);
    pBox->setStyleSheet("QLineEdit { color: gray; font-style: italic; }");
}

void dlgDataPointLabels::clearPlaceholder(QLineEdit* pBox)
{
    // Makes repeated calls harmless: text the user has typed is never erased, as only a box
    // showing the placeholder is cleared.
    if (!ShowsPlaceholder(pBox)) return;
    pBox->setProperty("placeholderShown", false);
    pBox->clear();
    pBox->setStyleSheet("");
}

void dlgDataPointLabels::ShowModel(int iModel)
{
    // A combo box reports -1 when nothing is selected.
    if (iModel < 0) return;
    m_iModel = iModel;
    for (QLabel* l : m_vPointLabels) delete l;
    for (QLineEdit* e : m_vBoxes) delete e;
    m_vPointLabels.clear();
    m_vBoxes.clear();
    size_t iObserved = static_cast<size_t>(iModel * m_iSeriesPerModel);
    if (iObserved >= m_pChart->vSeries.size()) return;
    const bmChartSeries& s = m_pChart->vSeries[iObserved];
    // The store only grows here. accept relies on this entry being present when it indexes the
    // store by m_iModel.
    if (static_cast<int>(m_pLabels->size()) <= iModel) m_pLabels->resize(static_cast<size_t>(iModel + 1));
    std::vector<std::string>& labels = (*m_pLabels)[static_cast<size_t>(iModel)];
    char bx[64], by[64];
    for (size_t i = 0; i < s.vPoints.size(); ++i) {
        // X is rounded to a whole number and Y shown with the chart's decimals; the padding to 20
        // characters is trimmed off again. With 2 decimals, 12 and 3.14159 appear as 12/3.14.
        std::snprintf(bx, sizeof bx, "%20.0f", s.vPoints[i].dX);
        std::snprintf(by, sizeof by, "%20.*f", std::clamp(m_iYDecimals, 0, 15), s.vPoints[i].dY);
        auto* l = new QLabel(leftTrimmed(bx) + "/" + leftTrimmed(by), m_pRows);
        auto* e = new QLineEdit(m_pRows);
        // Rows 25 pixels apart.
        l->setGeometry(10, 4 + static_cast<int>(i) * 25, 200, 22);
        e->setGeometry(220, 4 + static_cast<int>(i) * 25, 200, 22);
        // The store may hold fewer labels than there are points; the missing ones count as empty.
        std::string sLabel = i < labels.size() ? labels[i] : std::string();
        if (sLabel.empty()) setPlaceholder(e);
        else e->setText(QString::fromStdString(sLabel));
        e->installEventFilter(this);
        // Children added to a widget that is already visible stay hidden until shown, which is the
        // case after a change of model.
        l->show();
        e->show();
        m_vPointLabels.push_back(l);
        m_vBoxes.push_back(e);
    }
    // Ten points give a height of 8 + 10 * 25 = 258; the scroll area scrolls by this size.
    m_pRows->setMinimumSize(430, 8 + static_cast<int>(s.vPoints.size()) * 25);
    m_pRows->resize(m_pRows->minimumSize());
}

bool dlgDataPointLabels::eventFilter(QObject* pObject, QEvent* pEvent)
{
    auto* e = qobject_cast<QLineEdit*>(pObject);
    if (e != nullptr) {
        if (pEvent->type() == QEvent::FocusIn || pEvent->type() == QEvent::MouseButtonPress) {
            // Cleared before the box handles the event, so typing starts in an empty box with
            // normal style.
            clearPlaceholder(e);
        } else if (pEvent->type() == QEvent::KeyPress) {
            clearPlaceholder(e);
        } else if (pEvent->type() == QEvent::FocusOut) {
            // A box left with nothing but spaces shows the placeholder again.
            if (!ShowsPlaceholder(e) && e->text().trimmed().isEmpty()) setPlaceholder(e);
        }
    }
    return QDialog::eventFilter(pObject, pEvent);
}

void dlgDataPointLabels::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1) {
        openHelp();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void dlgDataPointLabels::openHelp()
{
    // A help function set on the dialog takes precedence over the general help loader.
    if (m_fnHelp) m_fnHelp(HELP_PAGE);
    else LoadHelpPage(HELP_PAGE);
}

void dlgDataPointLabels::accept()
{
    size_t iObserved = static_cast<size_t>(m_iModel * m_iSeriesPerModel);
    if (iObserved < m_pChart->vSeries.size()) {
        bmChartSeries& s = m_pChart->vSeries[iObserved];
        std::vector<std::string>& labels = (*m_pLabels)[static_cast<size_t>(m_iModel)];
        // One label per point: surplus entries are dropped and missing ones become empty.
        labels.resize(s.vPoints.size());
        for (size_t i = 0; i < m_vBoxes.size() && i < s.vPoints.size(); ++i) {
            QLineEdit* e = m_vBoxes[i];
            // A placeholder or blank box is stored as an empty label; other text is kept as typed,
            // including spaces at its ends.
            std::string t = ShowsPlaceholder(e) || e->text().trimmed().isEmpty() ? std::string() : e->text().toStdString();
            s.vPoints[i].sLabel = t;
            labels[i] = t;
        }
    }
    // Called last, so the labels are already stored when the dialog closes with its accepted
    // result.
    QDialog::accept();
}
