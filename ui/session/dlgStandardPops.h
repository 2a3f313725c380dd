// dlgStandardPops: a viewer of the standard populations shipped with the program, or a column of the data file.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QTableWidget;

class dlgStandardPops : public QDialog {
    Q_OBJECT
public:
    // `sFolder`: where the files lie; empty for the program's data folder + "/stdpops".
    explicit dlgStandardPops(const std::vector<BmString>& vsColumns, const QString& sFolder = QString(),
                             QWidget* parent = nullptr);

    static QString DefaultFolder();
    // The age group of an index for a table row (rows 5 to 9 have 18 groups).
    static QString AgeGroupName(int iRow, int iIndex);
    // "1,234,567" from "1234567".
    static QString WithThousands(const QString& sDigits);
    // A network is there when the system has one and the settings name a site to use.
    static bool NetworkAvailable();

    void ChooseFile(int iListEntry);
    void ChooseColumn(int iColumn);
    // The table row of each list entry.
    const std::vector<int>& ListRows() const { return m_viRows; }

    QListWidget* lstFiles = nullptr;
    QComboBox* cmbColumns = nullptr;
    QTableWidget* grdPreview = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

private:
    void warnFile(const QString& sProblem, const QString& sOffline);

    QString m_sFolder;
    std::vector<int> m_viRows;
};
