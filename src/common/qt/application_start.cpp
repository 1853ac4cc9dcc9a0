#include "qt/application_start.h"

#include <QApplication>
#include <QMainWindow>

int run_application(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");

    // Until the main window exists the program shows only its empty frame.
    QMainWindow window;
    window.setWindowTitle("Tavrine 2");
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
