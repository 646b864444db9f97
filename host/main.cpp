/*
 * Hands the process arguments to corvina::run and exits with its result.
 */
#include "startup.h"

int main(int argc, char** argv) { return corvina::run(argc, argv); }
