// A test's output window: its own settings file, a prompter that answers without showing, and the steps of an open.
#pragma once

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/frmOutput.h"

#include <QApplication>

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

}  // namespace ui_output_test
