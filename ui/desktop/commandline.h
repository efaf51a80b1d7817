// The program's command line: its options, --help, --version and what a wrong option says.
#pragma once

#include "core/net/udpendpoint.h"

#include <QString>
#include <QStringList>

#include <optional>

struct StartOptions
{
    bool tray = false;
    // Empty: the contact file in the per-user data folder.
    QString databasePath;
    // Listened on and sent to.
    quint16 port = PresencePort;
};

struct CommandLineOutcome
{
    // Set when the program is to end at once with this status, after printing the texts below.
    std::optional<int> exitStatus;
    QString standardOutput;
    QString standardError;
    StartOptions options;
};

// Needs a QCoreApplication (no display) for the program's name in the usage text.
CommandLineOutcome parseCommandLine(const QStringList &arguments);

// Parses argv with a display-free application object and prints what the outcome says; returns the status
// to end with at once, or nothing when the program is to start with *options.
std::optional<int> handleCommandLine(int argc, char **argv, StartOptions *options);
