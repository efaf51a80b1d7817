// Entry point of the program.
#include "shell/application.h"

int main(int argc, char **argv)
{
    return runApplication(argc, argv);
}
