/*
 * Passes the command line to run_application, whose result becomes the exit code.
 */
#include "qt/application_start.h"

int main(int argc, char** argv)
{
    return run_application(argc, argv);
}
