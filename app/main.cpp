// The bendmark executable: nothing but the dispatch to the program.
#include "app/bmProgram.h"

int main(int argc, char** argv) { return RunBendmark(argc, argv); }
