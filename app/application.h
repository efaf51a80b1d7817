// Start-up of the program: the one-copy guard, the database, the endpoint and the main window.
#pragma once

class QString;

// Names the program and gives it its icon, adding nothing Qt would show in the captions.
void nameApplication();

// Shows a start-up error in the box the program ends with.
void showStartupError(const QString &message);

int runApplication(int argc, char **argv);
