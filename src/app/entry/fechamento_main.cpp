// The store's stock-closing program: the window, with Admin.ini beside the executable.
#include "app/program.h"

int main(int argc, char** argv) { return zel::RunProgram(argc, argv); }
