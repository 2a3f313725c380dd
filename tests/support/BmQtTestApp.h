// The one Qt application object of a test program (QGuiApplication or QApplication), made on first use.
#pragma once

namespace bm_test {

// App is QGuiApplication for suites without widgets, QApplication for the widget suites;
// the caller includes its header. The object lives until the program ends.
template <class App>
App& QtApp()
{
    static int argc = 1;
    static char name[] = "bendmark_tests";
    static char* argv[] = {name, nullptr};
    static App* p = new App(argc, argv);
    return *p;
}

}  // namespace bm_test
