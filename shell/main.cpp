/*
 * Builds the application object and returns CorvaneMain's result as exit code.
 */
#include <QApplication>

#include "shell/mStartup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return CorvaneMain(app);
}
