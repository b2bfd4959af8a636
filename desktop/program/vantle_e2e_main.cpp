// vantle-e2e: the desktop program for end-to-end tests, with the control socket named by
// VANTLE_E2E_CONTROL. Built for the tests only and never installed.
#include "desktop/app/run.h"

int main(int argc, char** argv) {
  vantle::desktop::app::run(argc, argv, {.e2e_control = true, .e2e_update = true});
}
