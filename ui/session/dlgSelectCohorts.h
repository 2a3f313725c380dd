// dlgSelectCohorts and dlgOpenSelectCohorts: choosing the cohorts to run by the values of each by-variable, and a checked list of cohort combinations.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class bmCombos;
class bmSession;

class dlgSelectCohorts : public QDialog {
    Q_OBJECT
public:
    using NodeLists = std::vector<std::vector<BmString>>;

    // The session's by-variables, cohort labels and cohort choices; whether cohorts were
    // excluded before, and the value labels then checked per by-variable.
    dlgSelectCohorts(const bmSession& session, bool bCohortsExcluded, const NodeLists& previous, QWidget* parent = nullptr);

    // After OK: one flag per cohort (true = execute), and the checked labels per by-variable.
    const std::vector<bool>& GetUserCohortsVector() const { return m_vUse; }
    const NodeLists& GetSelectedNodesList() const { return m_vChecked; }

    QTreeWidget* Tree() const { return m_tree; }
    QListWidget* Included() const { return m_included; }
    QLabel* TotalLabel() const { return m_total; }
    QLabel* CountLabel() const { return m_count; }
    // Checks or unchecks a by-variable's node (child < 0) or one of its values.
    void SetChecked(int iByVar, int iChild, bool bChecked);

    // Shown through the prompter; true for OK.
    bool Ask();

public:
    // OK: the checks, then the dialog closes with OK (public for the tests' OK).
    void accept() override;

protected:

private:
    void onItemChanged(QTreeWidgetItem* item);
    void rebuildIncluded();
    void addIncluded(const BmString& sLabel);

    std::vector<BmString> m_vLabels;
    // The labels of the included list, as bytes (the list shows them decoded).
    std::vector<BmString> m_vIncluded;
    // For each included label, the index of its value in each by-variable's checked list.
    std::vector<std::vector<size_t>> m_vIncludedIndex;
    std::vector<bool> m_vUse;
    NodeLists m_vChecked;
    bool m_bLoading = true;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_included = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_count = nullptr;
};

class dlgOpenSelectCohorts : public QDialog {
    Q_OBJECT
public:
    // One checked line per cohort combination, labelled for the session.
    dlgOpenSelectCohorts(bmCombos& combos, const bmSession& session, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};
