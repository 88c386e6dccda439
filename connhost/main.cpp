// linkwell: the connection object host. The connection component starts it with
// "CID:<connection> CLSID:<class>"; it creates an object of that class, hands it over to the
// component for the connection and serves it until told to quit (connhost/core/linkwell_program.h).
//
//   linkwell CID:5 CLSID:{6F1C2A53-94D7-4E0B-8A35-C2D41E7B9F08}
//
// Exit status: 0, whatever happened (the component learns the outcome from the hand-over).
#include <QCoreApplication>

#include "connhost/core/command_line.h"
#include "connhost/core/linkwell_program.h"

int main(int argc, char** argv) {
    const std::string commandLine = linkwell::JoinCommandLine(argc, argv);
    QCoreApplication app(argc, argv);
    return linkwell::RunLinkwell(commandLine);
}
