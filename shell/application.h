// Start-up of the program: the one-copy guard, the database, the endpoint and the main window.
#pragma once

int runApplication(int argc, char **argv);
