/*
 * Hands the whole run to setup_run, which does not return.
 */
#include "setup/setup.h"

int main(void) { setup_run(); }
