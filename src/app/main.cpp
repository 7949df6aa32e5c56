/*
 * Process entry: hands the arguments to Orvelle::run and returns its exit code.
 */
#include "app/Orvelle.h"

int main(int argc, char* argv[])
{
    return Orvelle::run(argc, argv);
}
