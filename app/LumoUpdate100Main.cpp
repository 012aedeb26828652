// LumoUpdate100: the update dialog. It takes no command-line arguments of its own.
#include "LumoUpdate100App.h"

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
