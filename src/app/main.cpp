// The lintavo program.
#include "app/delegate/LNApplicationMain.h"

int main(int argc, char **argv)
{
    return LNApplicationMain(argc, argv);
}
