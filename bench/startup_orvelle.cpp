// Orvelle's real start-up, ended as soon as the main window is shown.
#include "app/Orvelle.h"

int main(int argc, char* argv[])
{
    return Orvelle::run(argc, argv, true);
}
