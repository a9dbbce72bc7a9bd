/*
 * Runs the restoring driver through RunProgram with the default argument budget.
 */
#include "cli/driver.h"
#include "cli/program.h"

int main(int argc, char** argv) { return cli::RunProgram(argc, argv, cli::RunRestoreDriver); }
