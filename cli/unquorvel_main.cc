#include "cli/program.h"
#include "cli/restore_driver.h"

int main(int argc, char** argv) { return cli::RunProgram(argc, argv, cli::RunRestoreDriver); }
