// vantle: the desktop program.
#include "desktop/app/run.h"

int main(int argc, char** argv) { vantle::desktop::app::run(argc, argv); }
